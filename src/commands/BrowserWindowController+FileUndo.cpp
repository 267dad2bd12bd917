// The pane's undo and redo of file operations. Every command that changes files hands the
// undo steps the engine gave it to registerFileUndo; they become one action of the pane's own
// undo manager, whose record stays in fileUndoRecords until the action runs. Running one:
//
//   idle → busy: the steps run in the background, refusing items changed since
//        → idle: log entry, the location entered again, failures shown
//        → when items changed: the question → busy: those steps again, changes accepted → idle
//
// What a run undoes becomes the opposite action. It is registered at once, while the undo
// manager still performs the action (so it lands on the other stack), with no steps; the runs
// fill it in as they end, and an opposite still empty at the end is withdrawn, so no empty
// Redo (or Undo) is offered. A run shows the progress line and the Stop button of copies; a
// stop ends it between transactions, and what it did not reach stays as it is (items left in
// the Trash can still be put back). Every hop back to the main thread holds the pane weakly
// and does nothing once it is gone.
#include "app/BrowserWindowController.h"

#include "commands/FileUndoAlerts.h"
#include "commands/MoveUndoRecord.h"
#include "commands/PaneOperationProgress.h"
#include "operations/FileMoves+Transfer.h"
#include "operations/FileSnapshot.h"
#include "operations/FileUndo.h"
#include "operations/OperationError.h"
#include "operations/OperationLog.h"
#include "operations/StagingFolders.h"
#include "operations/TrashJournal.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/WeakCallback.h"


