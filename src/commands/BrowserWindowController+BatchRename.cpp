// Renaming several selected items by one rule. The states of one batch:
//
//   sheet → (Rename) undo registered first → busy: the engine applies the plan in the
//         background, all or nothing → idle: log entry, the undo withdrawn when nothing was
//         renamed, the location entered again, failures shown
//
// Undoing applies the stored inverse plan as a batch of its own, which registers the inverse
// of the inverse while the undo manager undoes: that becomes the redo. A batch cannot be
// cancelled; every hop back to the main thread holds the pane weakly.
#include "app/BrowserWindowController.h"

#include "commands/BatchRenameRecord.h"
#include "commands/BatchRenameSheet.h"
#include "operations/OperationError.h"
#include "operations/OperationLog.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/WeakCallback.h"

namespace qs {

namespace {

QString batchRenameActionName(const BatchRename::Plan& plan)
{
    return QStringLiteral("Rename %1 Items").arg(plan.changingRows().size());
}

void showBatchRenameFailures(BrowserWindowController& pane, const BatchRename::Outcome& outcome)
{
    if (outcome.failures.isEmpty())
        return;
    Alert alert;
    alert.messageText = outcome.rolledBack || outcome.renamed.empty() ? QStringLiteral("Nothing was renamed")
                                                                      : QStringLiteral("Some items were not renamed");
    alert.informativeText = outcome.failures.join(QStringLiteral("\n\n"));
    SheetPresenter::shared().begin(pane.window(), std::move(alert), nullptr);
}

void removeBatchRenameRecord(BrowserWindowController& pane, const BatchRenameRecord* record)
{
    std::erase_if(pane.batchRenameRecords, [record](const auto& held) { return held.get() == record; });
}

} // namespace

void BrowserWindowController::showBatchRename()
{
    if (busy) {
        Beep::beep();
        return;
    }
    if (!requireFolder()) {
        Beep::beep();
        return;
    }
    std::vector<FileURL> selection = selectedURLs();
    if (selection.size() < 2) {
        Beep::beep();
        return;
    }
    if (batchRenameSheet)
        batchRenameSheet->deleteLater();
    QWidget* sheetParent = window() && window()->isVisible() ? window()->tabGroup() : nullptr;
    batchRenameSheet = new BatchRenameSheet(std::move(selection), sheetParent);
    batchRenameSheet->setParent(this);
    batchRenameSheet->onApply = whileAlive(this, [](BrowserWindowController& pane, const BatchRename::Plan& plan) {
        if (pane.batchRenameSheet)
            pane.batchRenameSheet->deleteLater();
        pane.batchRenameSheet = nullptr;
        pane.performBatchRename(plan, batchRenameActionName(plan));
    });
    batchRenameSheet->begin();
}

void BrowserWindowController::performBatchRename(const BatchRename::Plan& plan, const QString& actionName)
{
    if (busy)
        return;
    auto record = std::make_shared<BatchRenameRecord>(BatchRenameRecord {BatchRename::inversePlan(plan)});
    batchRenameRecords.push_back(record);
    // The handler keeps the record: it runs with it even after the list let it go.
    fileOperationsUndoManager->registerUndo(record.get(),
        whileAlive(this, [record, actionName](BrowserWindowController& pane) {
            removeBatchRenameRecord(pane, record.get());
            pane.performBatchRename(record->plan, actionName);
        }));
    fileOperationsUndoManager->setActionName(actionName);
    setBusy(true);
    updateStatus();
    auto finish = [this, record](BatchRename::Outcome outcome) {
        OperationLog::shared().record(QStringLiteral("batchRename"), int(outcome.renamed.size()), 0,
                                      int(outcome.failures.size()), 0);
        setBusy(false);
        updateStatus();
        if (outcome.renamed.empty()) {
            fileOperationsUndoManager->removeAllActions(record.get());
            removeBatchRenameRecord(*this, record.get());
        }
        reloadLocation();
        showBatchRenameFailures(*this, outcome);
    };
    // The engine reports its own failures in the outcome; anything else still ends the batch.
    auto failed = [finish](std::exception_ptr failure) {
        BatchRename::Outcome outcome;
        outcome.failures.append(OperationErrors::localizedDescription(failure));
        finish(std::move(outcome));
    };
    Tasks::shared().run(
        this, [plan](const CancellationToken&) { return BatchRename::apply(plan); }, finish, failed);
}

} // namespace qs
