#include "operations/TrashJournal.h"

#include "operations/JournalFiles.h"
#include "operations/TrashRecordFiles.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/foundation/Tasks.h"

#include <algorithm>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>

namespace qs::TrashJournal {

namespace {

using namespace TrashRecordFiles;

// The trash folders records lie in, each once, for the caller that tidies them too.
class TrashFolders {
public:
    explicit TrashFolders(std::vector<FileURL>* folders) : folders_(folders) {}
    void note(const FileURL& place)
    {
        if (!folders_)
            return;
        // <trash>/files/<name>
        const FileURL trash = place.deletingLastPathComponent().deletingLastPathComponent();
        if (seen_.insert(key(trash)).second)
            folders_->push_back(trash);
    }

private:
    std::vector<FileURL>* folders_;
    std::unordered_set<std::string> seen_;
};

// Removes the links of records whose item left the Trash and of records that cannot be read,
// then the command files no link names. A command file with a record of an item still in the
// Trash whose place has no link at all stays: it is one whose links are being made right now.
int pruneLinks(const FileURL& folder, LeftTheTrash& left, TrashFolders& trashFolders)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor links = openFolder(placesFolder(folder));
    std::vector<std::string> names;
    if (!links.isOpen() || fs.readDirectory(links.get(), names) != 0)
        return 0;
    CommandFiles commands(folder);
    std::unordered_set<std::string> named;
    int removed = 0;
    for (const std::string& name : names) {
        const std::optional<std::string> command = linkedCommand(links.get(), name);
        if (!command)
            continue; // not one of ours
        if (Task::isCancelled())
            return removed;
        const Record* record = commands.recordOfLink(*command, name);
        if (!record) {
            fs.unlinkAt(links.get(), name.c_str(), 0);
        } else if (left(record->trashedAt)) {
            if (fs.unlinkAt(links.get(), name.c_str(), 0) == 0)
                ++removed;
        } else {
            named.insert(*command);
            trashFolders.note(record->trashedAt);
        }
    }

    FileDescriptor files = openFolder(commandsFolder(folder));
    names.clear();
    if (!files.isOpen() || fs.readDirectory(files.get(), names) != 0)
        return removed;
    for (const std::string& name : names) {
        if (Task::isCancelled())
            return removed;
        if (name.starts_with('.') || named.count(name))
            continue;
        const std::vector<Record>* records = commands.records(name);
        if (!records)
            continue; // not a command file we can read: left alone
        const bool beingLinked = std::any_of(records->begin(), records->end(), [&](const Record& record) {
            return !linkedCommand(links.get(), linkName(key(record.trashedAt))) && !left(record.trashedAt);
        });
        if (!beingLinked)
            fs.unlinkAt(files.get(), name.c_str(), 0);
    }
    return removed;
}

// Moves the records of the former layout into a command file of their own: those whose item
// left the Trash, and those of places a newer record has, are dropped. Their files go only once
// the moved records are on the disk; until then they are read as before.
int moveSingleRecords(const FileURL& folder, LeftTheTrash& left, TrashFolders& trashFolders)
{
    const std::vector<StoredRecord> stored = loadSingleRecords(folder);
    if (stored.empty())
        return 0;
    FileDescriptor links = openFolder(placesFolder(folder));
    int dropped = 0;
    std::vector<Record> kept;
    std::unordered_set<std::string> places;
    for (const StoredRecord& single : stored) {
        if (Task::isCancelled())
            return 0;
        const std::string place = key(single.record.trashedAt);
        if (!places.insert(place).second)
            continue; // an older record of the same place
        if (left(single.record.trashedAt)) {
            ++dropped;
        } else if (!links.isOpen() || !linkedCommand(links.get(), linkName(place))) {
            kept.push_back(single.record);
            trashFolders.note(single.record.trashedAt);
        }
    }
    try {
        JournalFiles::makeFolders(commandsFolder(folder));
        JournalFiles::makeFolders(placesFolder(folder));
    } catch (...) {
        return 0;
    }
    for (const std::exception_ptr& error : write(kept, folder, true))
        if (error)
            return 0;
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory = openFolder(folder);
    if (directory.isOpen())
        for (const StoredRecord& single : stored)
            fs.unlinkAt(directory.get(), single.fileName.c_str(), 0);
    return dropped;
}

} // namespace

int prune(const FileURL& folder, std::vector<FileURL>* trashFolders)
{
    // One pass at a time over the journal, across every running copy of the program: a pass
    // that finds another under way leaves the journal to it.
    const FileURL lockFile = folder.appendingPathComponent(std::string(pruningLockName));
    FileDescriptor lock(
        FileSystem::current().openAt(AT_FDCWD, lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isOpen() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return 0;
    LeftTheTrash left;
    TrashFolders folders(trashFolders);
    const int removed = pruneLinks(folder, left, folders);
    return removed + moveSingleRecords(folder, left, folders);
}

} // namespace qs::TrashJournal
