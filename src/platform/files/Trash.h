#pragma once

#include "platform/foundation/FileURL.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qs {

// Where the trash folders of the freedesktop.org Trash are. Tests build their own.
struct TrashLocations {
    // The home trash ($XDG_DATA_HOME/Trash), for items on the file system that holds it.
    FileURL homeTrash;
    // The top folder (mount point) of the file system holding an item; its trash folder is
    // made there. Nothing when it cannot be found.
    std::function<std::optional<FileURL>(const FileURL& item)> topDirectory;
    uid_t uid = 0;

    // The data home's Trash, mount points found by walking up until the device changes, and
    // the user running this process.
    static TrashLocations standard();
};

// One trashed item with what its .trashinfo says.
struct TrashEntry {
    FileURL item;             // inside <trash>/files
    FileURL infoFile;         // inside <trash>/info
    std::string originalPath; // absolute, the original bytes
    std::string deletionDate; // as written (local time)
};

// The platform's trash service: the freedesktop.org Trash. An item goes to the home trash when
// it lies on the home trash's file system, else to the trash folder at the top of its own
// volume: $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky bit, else
// $topdir/.Trash-$uid. Its .trashinfo is created first, exclusively, and so reserves the name;
// the item then moves with a rename that never replaces. Nothing is ever copied or deleted.
// All file-system calls go through FileSystem::current().
class Trash {
public:
    explicit Trash(TrashLocations locations);
    virtual ~Trash() = default;
    Trash(const Trash&) = delete;
    Trash& operator=(const Trash&) = delete;

    // The service in use by this process, and a way for tests to put another in its place
    // (nullptr: the standard one again); install answers the previous one.
    static Trash& current();
    static Trash* install(Trash* trash);

    const TrashLocations& locations() const { return locations_; }

    // Moves the item to the Trash and answers where it is now. Its .trashinfo names origin as
    // the place it came from (an item going back to the Trash after it was moved out of it
    // keeps the place it was first trashed from), else the item's own place. The reserved
    // .trashinfo is removed again when the move fails. A name taken in the trash gets
    // "name 2.ext", "name 3.ext", ... Throws the POSIX error of the step that failed. (The
    // answer is optional because a trash service may be unable to say where the item went;
    // this one always can.) reserving, when given, hears of each .trashinfo right before it is
    // created, so a caller can write down what a crash would leave behind.
    using Reserving = std::function<void(const FileURL& infoFile)>;
    virtual std::optional<FileURL> trashItem(const FileURL& item, const std::optional<FileURL>& origin = std::nullopt,
                                             const Reserving& reserving = {});

    // Moves a trashed item out of the Trash to destination, never replacing what is there
    // (throws EEXIST, or EXDEV across file systems), and removes its .trashinfo.
    virtual void restoreItem(const FileURL& trashedItem, const FileURL& destination);

    // Removes what the Trash keeps about an item that has left <trash>/files by other means
    // (its .trashinfo and its directorysizes line). Nothing for a URL outside a trash folder.
    // Never throws: a stale record is ignored by every reader.
    virtual void forgetItem(const FileURL& formerTrashedItem);

    // Removes the records in the trash folder's "info" whose item is not in its "files": left
    // by a program stopped between reserving a name and moving the item, they name nothing the
    // Trash holds and no Empty Trash would otherwise take them. Records changed less than
    // minimumAge seconds ago stay: a trash under way reserves its name a moment before its item
    // arrives. Answers how many went. Never throws.
    int forgetOrphanRecords(const FileURL& trashFolder, double minimumAge) const;

    // Carries what the Trash keeps about an item renamed inside its trash folder's "files"
    // (from and to both lie there): its .trashinfo takes the new name, and so does its
    // directorysizes line. A stale .trashinfo under the new name (of an item no longer there:
    // the rename took its name) is replaced. Nothing for names outside a trash folder. Never
    // throws: an item whose record did not follow is one Put Back cannot place, as before.
    virtual void followRename(const FileURL& from, const FileURL& to);

    // The trash folder that takes the item (which need not exist any more: then its parent
    // folder decides). With create, missing trash folders are made (mode 0700). Throws.
    FileURL trashFolderFor(const FileURL& item, bool create) const;

    // Makes the home trash's "files" and "info" folders, with every missing parent (a new
    // account may have no ~/.local/share yet), mode 0700. Throws the POSIX error of a refusal.
    void makeHomeTrashFolders() const;

    // The trash folder when url lies directly in its "files" folder.
    std::optional<FileURL> trashFolderHolding(const FileURL& url) const;

    // The items of a trash folder whose .trashinfo reads well, in listing order; empty when
    // the folder is missing.
    std::vector<TrashEntry> entries(const FileURL& trashFolder) const;

    // What the .trashinfo of one item in a trash folder's "files" says; nothing when the URL
    // lies in no trash folder or its record is missing or does not read well.
    std::optional<TrashEntry> entry(const FileURL& trashedItem) const;

private:
    struct Bin;
    Bin binFor(const FileURL& item, bool create) const;
    std::string recordedPath(const Bin& bin, const FileURL& item) const;
    std::optional<FileURL> topOfBin(const FileURL& trashFolder) const;
    std::optional<TrashEntry> readEntry(const FileURL& trashFolder, const std::string& name) const;

    TrashLocations locations_;
};

} // namespace qs
