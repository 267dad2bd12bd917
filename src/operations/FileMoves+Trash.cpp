#include "operations/FileMoves.h"

#include "operations/OperationError.h"
#include "operations/TrashPlaces.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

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

// Whether the item lies on a file system mounted read-only: nothing there can move, so neither
// into a Trash on that volume nor out to another one (the failure then reads "Invalid
// cross-device link" or "Read-only file system", neither of which says why).
bool isOnReadOnlyVolume(const FileURL& item)
{
    struct statfs status {};
    return FileSystem::current().statfs(item.deletingLastPathComponent().c_str(), &status) == 0
        && (status.f_flags & ST_RDONLY) != 0;
}

QString trashFailure(const FileURL& source, const QString& reason)
{
    if (isOnReadOnlyVolume(source))
        return nameOf(source) + QStringLiteral(": The volume it is on is read-only, so nothing on it can be moved, not "
                                               "even to the Trash.");
    return nameOf(source) + QStringLiteral(": ") + reason;
}

// Why an item that lies in a trash folder is not trashed again: moved there a second time it
// would get a new .trashinfo naming a place inside the Trash, and its own would be orphaned.
std::optional<QString> trashRefusal(TrashPlaces& places, const FileURL& source)
{
    if (!places.inside(source))
        return std::nullopt;
    if (places.isTrashItself(source))
        return nameOf(source) + QStringLiteral(": This is the Trash itself, which can't be moved to the Trash.");
    return nameOf(source) + QStringLiteral(": It is already in the Trash. Put Back returns it to where it came "
                                           "from; Empty Trash deletes it.");
}

} // namespace

TrashResult trashDetailed(const std::vector<FileURL>& sources, const std::function<void(int, int)>& progress,
                          const IsCancelled& stopped, const Trash::Reserving& reserving)
{
    TrashResult result;
    TrashPlaces places;
    const std::vector<FileURL> items = normalizedSources(sources);
    const int total = int(items.size());
    for (int handled = 0; handled < total; ++handled) {
        // A stop leaves the items not reached yet where they are.
        if (isCancelled(stopped))
            break;
        const FileURL& source = items[size_t(handled)];
        if (progress)
            progress(handled, total);
        if (const std::optional<QString> refusal = trashRefusal(places, source)) {
            result.failures << *refusal;
            continue;
        }
        try {
            if (const auto trashedAt = Trash::current().trashItem(source, std::nullopt, reserving))
                result.trashed.push_back({source, *trashedAt});
        } catch (const Error& error) {
            if (PrivilegedTrash::needsElevation(error))
                result.denied.push_back({source, error.message()});
            else
                result.failures << trashFailure(source, error.message());
        } catch (...) {
            result.failures << trashFailure(source, describe(std::current_exception()));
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
