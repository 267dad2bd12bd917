#include "operations/FileReplacement.h"

#include "operations/FileMoves.h"

#include "platform/files/Trash.h"
#include "platform/files/TrashInfo.h"

#include <cmath>


namespace qs::FileReplacement {

namespace {

namespace Journal = ReplacementJournal;

// Seconds from the Unix epoch to 2001-01-01 UTC.
constexpr double kReferenceDateOffset = 978307200;
// Deletion dates are written in whole seconds; the record's date is exact.
constexpr double kDeletionDateResolution = 1;

// The item the interrupted run moved to the Trash: the latest one trashed from the
// destination's path since the run began.
std::optional<FileURL> findDisplaced(const Journal::Record& record)
{
    Trash& trash = Trash::current();
    std::vector<TrashEntry> entries;
    try {
        entries = trash.entries(trash.trashFolderFor(record.destination, false));
    } catch (...) {
        return std::nullopt;
    }
    const std::string asGiven = record.destination.standardized().path();
    const std::string resolved = record.destination.deletingLastPathComponent()
                                     .resolvingSymlinks()
                                     .appendingPathComponent(record.destination.lastPathComponent())
                                     .path();
    const double earliest = std::floor(record.date + kReferenceDateOffset) - kDeletionDateResolution;
    std::optional<FileURL> found;
    std::time_t foundAt = 0;
    for (const TrashEntry& entry : entries) {
        if (entry.originalPath != asGiven && entry.originalPath != resolved)
            continue;
        const auto deletedAt = TrashInfo::parseDeletionDate(entry.deletionDate);
        if (!deletedAt || double(*deletedAt) < earliest || !FileMoves::entryExists(entry.item))
            continue;
        if (!found || *deletedAt >= foundAt) {
            found = entry.item;
            foundAt = *deletedAt;
        }
    }
    return found;
}

// Moves the previous destination back; answers the record's new state.
QString bringBack(Journal::Record& record)
{
    try {
        Trash::current().restoreItem(*record.displaced, record.destination);
        return Journal::State::rolledBack;
    } catch (...) {
        return Journal::State::recoveryNeeded;
    }
}

std::optional<QString> recoveredState(Journal::Record& record)
{
    const bool destinationThere = FileMoves::entryExists(record.destination);
    if (record.state == Journal::State::backedUp) {
        if (destinationThere)
            return Journal::State::completed;
        return record.displaced ? bringBack(record) : Journal::State::recoveryNeeded;
    }
    if (record.state != Journal::State::preparing)
        return std::nullopt;
    if (destinationThere)
        return Journal::State::rolledBack;
    if (!record.displaced)
        record.displaced = findDisplaced(record);
    if (!record.displaced)
        return std::nullopt; // nowhere to be found: the history tells the user to look in the Trash
    return bringBack(record);
}

} // namespace

std::vector<Journal::Record> recoverInterrupted(const FileURL& journalDirectory)
{
    std::vector<Journal::Record> changed;
    std::vector<Journal::Record> records;
    try {
        records = Journal::load(journalDirectory);
    } catch (...) {
        return changed;
    }
    for (Journal::Record& record : records) {
        const std::optional<QString> state = recoveredState(record);
        if (!state)
            continue;
        record.state = *state;
        try {
            Journal::save(record, journalDirectory);
            changed.push_back(record);
        } catch (...) {
            // the record stays as it was and is looked at again next time
        }
    }
    return changed;
}

} // namespace qs::FileReplacement
