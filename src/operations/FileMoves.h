#pragma once

#include "operations/Cancellation.h"
#include "operations/FileUndo.h"
#include "operations/PrivilegedTrash.h"
#include "operations/TrashJournal.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The engine's checks of sources and names, and the operations that create or change one item.
// All are synchronous and keep no state. Names are bytes: Linux names need not be UTF-8.
namespace qs::FileMoves {

// --- Source checks -------------------------------------------------------------------------

// Drops repeated sources (same parent folder after resolving links, same name) and sources
// inside another source folder; keeps the given order. A symbolic link counts as no folder.
std::vector<FileURL> normalizedSources(const std::vector<FileURL>& sources);

// Whether the item's attributes can be read (a final symbolic link not followed: a dangling
// link exists).
bool entryExists(const FileURL& url);

// Refuses (code 1) to transfer a folder into itself or one of its subfolders, also through
// symbolic links, bind mounts and other mounts of the same file system (the destination folder
// or one of its ancestors is the source folder by device and inode). Throws the POSIX error
// when the source cannot be read.
void validateDestination(const FileURL& source, const FileURL& destinationFolder);

// Whether path is the folder or lies inside it: by their paths with links resolved, or because
// path or one of its ancestors is the folder itself (device and inode), as seen through a bind
// mount. False when folder is no folder.
bool isSameOrInside(const FileURL& path, const FileURL& folder);

// The longest name a file system here takes, in bytes (NAME_MAX).
inline constexpr size_t maxNameBytes = 255;

// base + suffix + "." + extension (no dot without an extension), the base shortened by whole
// characters so that the name fits maxNameBytes; an extension that leaves no room is shortened
// as part of the name.
std::string fittedName(const std::string& base, const std::string& suffix, const std::string& extension);

// folder + the source's name when free, else "name copy.ext", "name copy 2.ext", ..., each
// fitted to maxNameBytes.
FileURL uniqueDestination(const FileURL& source, const FileURL& folder);

// --- Single-item operations ----------------------------------------------------------------

// Accepts a name that is not empty, ".", "..", and has no "/" or NUL; else throws code 3.
void validateName(const std::string& name);

// Writes a new file under the first free name of "name", "name 2.ext", "name 3.ext", ...;
// never overwrites (a name that appears meanwhile makes the creation fail with EEXIST).
FileURL createFile(const std::string& name, const FileURL& folder, const std::string& contents);

// Creates a folder under the first free name of "name", "name 2", ... (a dangling symbolic
// link takes its name) and answers it. Throws code 3 for a refused name and the POSIX error
// of the creation otherwise (EEXIST when the name was taken meanwhile).
FileURL makeFolder(const std::string& name, const FileURL& folder);

// makeFolder, answering nothing on any failure.
std::optional<FileURL> createFolder(const std::string& name, const FileURL& folder);

// Renames an item within its folder. A taken name is refused with code 2, unless the change
// only changes the letter case of the same item (same inode, names equal ignoring case).
// Returns the new URL; errors of the move itself are thrown unchanged. An item in the Trash
// keeps its .trashinfo and its trash journal record under the new name.
FileURL rename(const FileURL& item, const std::string& newName);

struct ArchiveResult {
    std::optional<FileURL> archive;
    std::optional<QString> error; // both absent: there was nothing to compress
    // One line per item the archive could not hold (a named pipe, a socket, a device file): its
    // path from the selection's folder and why it was left out.
    QStringList leftOut;
};

// Builds a zip archive of the sources in folder, under the preferred name or "name 2.zip",
// "name 3.zip", ...; equal names inside get " copy" names. Named pipes, sockets and device
// files are left out and listed. Never throws.
ArchiveResult compressed(const std::vector<FileURL>& sources, const FileURL& folder,
                         const std::string& preferredName);

struct AliasResult {
    std::optional<FileURL> alias;
    std::optional<QString> error;
};

// Makes an alias of item in folder, named "name alias", "name alias 2", ...: a symbolic link
// to the item's absolute path. Never throws.
AliasResult madeAlias(const FileURL& item, const FileURL& folder);

// The text shown when opening url failed with error.
QString openFailureText(const FileURL& url, const QString& errorText);

} // namespace qs::FileMoves

// --- Moves to the Trash --------------------------------------------------------------------

namespace qs::FileMoves {

struct TrashResult {
    std::vector<TrashedItem> trashed;
    QStringList failures;              // "<name>: <reason>"
    std::vector<TrashRefusal> denied;  // refusals that administrator rights may overcome
};

// Moves the normalized sources to the Trash one by one; a failure does not stop the others. An
// item that lies in a trash folder, or is one, is refused with a failure line and not touched.
// progress hears (items handled, items in all) before each item; once stopped answers true,
// the items not reached yet stay where they are, and are not reported. reserving hears of each
// .trashinfo before it is created (Trash::trashItem).
TrashResult trashDetailed(const std::vector<FileURL>& sources, const std::function<void(int, int)>& progress = {},
                          const IsCancelled& stopped = {}, const Trash::Reserving& reserving = {});

struct TrashUndo {
    std::vector<FileUndo::Transaction> transactions; // one item each, last trashed first
    QStringList warnings;
    std::map<std::string, FileSnapshot> snapshots;   // by standardized path in the Trash
};

// The undo of a move to the Trash: each item goes back to its original place while it is
// unchanged. Never throws.
TrashUndo trashUndo(const std::vector<TrashedItem>& trashed);

} // namespace qs::FileMoves
