/*
 * Carries out a rename plan so that it either completes or is undone as far as possible. The full
 * list of moves is saved to a journal before the first one, so that an interrupted batch can be
 * settled later. All items are first parked under temporary names and only then given their new
 * ones, which lets a batch exchange names. A failed move in either phase hands the items' current
 * positions to the roll back.
 */
#include "operations/BatchRename.h"

#include "operations/BatchRename+Moves.h"
#include "operations/OperationError.h"
#include "operations/RenamePlanJournal.h"
#include "platform/files/FileSystemMoves.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::BatchRename {

namespace {

using Moves::Step;

// 978307200 is 2001-01-01 00:00:00 UTC in Unix time.
constexpr double kReferenceDateOffset = 978307200;

// The working name is in the item's own folder, and its fresh UUID keeps parked items from
// colliding with each other.
FileURL temporaryURL(const FileURL& item)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return item.deletingLastPathComponent().appendingPathComponent(temporaryNamePrefix + uuid.toStdString());
}

// Answers 0 when the item cannot be read, which recovery takes as "inode unknown". A symbolic link
// yields its own inode, not its target's.
uint64_t inodeOf(const FileURL& url)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return uint64_t(status.st_ino);
}

// Must run before anything is parked, since the inodes are read at the old names. The date is in
// seconds since 2001: Unix time 978307260 is stored as 60.
RenamePlanJournal::Record planRecord(const std::vector<Step>& steps)
{
    RenamePlanJournal::Record record;
    record.id = QUuid::createUuid();
    record.date = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
    for (const Step& step : steps)
        record.items.push_back({step.oldURL, step.workingURL, step.newURL, inodeOf(step.oldURL)});
    return record;
}

Outcome refused(const QString& line)
{
    return {{}, {line}, false, {}};
}

QString nothingRenamed(const std::exception_ptr& error)
{
    return QStringLiteral("Nothing was renamed: ") + OperationErrors::localizedDescription(error);
}

// Rolls back and settles the plan: it goes once every item is back, and stays for the next
// launch to try again when some item could not be returned.
Outcome rolledBack(const std::exception_ptr& error, const std::vector<Step>& placed, const std::vector<Step>& parked,
    RenamePlanJournal::Handle& journal)
{
    // The cause comes first among the failures, followed by one line for each item that could not
    // go back.
    Outcome outcome {{}, {nothingRenamed(error)}, true, Moves::rollBack(placed, parked)};
    for (const auto& [oldURL, location] : outcome.notReturned)
        outcome.failures.push_back(Moves::leftBehindLine(oldURL, location));
    if (outcome.notReturned.empty())
        journal.remove();
    else
        journal.release();
    return outcome;
}

} // namespace

Outcome apply(const Plan& plan)
{
    return apply(plan, RenamePlanJournal::defaultDirectory());
}

Outcome apply(const Plan& plan, const FileURL& journalFolder)
{
    const bool hasProblems = std::any_of(plan.rows.begin(), plan.rows.end(), [](const Row& row) { return row.problem.has_value(); });
    if (hasProblems)
        return refused(QStringLiteral("The plan has conflicts."));
    const std::vector<Row> changing = plan.changingRows();
    if (changing.empty())
        return refused(QStringLiteral("Nothing would change."));

    std::vector<Step> steps;
    for (const Row& row : changing) {
        const FileURL folder = row.source.deletingLastPathComponent();
        // steps.size() is read before the push, so the first step gets index 0 and steps[i] always
        // matches changing[i].
        steps.push_back({row.source, temporaryURL(row.source), folder.appendingPathComponent(row.newName), steps.size()});
    }
    RenamePlanJournal::Handle journal;
    try {
        // Nothing has moved yet, so a journal that cannot be saved ends the batch without a roll
        // back.
        journal = RenamePlanJournal::save(planRecord(steps), journalFolder);
    } catch (...) {
        return refused(nothingRenamed(std::current_exception()));
    }

    // Phase 1: park every changing item under its working name in its own folder.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        try {
            FileSystemMoves::moveItem(steps[i].oldURL, steps[i].workingURL);
        } catch (...) {
            // Item i did not move, so only those before it are parked: a failure at i = 2 returns
            // items 0 and 1.
            return rolledBack(std::current_exception(), {}, {steps.begin(), steps.begin() + std::ptrdiff_t(i)}, journal);
        }
    }

    // Phase 2: place every parked item under its new name.
    std::vector<std::pair<FileURL, FileURL>> renamed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        try {
            // Every old name in the batch has been vacated by now, so an entry found here is not
            // one still waiting to be renamed.
            if (FileMoves::entryExists(steps[i].newURL))
                throw OperationErrors::nameAppearedWhileRenaming(changing[i].newName);
            FileSystemMoves::moveItem(steps[i].workingURL, steps[i].newURL);
        } catch (...) {
            // Placing runs in plan order: the items placed so far are exactly the first i.
            const auto split = steps.begin() + std::ptrdiff_t(i);
            // Item i is still under its working name and counts as parked: with three items and a
            // failure at i = 1, item 0 is placed and items 1 and 2 are parked.
            return rolledBack(std::current_exception(), {steps.begin(), split}, {split, steps.end()}, journal);
        }
        renamed.emplace_back(steps[i].oldURL, steps[i].newURL);
    }
    journal.remove();
    return {std::move(renamed), {}, false, {}};
}

} // namespace qs::BatchRename
