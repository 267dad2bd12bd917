#include "operations/TrashRecovery.h"

#include "operations/CrossVolumeMove.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "operations/TrashPlaces.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"
#include "platform/files/Trash.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>

namespace qs::TrashRecovery {

namespace {

// Follows a final symbolic link: a link to a folder is a folder to put items back into.
bool folderExists(const FileURL& url)
{
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Makes a missing folder an item came from, with its missing parents, as an ordinary folder
// (the process's umask decides its rights). Throws the POSIX error.
void makeOriginFolders(const FileURL& folder)
{
    if (folderExists(folder))
        return;
    if (!folder.isRoot())
        makeOriginFolders(folder.deletingLastPathComponent());
    if (FileSystem::current().mkdirAt(AT_FDCWD, folder.c_str(), 0777) != 0 && errno != EEXIST)
        throwPosixError(errno, folder.path());
}

// A line about an item that stays in the Trash names it as the Trash shows it: the name its
// record gives may be another (a program that trashed it wrote what it liked there).
QString failureLine(const FileURL& trashed, const QString& reason)
{
    return OperationErrors::displayName(trashed.lastPathComponent()) + QStringLiteral(": ") + reason;
}

QString describe(const std::exception_ptr& error)
{
    return OperationErrors::localizedDescription(error);
}

bool isSameItem(const FileSnapshot& now, const FileSnapshot& recorded)
{
    const auto current = now.rootIdentity();
    const auto expected = recorded.rootIdentity();
    return current && expected && *current == *expected;
}

// An item whose record names a place inside a Trash (written by a program that trashed it from
// there) would only move within the Trash, and the next Empty Trash would delete what the user
// believes is back: it is refused and stays where it is. Answers whether it was.
bool refusedIntoTrash(TrashPlaces& places, const FileURL& url, const FileURL& original, Outcome& outcome)
{
    if (!places.inside(original))
        return false;
    outcome.failures << failureLine(url, QStringLiteral("It was trashed from inside the Trash, so Put Back has no "
                                                             "place outside the Trash to return it to. Drag it out of "
                                                             "the Trash to keep it; Empty Trash deletes it."));
    return true;
}

// Moves the item out of the Trash to original, or beside it under a new name when the name is
// taken again (nothing is replaced); answers whether it moved.
bool moveOut(const FileURL& url, const FileURL& original, Outcome& outcome)
{
    const FileURL target = FileMoves::entryExists(original) ? restoredName(original) : original;
    std::optional<QString> warning;
    try {
        warning = CrossVolumeMove::move(url, target);
    } catch (...) {
        outcome.failures << failureLine(url, describe(std::current_exception()));
        return false;
    }
    // The item left the Trash: its .trashinfo goes too, so other trash readers agree.
    Trash::current().forgetItem(url);
    if (target != original)
        outcome.renamed.emplace_back(original, target);
    if (warning)
        outcome.failures << *warning;
    outcome.restored.push_back(target);
    return true;
}

// Puts back one item whose record was found; adds what happened to outcome, and the record to
// spent when it is of no further use.
void putBackOne(const FileURL& url, const TrashJournal::Record& record, bool acceptingChanges, TrashPlaces& places,
                Outcome& outcome, std::vector<TrashJournal::Record>& spent)
{
    if (refusedIntoTrash(places, url, record.original, outcome))
        return;
    FileSnapshot now;
    try {
        now = FileSnapshot::capture(url, FileSnapshot::standardMaximumEntries);
    } catch (...) {
        outcome.failures << failureLine(url, describe(std::current_exception()));
        return;
    }
    if (!isSameItem(now, record.snapshot)) {
        spent.push_back(record);
        outcome.unknown.push_back(url);
        return;
    }
    if (!acceptingChanges && !record.snapshot.matches(now, true)) {
        outcome.changed.push_back(record);
        return;
    }
    const FileURL folder = record.original.deletingLastPathComponent();
    if (!folderExists(folder)) {
        outcome.failures << failureLine(url, OperationErrors::originFolderGone(folder.lastPathComponent()).message());
        return;
    }
    if (moveOut(url, record.original, outcome))
        spent.push_back(record);
}

// Puts back an item the journal does not know (trashed by another program, or with
// administrator rights) to the place its .trashinfo names. Without a snapshot there is nothing
// to compare; the folder it came from is made again when it is gone, as other trash readers do.
void putBackByTrashInfo(const FileURL& url, TrashPlaces& places, Outcome& outcome)
{
    const std::optional<TrashEntry> entry = Trash::current().entry(url);
    if (!entry || entry->originalPath.empty() || entry->originalPath[0] != '/') {
        outcome.unknown.push_back(url);
        return;
    }
    const FileURL original = FileURL::fromPath(entry->originalPath, url.hasDirectoryPath()).standardized();
    if (original.isRoot()) {
        outcome.unknown.push_back(url);
        return;
    }
    if (refusedIntoTrash(places, url, original, outcome))
        return;
    const FileURL folder = original.deletingLastPathComponent();
    try {
        makeOriginFolders(folder);
    } catch (...) {
        outcome.failures << failureLine(url, describe(std::current_exception()));
        return;
    }
    moveOut(url, original, outcome);
}

} // namespace

Outcome putBack(const std::vector<FileURL>& urls, const std::vector<TrashJournal::Record>& records,
                bool acceptingChanges, const FileURL& journal)
{
    std::unordered_map<std::string, const TrashJournal::Record*> byPlace;
    for (const TrashJournal::Record& record : records)
        byPlace.try_emplace(TrashJournal::key(record.trashedAt), &record);

    Outcome outcome;
    TrashPlaces places;
    std::vector<TrashJournal::Record> spent;
    for (const FileURL& url : urls) {
        const auto found = byPlace.find(TrashJournal::key(url));
        if (found == byPlace.end()) {
            putBackByTrashInfo(url, places, outcome);
            continue;
        }
        putBackOne(url, *found->second, acceptingChanges, places, outcome, spent);
    }
    TrashJournal::remove(spent, journal);
    return outcome;
}

std::optional<FileURL> originalPlace(const FileURL& url, const std::vector<TrashJournal::Record>& records)
{
    const std::string place = TrashJournal::key(url);
    for (const TrashJournal::Record& record : records)
        if (TrashJournal::key(record.trashedAt) == place)
            return record.original;
    const std::optional<TrashEntry> entry = Trash::current().entry(url);
    if (!entry || entry->originalPath.empty() || entry->originalPath[0] != '/')
        return std::nullopt;
    return FileURL::fromPath(entry->originalPath, url.hasDirectoryPath()).standardized();
}

FileURL restoredName(const FileURL& original)
{
    const FileURL folder = original.deletingLastPathComponent();
    const std::string extension = original.pathExtension();
    const std::string base = original.deletingPathExtension().lastPathComponent();
    for (long n = 1;; ++n) {
        std::string name = base + (n == 1 ? " (restored)" : " (restored " + std::to_string(n) + ")");
        if (!extension.empty())
            name += "." + extension;
        const FileURL candidate = folder.appendingPathComponent(name, original.hasDirectoryPath());
        if (!FileMoves::entryExists(candidate))
            return candidate;
    }
}

} // namespace qs::TrashRecovery
