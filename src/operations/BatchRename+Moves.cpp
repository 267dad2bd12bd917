/*
 * Returns the items of an unfinished batch to their old names, going on past each failure so that
 * one stuck item does not strand the rest. Whatever cannot go back is reported with its present
 * location.
 */
#include "operations/BatchRename+Moves.h"

#include "operations/OperationError.h"
#include "platform/files/FileSystemMoves.h"

#include <algorithm>

namespace qs::BatchRename::Moves {

bool tryMove(const FileURL& from, const FileURL& to)
{
    try {
        FileSystemMoves::moveItem(from, to);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::pair<FileURL, FileURL>> rollBack(const std::vector<Step>& placed, const std::vector<Step>& parked)
{
    std::vector<std::pair<std::size_t, std::pair<FileURL, FileURL>>> notReturned; // by plan index
    auto leave = [&](const Step& step, const FileURL& location) {
        notReturned.push_back({step.index, {step.oldURL, location}});
    };
    // An old name that is taken again is not overwritten; the item stays under its working name.
    auto unpark = [&](const Step& step) {
        if (FileMoves::entryExists(step.oldURL) || !tryMove(step.workingURL, step.oldURL))
            leave(step, step.workingURL);
    };

    std::vector<Step> reparked;
    // After a swap of a and b each item occupies the other's old name, so both must be parked
    // before either can return.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (tryMove(it->newURL, it->workingURL))
            reparked.push_back(*it);
        else
            leave(*it, it->newURL);
    }
    for (const Step& step : reparked)
        unpark(step);
    // A parked item no longer found under its working name is skipped and not reported.
    for (auto it = parked.rbegin(); it != parked.rend(); ++it)
        if (FileMoves::entryExists(it->workingURL))
            unpark(*it);

    // The passes above run backwards and add failures as they occur, so indices 2, 0 are sorted
    // back to 0, 2.
    std::stable_sort(notReturned.begin(), notReturned.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<FileURL, FileURL>> result;
    for (auto& [index, pair] : notReturned)
        result.push_back(std::move(pair));
    return result;
}

QString leftBehindLine(const FileURL& oldURL, const FileURL& location)
{
    return OperationErrors::quotedName(oldURL.lastPathComponent()) + QStringLiteral(" is left as ")
        + OperationErrors::quotedName(location.lastPathComponent()) + QStringLiteral(" in ")
        + OperationErrors::displayName(location.deletingLastPathComponent().path()) + QStringLiteral(".");
}

} // namespace qs::BatchRename::Moves
