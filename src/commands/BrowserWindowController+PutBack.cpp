// Put Back of items in a Trash folder. One run:
//
//   busy: the journal read and the items put back in the background
//   → idle: log entry, the location entered again
//   → (items changed since they were trashed) the question; "Put Back Anyway" starts a second
//     run over those items alone, accepting their changes
//   → the notes of this run (renamed, unknown, failures), when there are any
//
// The journal decides: an item it has no record of stays in the Trash, with a note.
#include "app/BrowserWindowController.h"

#include "commands/TrashCommandTexts.h"
#include "commands/TrashCommandWork.h"
#include "operations/OperationError.h"
#include "operations/OperationLog.h"
#include "operations/TrashFolders.h"
#include "operations/TrashJournal.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Tasks.h"

#include <unistd.h>

namespace qs {

namespace {

bool showsTrashFolder(const BrowserWindowController& pane)
{
    const FileURL* folder = pane.location.folderURL();
    return folder && TrashFolders::isTrash(*folder, Trash::current().locations().homeTrash, uint32_t(::getuid()));
}

void showPutBackNotes(BrowserWindowController& pane, const TrashRecovery::Outcome& outcome)
{
    if (const std::optional<Alert> notes =
            TrashCommandTexts::putBackNotesSheet(TrashCommandTexts::putBackNotes(outcome), !outcome.restored.empty()))
        SheetPresenter::shared().begin(pane.window(), *notes, nullptr);
}

void putBackRunEnded(BrowserWindowController& pane, const TrashRecovery::Outcome& outcome)
{
    OperationLog::shared().record(QStringLiteral("putBack"), int(outcome.restored.size()),
                                  int(outcome.unknown.size() + outcome.changed.size()), int(outcome.failures.size()), 0);
    pane.setBusy(false);
    pane.updateStatus();
    pane.reloadLocation();
    if (outcome.changed.empty()) {
        showPutBackNotes(pane, outcome);
        return;
    }
    std::vector<FileURL> changed;
    for (const TrashJournal::Record& record : outcome.changed)
        changed.push_back(record.trashedAt);
    // The notes wait for the answer: the question comes before anything else is shown.
    pane.confirmInSheet(TrashCommandTexts::changedQuestion(outcome.changed),
        [&pane, changed, outcome](bool putBackAnyway) {
            // Another command may have started while the question showed; two runs at once
            // would each end the other's busy state, so the items stay in the Trash.
            if (putBackAnyway && pane.busy)
                Beep::beep();
            else if (putBackAnyway) {
                pane.setBusy(true);
                pane.updateStatus();
                pane.runPutBack(changed, true);
            }
            showPutBackNotes(pane, outcome);
        });
}

} // namespace

void BrowserWindowController::putBackSelection()
{
    if (!showsTrashFolder(*this) || busy)
        return;
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return;
    }
    setBusy(true);
    updateStatus();
    runPutBack(selection, false);
}

void BrowserWindowController::runPutBack(const std::vector<FileURL>& urls, bool acceptingChanges)
{
    const FileURL journal = TrashJournal::defaultDirectory();
    Tasks::shared().run(
        this,
        [urls, acceptingChanges, journal](const CancellationToken&) {
            return TrashCommandWork::putBack(urls, acceptingChanges, journal);
        },
        [this](const TrashRecovery::Outcome& outcome) { putBackRunEnded(*this, outcome); },
        [this](std::exception_ptr failure) {
            TrashRecovery::Outcome outcome;
            outcome.failures << OperationErrors::localizedDescription(failure);
            putBackRunEnded(*this, outcome);
        });
}

} // namespace qs
