#include "operations/BatchRename.h"

#include "operations/OperationError.h"
#include "platform/files/FileSystemMoves.h"

#include <QUuid>

#include <algorithm>
#include <exception>

namespace qs::BatchRename {

namespace {

struct Parked {
    Row row;
    FileURL temporary;
};

FileURL temporaryURL(const FileURL& item)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return item.deletingLastPathComponent().appendingPathComponent(temporaryNamePrefix + uuid.toStdString());
}

// A move during roll back: failures are ignored, the item then keeps the name it has.
bool tryMove(const FileURL& from, const FileURL& to)
{
    try {
        FileSystemMoves::moveItem(from, to);
        return true;
    } catch (...) {
        return false;
    }
}

// Returns every item to its old name where possible. The placed items are parked again before
// any of them goes back, so that a batch that exchanged names is reversed completely.
void rollBack(const std::vector<std::pair<FileURL, FileURL>>& renamed, const std::vector<Parked>& unplaced)
{
    std::vector<std::pair<FileURL, FileURL>> reparked; // (temporary, from)
    for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
        const FileURL temporary = temporaryURL(it->second);
        if (tryMove(it->second, temporary))
            reparked.emplace_back(temporary, it->first);
    }
    for (const auto& [temporary, from] : reparked)
        if (!FileMoves::entryExists(from))
            tryMove(temporary, from);
    for (auto it = unplaced.rbegin(); it != unplaced.rend(); ++it)
        if (FileMoves::entryExists(it->temporary))
            tryMove(it->temporary, it->row.source);
}

Outcome refused(const QString& line)
{
    return {{}, {line}, false};
}

Outcome rolledBack(const std::exception_ptr& error)
{
    return {{}, {QStringLiteral("Nothing was renamed: ") + OperationErrors::localizedDescription(error)}, true};
}

} // namespace

Outcome apply(const Plan& plan)
{
    const bool hasProblems = std::any_of(plan.rows.begin(), plan.rows.end(), [](const Row& row) { return row.problem.has_value(); });
    if (hasProblems)
        return refused(QStringLiteral("The plan has conflicts."));
    const std::vector<Row> changing = plan.changingRows();
    if (changing.empty())
        return refused(QStringLiteral("Nothing would change."));

    // Phase 1: park every changing item under a temporary name in its own folder.
    std::vector<Parked> parked;
    for (const Row& row : changing) {
        const FileURL temporary = temporaryURL(row.source);
        try {
            FileSystemMoves::moveItem(row.source, temporary);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            rollBack({}, parked);
            return rolledBack(error);
        }
        parked.push_back({row, temporary});
    }

    // Phase 2: place every parked item under its new name.
    std::vector<std::pair<FileURL, FileURL>> renamed;
    for (std::size_t i = 0; i < parked.size(); ++i) {
        const Row& row = parked[i].row;
        const FileURL final = row.source.deletingLastPathComponent().appendingPathComponent(row.newName);
        try {
            if (FileMoves::entryExists(final))
                throw OperationErrors::nameAppearedWhileRenaming(row.newName);
            FileSystemMoves::moveItem(parked[i].temporary, final);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Placing runs in plan order: the items placed so far are exactly the first i.
            const std::vector<Parked> unplaced(parked.begin() + std::ptrdiff_t(i), parked.end());
            rollBack(renamed, unplaced);
            return rolledBack(error);
        }
        renamed.emplace_back(row.source, final);
    }
    return {std::move(renamed), {}, false};
}

} // namespace qs::BatchRename
