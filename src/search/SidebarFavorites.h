#pragma once

#include "platform/foundation/FileURL.h"
#include "search/SidebarItem.h"

#include <QString>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace qs {

class Defaults;

// The favourites record of the user defaults, shared by every pane: an array of
// {"name", "path", "symbol"} string dictionaries in sidebar order. The path is written as the
// folder's URL in percent form, so a name that is not UTF-8 keeps its bytes; a plain path, as
// older records hold it, is read as well.
namespace SidebarFavorites {

inline const QString favoritesKey = QStringLiteral("QuillstackFavorites");
inline const QString mediaAddedKey = QStringLiteral("QuillstackMediaFavoritesAdded");

// The user folders of the XDG user-dirs file ("XDG_DESKTOP_DIR" -> path), read as data: only
// lines KEY="$HOME/..." or KEY="/..." count; a folder set to the home folder itself is off.
std::map<QString, FileURL> parseUserDirs(std::string_view text, const FileURL& home);
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), nothing when unreadable or too big.
std::map<QString, FileURL> readUserDirs(const FileURL& home);

// The eight default favourites: Home, the user folders (from the user-dirs file, else their
// usual names in the home folder) and Applications, the desktop's applications folders shown as
// one; missing folders are listed as well.
std::vector<SidebarItem> defaults(const FileURL& home, const std::map<QString, FileURL>& userDirs);

// Reads the record (defaults when absent or malformed, writing nothing); runs the one-time
// insertion of the media favourites, which writes the record back, once the user folders
// are known (the media folders are stored where they really are).
std::vector<SidebarItem> load(Defaults& store, const FileURL& home, const std::map<QString, FileURL>& userDirs,
    bool userDirsKnown = true);
// Writes the record; the store takes it to the disk in the background.
void persist(Defaults& store, const std::vector<SidebarItem>& items);

} // namespace SidebarFavorites
} // namespace qs
