// The pane's transfer runner: one copy or move of the engine in the background, with its
// progress in the status line and the Stop button; the collision question; the summary sheet.
//
// An operation's states, all on the main thread but the engine's run:
//   started   busy set, a new operationID, the progress fields cleared, "Working…" shown
//   running   the engine runs on the task pool; its reports hop to the main thread through
//             one relay and are dropped unless operationID is still this operation's;
//             cancelCurrentOperation is set, so Stop shows
//   finished  busy cleared, every operation field cleared, then the caller's onFinish
// Stop only raises the operation's own stop flag, which the engine reads before each item and
// between copy steps. The engine then returns its usual result, with the items it did not
// attempt in `remaining`, and the finish runs as after any other result. The flag is not the
// background task's token on purpose: the task service drops the result of a cancelled task
// (and never starts one cancelled while it waited), so a cancelled token would leave the pane
// busy for good.
#include "app/BrowserWindowController.h"

#include "commands/OperationProgressRelay.h"
#include "commands/OperationSummary.h"
#include "commands/PaneOperationProgress.h"
#include "operations/FileMoves+Transfer.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"

#include <QPointer>
#include <QPushButton>

namespace qs {

namespace {

// Names listed in the summary's skipped and not-attempted paragraphs before "…and N more".
constexpr int summaryNameLimit = 8;

const QString collisionApplyToAllTitle = QStringLiteral("Apply to all conflicts in this operation");

// What the engine's result would have been when its run itself failed (it never throws, so
// this is a failure outside it, such as memory running out): one failure line, so the summary
// says that something went wrong rather than nothing.
FileMoves::Result failedRun(const std::exception_ptr& failure)
{
    FileMoves::Result result;
    QString text = QStringLiteral("The operation could not run.");
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        text = error.message();
    } catch (const std::exception& error) {
        text = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    result.failures.push_back(text);
    return result;
}

FileMoves::CollisionChoice collisionChoiceOf(const AlertResponse& response)
{
    switch (response.buttonIndex()) {
    case 0:
        return FileMoves::CollisionChoice::keepBoth;
    case 1:
        return FileMoves::CollisionChoice::replace;
    case 2:
        return FileMoves::CollisionChoice::skip;
    default:
        return FileMoves::CollisionChoice::stop;
    }
}

} // namespace

void BrowserWindowController::runMoveOrCopy(TransferOperation operation,
                                            std::function<void(const FileMoves::Result&)> onFinish)
{
    setBusy(true);
    const OperationProgressRelay relay = PaneOperationProgress::start(*this);
    const CancellationToken stopFlag;

    // The finish holds the pane weakly: a pane that is gone has nothing left to clear.
    auto finish = [this, onFinish = std::move(onFinish)](const FileMoves::Result& result) {
        QPointer<BrowserWindowController> alive(this);
        setBusy(false);
        if (!alive)
            return;
        PaneOperationProgress::end(*this);
        if (onFinish)
            onFinish(result);
    };
    Tasks::shared().run(
        this,
        [operation = std::move(operation), relay, stopFlag](const CancellationToken&) {
            return operation(relay.itemProgress(), relay.byteProgress(), [stopFlag] { return stopFlag.isCancelled(); });
        },
        finish,
        [finish](std::exception_ptr failure) { finish(failedRun(failure)); });

    cancelCurrentOperation = [stopFlag] { stopFlag.cancel(); };
    updateStatus();
}

void BrowserWindowController::cancelCurrentFileOperation()
{
    if (cancelCurrentOperation)
        cancelCurrentOperation();
}

QString BrowserWindowController::collisionChoice(const FileURL& source, const FileURL& destination,
                                              std::function<void(FileMoves::CollisionChoice, bool)> answered)
{
    Alert alert;
    alert.messageText = QStringLiteral("An item named “") + source.lastPathComponentDisplay()
        + QStringLiteral("” already exists");
    alert.informativeText = QStringLiteral("Destination: ") + destination.displayString() + QStringLiteral("\n")
        + QStringLiteral("Keep both with a new name, replace the destination (its previous version goes to "
                         "Trash), skip this item, or stop. Replacing a folder replaces the whole folder; "
                         "contents are not merged.");
    alert.buttons = {QStringLiteral("Keep Both"), QStringLiteral("Replace"), QStringLiteral("Skip"),
                     QStringLiteral("Stop")};
    alert.checkBox = AlertCheckBox{collisionApplyToAllTitle, false};
    QString messageText = alert.messageText;
    SheetPresenter::shared().begin(window(), std::move(alert),
        whileAlive(this, [answered = std::move(answered)](BrowserWindowController&, const AlertResponse& response) {
            answered(collisionChoiceOf(response), response.checkBoxChecked);
        }));
    return messageText;
}

void BrowserWindowController::presentSummary(const FileMoves::Result& result, const QString& pastTense)
{
    const std::optional<OperationSummary::Report> report = OperationSummary::report(result, pastTense, summaryNameLimit);
    if (!report)
        return;
    Alert alert;
    alert.messageText = report->title;
    alert.informativeText = report->body;
    // Shown on the pane's window, and gone with it: the summary of an operation stopped to
    // close its window (Stop and Close) goes as the window closes, never floating on its own.
    Window* shownOn = window();
    if (!shownOn || isTornDown)
        return;
    SheetPresenter::shared().begin(shownOn, std::move(alert), [](const AlertResponse&) { });
}

} // namespace qs
