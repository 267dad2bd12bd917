#pragma once

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/FileURL.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Application folders shown merged, as one folder each: "/Applications" and
// "/Applications/Utilities" with the system's own, and the user's desktop applications folder
// ($XDG_DATA_HOME/applications) with those of $XDG_DATA_DIRS. In a merged folder a name shows
// once: the folder's own entry wins, then the merged folders' in their order.
namespace SystemApplications {

// Folder path → the folders merged into it, most important first.
using OverlayTable = std::map<std::string, std::vector<FileURL>>;

// The folders merged into the folder (after removing "." and ".." and a trailing slash,
// matched exactly, case included), else nothing.
std::optional<std::vector<FileURL>> overlay(const FileURL& folder);

// The folder's own entries followed by the overlays' entries of other names; nothing when
// the folder has no overlay. Unreadable folders contribute nothing. As for the iCloud root,
// the keys prefetch nothing.
std::optional<std::vector<FileURL>> contents(const FileURL& folder, ResourceKeys keys, bool showHidden);

// The URL when an item exists there, else the same name in the first overlay of its parent
// folder that holds one, else the URL.
FileURL resolve(const FileURL& url);

// The merged entry names (hidden ones included) of the folder at the path; nothing when the
// folder itself cannot be listed.
std::optional<std::vector<std::string>> names(const std::string& directoryPath);

// The desktop's applications folders, the user's first: the one the sidebar's Applications row
// shows, with the others merged into it. Reads only the environment.
std::vector<FileURL> desktopFolders();
// Makes the user's applications folder with its parents (0700, as the data folders are made)
// when the folder is that one and does not exist: a fresh account has none, and the row shows
// it merged with the system's. Whether it was made. Reads the disk: in the background.
bool makeUserFolder(const FileURL& folder);

// Whether the URL is a desktop entry file ("….desktop") directly inside one of the desktop's
// applications folders: such an entry is shown by its application's name and icon, and opening
// it starts the application. Looks at the path alone.
bool isApplicationEntry(const FileURL& url);
// The application of such an entry, read in the user's languages; nothing for any other URL or
// an entry that is no application. Reads the disk: in the background.
std::optional<DesktopEntry> application(const FileURL& url);

// Test seam: replaces the overlay table; nothing goes back to the system's table made anew
// from the environment.
void setOverlaysForTesting(std::optional<OverlayTable> overlays);

} // namespace SystemApplications
} // namespace qs
