/*
 * Chains the lower-level Trash operations into one call per command and keeps nothing in memory
 * between calls. What links the commands is the journal folder on disk: moveToTrash writes records
 * there, putBack looks them up to learn where items came from, and empty prunes them. The refusals
 * that moveToTrash returns are the input of the retry with administrator rights.
 */
#include "commands/TrashCommandWork.h"

#include "operations/FileMoves.h"
#include "operations/FullDiskAccess.h"
#include "operations/TrashJournal.h"
#include "operations/TrashReservations.h"

namespace qs::TrashCommandWork {

TrashBatch moveToTrash(const std::vector<FileURL>& items, const FileURL& journal, double date,
                       const FileURL& trashFiles, const std::function<void(int, int)>& progress,
                       const IsCancelled& stopped)
{
    // Each .trashinfo is written down before it is made, until the items' records are in the
    // journal: a crash in between leaves no record whose item never moved.
    TrashReservations::Log reservations = TrashReservations::Log::open(journal);
    FileMoves::TrashResult moved = FileMoves::trashDetailed(items, progress, stopped,
        [&reservations](const FileURL& infoFile) { reservations.note(infoFile); });
    // The undo steps come before the journal because record() stores the snapshots taken here.
    FileMoves::TrashUndo undo = FileMoves::trashUndo(moved.trashed);
    const QStringList journalWarnings = TrashJournal::record(moved.trashed, undo.snapshots, journal, date);

    TrashBatch batch;
    batch.undo = std::move(undo.transactions);
    batch.problems << moved.failures << undo.warnings << journalWarnings;
    batch.denied = std::move(moved.denied);
    // Asks batch.denied, since moved.denied was moved from just above. Without refusals the folder
    // is not probed and the flag stays false.
    batch.trashUnreadable = !batch.denied.empty() && !FullDiskAccess::isGranted(trashFiles);
    return batch;
}

PrivilegedTrash::Outcome retryWithAdministratorRights(const std::vector<TrashRefusal>& denied, const FileURL& trashFolder)
{
    return PrivilegedTrash::trash(denied, trashFolder);
}

TrashRecovery::Outcome putBack(const std::vector<FileURL>& items, bool acceptingChanges, const FileURL& journal)
{
    return TrashRecovery::putBack(items, TrashJournal::find(items, journal), acceptingChanges, journal);
}

TrashEmptying::Outcome empty(const FileURL& trashFolder, const TrashEmptying::Scope& confirmed, const FileURL& journal)
{
    TrashEmptying::Outcome outcome = TrashEmptying::empty(trashFolder, confirmed);
    // Pruning has to follow the deletion, or the records of the items just deleted would still
    // count as current. It runs whatever the outcome says.
    TrashJournal::prune(journal);
    return outcome;
}

TrashMeasure measure(const FileURL& filesFolder, const FileURL& trashFolder)
{
    TrashMeasure result;
    result.listable = FullDiskAccess::isGranted(filesFolder);
    if (result.listable)
        result.scope = TrashEmptying::scope(trashFolder);
    return result;
}

} // namespace qs::TrashCommandWork
