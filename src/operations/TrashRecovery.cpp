#include "operations/TrashRecovery.h"

#include "operations/CrossVolumeMove.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"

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

QString failureLine(const TrashJournal::Record& record, const QString& reason)
{
    return OperationErrors::displayName(record.original.lastPathComponent()) + QStringLiteral(": ") + reason;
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

// Puts back one item whose record was found; adds what happened to outcome.
void putBackOne(const FileURL& url, const TrashJournal::Record& record, bool acceptingChanges,
                const FileURL& journal, Outcome& outcome)
{
    FileSnapshot now;
    try {
        now = FileSnapshot::capture(url, FileSnapshot::standardMaximumEntries);
    } catch (...) {
        outcome.failures << failureLine(record, describe(std::current_exception()));
        return;
    }
    if (!isSameItem(now, record.snapshot)) {
        TrashJournal::remove(record, journal);
        outcome.unknown.push_back(url);
        return;
    }
    if (!acceptingChanges && !record.snapshot.matches(now, true)) {
        outcome.changed.push_back(record);
        return;
    }
    const FileURL folder = record.original.deletingLastPathComponent();
    if (!folderExists(folder)) {
        outcome.failures << failureLine(record, OperationErrors::originFolderGone(folder.lastPathComponent()).message());
        return;
    }
    const FileURL target =
        FileMoves::entryExists(record.original) ? restoredName(record.original) : record.original;
    std::optional<QString> warning;
    try {
        warning = CrossVolumeMove::move(url, target);
    } catch (...) {
        outcome.failures << failureLine(record, describe(std::current_exception()));
        return;
    }
    // The item left the Trash: its .trashinfo goes too, so other trash readers agree.
    Trash::current().forgetItem(url);
    if (target != record.original)
        outcome.renamed.emplace_back(record.original, target);
    if (warning)
        outcome.failures << *warning;
    outcome.restored.push_back(target);
    TrashJournal::remove(record, journal);
}

} // namespace

Outcome putBack(const std::vector<FileURL>& urls, const std::vector<TrashJournal::Record>& records,
                bool acceptingChanges, const FileURL& journal)
{
    std::unordered_map<std::string, const TrashJournal::Record*> byPlace;
    for (const TrashJournal::Record& record : records)
        byPlace.try_emplace(TrashJournal::key(record.trashedAt), &record);

    Outcome outcome;
    for (const FileURL& url : urls) {
        const auto found = byPlace.find(TrashJournal::key(url));
        if (found == byPlace.end()) {
            outcome.unknown.push_back(url);
            continue;
        }
        putBackOne(url, *found->second, acceptingChanges, journal, outcome);
    }
    return outcome;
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