namespace qs {

namespace {

using UndoTransactions = std::vector<FileUndo::Transaction>;
using UndoOutcomeHandler = std::function<void(FileUndo::Outcome)>;

// Every place the steps take an item from: those in the Trash are where an undo of Move to
// Trash takes its items out.
std::vector<FileURL> stepSources(const UndoTransactions& transactions)
{
    std::vector<FileURL> sources;
    for (const FileUndo::Transaction& transaction : transactions)
        for (const FileUndo::Step& step : transaction)
            sources.push_back(step.source);
    return sources;
}

// Runs the transactions in the background and hands the outcome to the main thread while the
// pane lives. Items the run moved into the Trash are recorded in the trash journal, as Move to
// Trash records them, so Put Back works after a redo; the records of the items it moved out
// of the Trash go, all in one pass over the journal.
void runUndoSteps(BrowserWindowController& pane, UndoTransactions transactions, bool acceptingChanges,
                  UndoOutcomeHandler onOutcome)
{
    const FileURL journal = TrashJournal::defaultDirectory();
    const double date = StagingFolders::now();
    const auto [progress, stopped] = PaneOperationProgress::startStoppable(pane);
    auto work = [transactions = std::move(transactions), acceptingChanges, journal, date, progress = progress,
                    stopped = stopped](const CancellationToken&) {
        FileUndo::Outcome outcome = FileUndo::execute(transactions, acceptingChanges, progress, stopped);
        if (!outcome.trashed.empty())
            outcome.failures << TrashJournal::record(outcome.trashed, {}, journal, date);
        TrashJournal::forget(stepSources(transactions), journal);
        return outcome;
    };
    // The engine reports its problems in the outcome; anything else that escapes the task
    // still ends the run, as a failure, so the pane never stays busy.
    auto onError = [onOutcome](std::exception_ptr failure) {
        FileUndo::Outcome outcome;
        outcome.failures.append(OperationErrors::localizedDescription(failure));
        onOutcome(std::move(outcome));
    };
    Tasks::shared().run(&pane, std::move(work), onOutcome, std::move(onError));
}

void showUndoFailures(BrowserWindowController& pane, const QStringList& failures)
{
    if (!failures.isEmpty())
        SheetPresenter::shared().begin(pane.window(), FileUndoAlerts::failures(failures), nullptr);
}

// An opposite action that ended up with nothing to run leaves the menus and the list.
void withdrawEmptyUndoRecord(BrowserWindowController& pane, const std::shared_ptr<MoveUndoRecord>& record)
{
    if (!record->transactions.empty())
        return;
    pane.fileOperationsUndoManager->removeAllActions(record.get());
    MoveUndoList::remove(pane.fileUndoRecords, record.get());
}

void beginUndoRun(BrowserWindowController& pane)
{
    // Items put back appear as they come back, and items taken away leave as they go.
    pane.setBusyFollowingDisk();
}

void endUndoRun(BrowserWindowController& pane)
{
    PaneOperationProgress::end(pane);
    pane.setBusy(false);
    pane.updateStatus();
}

} // namespace

void BrowserWindowController::registerFileUndoActions()
{
    setActionHandler(QStringLiteral("performUndo"), [this](QObject*) { performUndo(); });
    setActionHandler(QStringLiteral("performRedo"), [this](QObject*) { performRedo(); });
}

void BrowserWindowController::performUndo()
{
    if (busy || !fileOperationsUndoManager->canUndo()) {
        Beep::beep();
        return;
    }
    fileOperationsUndoManager->undo();
}

void BrowserWindowController::performRedo()
{
    if (busy || !fileOperationsUndoManager->canRedo()) {
        Beep::beep();
        return;
    }
    fileOperationsUndoManager->redo();
}

void BrowserWindowController::registerMoveUndo(const std::vector<FileMoves::Transfer>& transfers,
                                               const QString& actionName)
{
    UndoTransactions transactions = MoveUndoList::transactions(transfers);
    if (transactions.empty())
        return;
    registerFileUndo(std::move(transactions), actionName);
}

std::shared_ptr<MoveUndoRecord> BrowserWindowController::registerFileUndo(UndoTransactions transactions,
                                                                          const QString& actionName)
{
    auto record = std::make_shared<MoveUndoRecord>();
    record->transactions = std::move(transactions);
    MoveUndoList::append(fileUndoRecords, record);
    // The handler keeps the record itself: an action is run with its record even when the
    // list has let the record go.
    fileOperationsUndoManager->registerUndo(record.get(),
        whileAlive(this, [record, actionName](BrowserWindowController& pane) {
            MoveUndoList::remove(pane.fileUndoRecords, record.get());
            pane.undoFileTransactions(record->transactions, actionName);
        }));
    fileOperationsUndoManager->setActionName(actionName);
    return record;
}

void BrowserWindowController::undoFileTransactions(const UndoTransactions& transactions, const QString& actionName)
{
    if (busy || transactions.empty())
        return;
    const std::shared_ptr<MoveUndoRecord> opposite = registerFileUndo({}, actionName);
    beginUndoRun(*this);
    runUndoSteps(*this, transactions, false, [this, opposite, actionName](FileUndo::Outcome outcome) {
        OperationLog::shared().record(QStringLiteral("undo"), int(outcome.inverse.size()), int(outcome.changed.size()),
                                      int(outcome.failures.size()), 0);
        endUndoRun(*this);
        opposite->transactions = std::move(outcome.inverse);
        reloadLocation();
        showUndoFailures(*this, outcome.failures);
        if (outcome.changed.empty()) {
            withdrawEmptyUndoRecord(*this, opposite);
            return;
        }
        resolveChangedUndo(outcome.changed, opposite, actionName,
                           whileAlive(this, [opposite](BrowserWindowController& pane) { withdrawEmptyUndoRecord(pane, opposite); }));
    });
}

void BrowserWindowController::resolveChangedUndo(const UndoTransactions& changed, const std::shared_ptr<MoveUndoRecord>& inverse,
                                                 const QString& actionName, std::function<void()> finished)
{
    const Alert question = FileUndoAlerts::changedItems(FileUndoAlerts::changedNames(changed), actionName);
    confirmInSheet(question, [this, changed, inverse, finished](bool undoAnyway) {
        // Another operation may have started while the question showed: two runs at once
        // would each end the other's busy state, so the items are left as they are.
        if (undoAnyway && busy)
            Beep::beep();
        if (!undoAnyway || busy) {
            finished();
            return;
        }
        beginUndoRun(*this);
        runUndoSteps(*this, changed, true, [this, inverse, finished](FileUndo::Outcome outcome) {
            endUndoRun(*this);
            for (FileUndo::Transaction& transaction : outcome.inverse)
                inverse->transactions.push_back(std::move(transaction));
            reloadLocation();
            showUndoFailures(*this, outcome.failures);
            finished();
        });
    });
}

void BrowserWindowController::confirmInSheet(const Alert& alert, std::function<void(bool)> answered)
{
    SheetPresenter::shared().begin(window(), alert,
        whileAlive(this, [answered = std::move(answered)](BrowserWindowController&, const AlertResponse& response) {
            answered(response.code == alertFirstButtonReturn);
        }));
}

} // namespace qs
