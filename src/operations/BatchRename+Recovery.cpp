#include "operations/BatchRename.h"

#include "operations/BatchRename+Moves.h"
#include "operations/RenamePlanJournal.h"

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

// A batch cut short by a crash leaves its items in one of these places each: its old name, its
// working name or its new name. The moves run in plan order, so the batch was
//   parking   when some items are parked and the others still at their old names,
//   placing   when some items are parked and the others at their new names,
//   rolling back when items are at all three.
// Recovery goes on the way a batch without an item left at its old name was going (placing),
// and rolls back any other. It decides from the disk alone, so it can itself be cut short and
// run again at the next launch.
namespace qs::BatchRename {

namespace {

using Moves::Step;

enum class Place { oldName, workingName, newName, unknown };

std::optional<struct stat> statusOf(const FileURL& url)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

// Working names are unique, so an item parked there is surely this one. Both other names may
// also be taken by another item of the batch (names exchanged); the inode then tells which
// is this one, and an item it cannot tell is left where it is.
Place placeOf(const RenamePlanJournal::Item& item)
{
    if (statusOf(item.workingURL))
        return Place::workingName;
    const auto atOld = statusOf(item.oldURL);
    const auto atNew = statusOf(item.newURL);
    if (atOld && atNew) {
        if (item.inode != 0 && atOld->st_ino == item.inode)
            return Place::oldName;
        if (item.inode != 0 && atNew->st_ino == item.inode)
            return Place::newName;
        return Place::unknown;
    }
    if (atOld)
        return Place::oldName;
    return atNew ? Place::newName : Place::unknown;
}

// A plan is judged only when every folder it renames in can be reached: on a drive that is
// not mounted its items would all look lost.
bool foldersReachable(const RenamePlanJournal::Record& record)
{
    return std::all_of(record.items.begin(), record.items.end(),
        [](const RenamePlanJournal::Item& item) { return statusOf(item.oldURL.deletingLastPathComponent()).has_value(); });
}

Outcome rollingBack(const std::vector<Step>& placed, const std::vector<Step>& parked)
{
    Outcome outcome {{}, {}, true, Moves::rollBack(placed, parked)};
    for (const auto& [oldURL, location] : outcome.notReturned)
        outcome.failures.push_back(Moves::leftBehindLine(oldURL, location));
    return outcome;
}

// Places the parked items in plan order; the first that cannot be placed rolls the batch back.
Outcome finishing(std::vector<Step> placed, const std::vector<Step>& parked)
{
    Outcome outcome;
    for (std::size_t i = 0; i < parked.size(); ++i) {
        const Step& step = parked[i];
        if (FileMoves::entryExists(step.newURL) || !Moves::tryMove(step.workingURL, step.newURL))
            return rollingBack(placed, {parked.begin() + std::ptrdiff_t(i), parked.end()});
        placed.push_back(step);
        outcome.renamed.emplace_back(step.oldURL, step.newURL);
    }
    return outcome;
}

Outcome settle(const RenamePlanJournal::Record& record)
{
    std::vector<Step> placed;
    std::vector<Step> parked;
    bool someAtOldName = false;
    for (std::size_t i = 0; i < record.items.size(); ++i) {
        const auto& item = record.items[i];
        const Step step {item.oldURL, item.workingURL, item.newURL, i};
        switch (placeOf(item)) {
        case Place::oldName:
            someAtOldName = true;
            break;
        case Place::workingName:
            parked.push_back(step);
            break;
        case Place::newName:
            placed.push_back(step);
            break;
        case Place::unknown:
            break;
        }
    }
    if (parked.empty())
        return {};
    return someAtOldName ? rollingBack(placed, parked) : finishing(placed, parked);
}

} // namespace

std::vector<Outcome> recoverInterrupted(const FileURL& journalFolder)
{
    std::vector<Outcome> outcomes;
    for (auto& plan : RenamePlanJournal::leftBehind(journalFolder)) {
        if (!foldersReachable(plan.record)) {
            plan.handle.release();
            continue;
        }
        try {
            outcomes.push_back(settle(plan.record));
        } catch (...) {
            // Only running out of memory gets here; the plan stays for the next launch.
            plan.handle.release();
            continue;
        }
        // Settled once: what could not be returned now is named in the outcome, not retried at
        // every launch.
        plan.handle.remove();
    }
    return outcomes;
}

} // namespace qs::BatchRename
