// The launch's recovery of replacements a crash interrupted, and the gate that keeps new
// replacements of this process waiting until that recovery has run.
#include "operations/FileReplacement.h"

#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "platform/files/Trash.h"
#include "platform/files/TrashInfo.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace qs::FileReplacement {

namespace {

namespace Journal = ReplacementJournal;

// Seconds from the Unix epoch to 2001-01-01 UTC.
constexpr double kReferenceDateOffset = 978307200;
// Deletion dates are written in whole seconds; the record's date is exact.
constexpr double kDeletionDateResolution = 1;
// A replacement moves its destination to the Trash right after it saved its record; an item
// trashed from the same path later than this was trashed by something else, afterwards.
constexpr double kTrashingDelay = 60;
// How often a replacement waiting for the recovery asks whether its task was cancelled.
constexpr auto kCancellationPollInterval = std::chrono::milliseconds(50);

struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    int holds = 0;
};

Gate& gate()
{
    static Gate shared;
    return shared;
}

// The item the interrupted run moved to the Trash: the first one trashed from the destination's
// path once the run had begun, within the delay above.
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
    const double latest = record.date + kReferenceDateOffset + kTrashingDelay;
    std::optional<FileURL> found;
    std::time_t foundAt = 0;
    for (const TrashEntry& entry : entries) {
        if (entry.originalPath != asGiven && entry.originalPath != resolved)
            continue;
        const auto deletedAt = TrashInfo::parseDeletionDate(entry.deletionDate);
        if (!deletedAt || double(*deletedAt) < earliest || double(*deletedAt) > latest
            || !FileMoves::entryExists(entry.item))
            continue;
        if (!found || *deletedAt < foundAt) {
            found = entry.item;
            foundAt = *deletedAt;
        }
    }
    return found;
}

// Gives the record up for the user to deal with in the replacement history.
QString settleAsFailed(Journal::Record& record, const QString& note)
{
    record.note = note;
    return Journal::State::recoveryNeeded;
}

// Moves the previous destination back; answers the record's new state.
QString bringBack(Journal::Record& record)
{
    try {
        Trash::current().restoreItem(*record.displaced, record.destination);
        return Journal::State::rolledBack;
    } catch (...) {
        return settleAsFailed(record, QStringLiteral("The replacement was interrupted, and the previous version "
                                                     "could not be moved back from the Trash: ")
                                          + OperationErrors::localizedDescription(std::current_exception()));
    }
}

std::optional<QString> recoveredState(Journal::Record& record)
{
    const bool destinationThere = FileMoves::entryExists(record.destination);
    if (record.state == Journal::State::backedUp) {
        if (destinationThere)
            return Journal::State::completed;
        if (!record.displaced)
            return settleAsFailed(record, QStringLiteral("The replacement was interrupted before the previous "
                                                         "version's place in the Trash was recorded."));
        return bringBack(record);
    }
    if (record.state != Journal::State::preparing)
        return std::nullopt;
    if (destinationThere)
        return Journal::State::rolledBack;
    if (!record.displaced)
        record.displaced = findDisplaced(record);
    if (!record.displaced)
        return settleAsFailed(record, QStringLiteral("The replacement was interrupted, and the previous version "
                                                     "was not found in the Trash."));
    return bringBack(record);
}

} // namespace

RecoveryHold::RecoveryHold()
{
    const std::lock_guard locked(gate().lock);
    ++gate().holds;
}

RecoveryHold::~RecoveryHold()
{
    release();
}

void RecoveryHold::release()
{
    Gate& g = gate();
    {
        const std::lock_guard locked(g.lock);
        if (released_)
            return;
        released_ = true;
        --g.holds;
    }
    g.opened.notify_all();
}

void waitForRecovery(const IsCancelled& isCancelled)
{
    Gate& g = gate();
    std::unique_lock locked(g.lock);
    while (g.holds > 0) {
        if (!isCancelled) {
            g.opened.wait(locked, [&] { return g.holds == 0; });
            return;
        }
        locked.unlock();
        checkCancellation(isCancelled);
        locked.lock();
        g.opened.wait_for(locked, kCancellationPollInterval, [&] { return g.holds == 0; });
    }
}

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
