// Empty Trash. The states:
//
//   busy: whether the Trash can be listed, and what it holds, read in the background
//   → idle: cannot be listed: the question that offers the Trash or the settings; empty: a
//     sheet says so; else the question, which waits with the pane idle
//   → (confirmed) busy: exactly the measured items deleted, the journal pruned
//   → idle: log entry, the location entered again, failures shown
//
// Items trashed while the question was open were not measured and stay. Whether the Trash can
// be listed is asked in the background with the measure: it lists a folder, and the main
// thread never waits on the disk.
#include "app/BrowserWindowController.h"

#include "commands/TrashCommandTexts.h"
#include "commands/TrashCommandWork.h"
#include "operations/OperationError.h"
#include "operations/OperationLog.h"
#include "operations/TrashJournal.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Tasks.h"

namespace qs {

namespace {

void setTrashCommandBusy(BrowserWindowController& pane, bool busy)
{
    pane.setBusy(busy);
    pane.updateStatus();
}

void emptyingEnded(BrowserWindowController& pane, const TrashEmptying::Outcome& outcome, int measured)
{
    setTrashCommandBusy(pane, false);
    OperationLog::shared().record(QStringLiteral("emptyTrash"), outcome.removed, 0, int(outcome.failures.size()), 0);
    pane.reloadLocation();
    if (!outcome.failures.isEmpty())
        SheetPresenter::shared().begin(pane.window(),
                                       TrashCommandTexts::emptyFailures(outcome.removed, measured, outcome.failures), nullptr);
}

void emptyConfirmedScope(BrowserWindowController& pane, const TrashEmptying::Scope& scope)
{
    setTrashCommandBusy(pane, true);
    const FileURL trashFolder = Trash::current().locations().homeTrash;
    const FileURL journal = TrashJournal::defaultDirectory();
    Tasks::shared().run(
        &pane,
        [trashFolder, scope, journal](const CancellationToken&) {
            return TrashCommandWork::empty(trashFolder, scope, journal);
        },
        [&pane, measured = scope.items](const TrashEmptying::Outcome& outcome) { emptyingEnded(pane, outcome, measured); },
        [&pane, measured = scope.items](std::exception_ptr failure) {
            TrashEmptying::Outcome outcome;
            outcome.failures << OperationErrors::localizedDescription(failure);
            emptyingEnded(pane, outcome, measured);
        });
}

void trashMeasured(BrowserWindowController& pane, const TrashCommandWork::TrashMeasure& measure)
{
    setTrashCommandBusy(pane, false);
    if (!measure.listable) {
        pane.showCannotSeeTrash();
        return;
    }
    if (!measure.scope || measure.scope->items < 1) {
        SheetPresenter::shared().begin(pane.window(), TrashCommandTexts::alreadyEmpty(), nullptr);
        return;
    }
    const TrashEmptying::Scope scope = *measure.scope;
    pane.confirmInSheet(TrashCommandTexts::emptyQuestion(scope), [&pane, scope](bool confirmed) {
        if (!confirmed)
            return;
        // Another command may have started while the question showed.
        if (pane.busy) {
            Beep::beep();
            return;
        }
        emptyConfirmedScope(pane, scope);
    });
}

} // namespace

void BrowserWindowController::emptyTrash()
{
    if (busy)
        return;
    setTrashCommandBusy(*this, true);
    const FileURL filesFolder = trashURL();
    const FileURL trashFolder = Trash::current().locations().homeTrash;
    Tasks::shared().run(
        this,
        [filesFolder, trashFolder](const CancellationToken&) { return TrashCommandWork::measure(filesFolder, trashFolder); },
        [this](const TrashCommandWork::TrashMeasure& measure) { trashMeasured(*this, measure); },
        [this](std::exception_ptr) { trashMeasured(*this, TrashCommandWork::TrashMeasure {}); });
}

} // namespace qs
