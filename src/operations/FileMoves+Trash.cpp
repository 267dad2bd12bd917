#include "operations/FileMoves.h"

#include "operations/OperationError.h"
#include "platform/files/Trash.h"

namespace qs::FileMoves {

namespace {

QString describe(const std::exception_ptr& error)
{
    return OperationErrors::localizedDescription(error);
}

QString nameOf(const FileURL& url)
{
    return OperationErrors::displayName(url.lastPathComponent());
}

} // namespace

TrashResult trashDetailed(const std::vector<FileURL>& sources)
{
    TrashResult result;
    for (const FileURL& source : normalizedSources(sources)) {
        try {
            if (const auto trashedAt = Trash::current().trashItem(source))
                result.trashed.push_back({source, *trashedAt});
        } catch (const Error& error) {
            if (PrivilegedTrash::needsElevation(error))
                result.denied.push_back({source, error.message()});
            else
                result.failures << nameOf(source) + QStringLiteral(": ") + error.message();
        } catch (...) {
            result.failures << nameOf(source) + QStringLiteral(": ") + describe(std::current_exception());
        }
    }
    return result;
}

TrashUndo trashUndo(const std::vector<TrashedItem>& trashed)
{
    TrashUndo undo;
    for (auto item = trashed.rbegin(); item != trashed.rend(); ++item) {
        try {
            FileSnapshot snapshot = FileSnapshot::capture(item->trashedAt, FileSnapshot::standardMaximumEntries);
            undo.transactions.push_back({FileUndo::Step{item->trashedAt, item->original, snapshot}});
            undo.snapshots[TrashJournal::key(item->trashedAt)] = std::move(snapshot);
        } catch (...) {
            undo.warnings << nameOf(item->original) + QStringLiteral(" is in the Trash, but undo is unavailable: ")
                    + describe(std::current_exception());
        }
    }
    return undo;
}

} // namespace qs::FileMoves
