#pragma once

#include "operations/Cancellation.h"
#include "operations/FileUndo.h"
#include "operations/PrivilegedTrash.h"
#include "operations/TrashEmptying.h"
#include "operations/TrashRecovery.h"
#include "platform/foundation/FileURL.h"

#include <QStringList>

#include <functional>
#include <vector>

// The background work of the Trash commands, as plain functions of their inputs: the pane runs
// them in background tasks and applies their answers on the main thread. None touches the
// interface; none throws.
namespace qs::TrashCommandWork {

// What moving a selection to the Trash did, before any retry with administrator rights.
struct TrashBatch {
    std::vector<FileUndo::Transaction> undo; // one per trashed item that can go back
    QStringList problems;                    // failures, then undo warnings, then journal warnings
    std::vector<TrashRefusal> denied;        // refused for lack of rights: for the retry
    // The refusals came from the Trash, which cannot be listed (its owner or permissions were
    // changed): administrator rights would only move items where the user cannot see them.
    bool trashUnreadable = false;
};

// Moves the items to the Trash, takes their undo steps and records them in the journal
// folder, all of one command under the one date (seconds since 2001). When items were refused
// for lack of rights, looks whether the home Trash's files folder can be listed. Reports its
// progress item by item; a stop leaves the items not reached yet where they are.
TrashBatch moveToTrash(const std::vector<FileURL>& items, const FileURL& journal, double date,
                       const FileURL& trashFiles, const std::function<void(int, int)>& progress = {},
                       const IsCancelled& stopped = {});

// Retries the refused items with administrator rights into the trash folder (the one holding
// "files" and "info"); blocks while the password prompt is open.
PrivilegedTrash::Outcome retryWithAdministratorRights(const std::vector<TrashRefusal>& denied,
                                                      const FileURL& trashFolder);

// Puts the items (places in the Trash) back, checking each against its journal record.
TrashRecovery::Outcome putBack(const std::vector<FileURL>& items, bool acceptingChanges, const FileURL& journal);

// Deletes what the confirmed scope measured in the trash folder, then drops the journal's
// records of items no longer in the Trash.
TrashEmptying::Outcome empty(const FileURL& trashFolder, const TrashEmptying::Scope& confirmed, const FileURL& journal);

// Whether the Trash can be listed and, when it can, what it holds (nothing when it cannot be
// read).
struct TrashMeasure {
    bool listable = true;
    std::optional<TrashEmptying::Scope> scope;
};
TrashMeasure measure(const FileURL& filesFolder, const FileURL& trashFolder);

} // namespace qs::TrashCommandWork
