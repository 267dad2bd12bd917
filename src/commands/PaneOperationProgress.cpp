/*
 * Keeps a pane's progress fields in step with its current file operation. start gives the pane a
 * fresh id and wires a relay whose sink writes to those fields, startStoppable adds a stop flag,
 * and end clears everything. Each function finishes its changes with updateStatus.
 */
#include "commands/PaneOperationProgress.h"

#include "app/BrowserWindowController.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/WeakCallback.h"

#include <QUuid>

namespace qs::PaneOperationProgress {

OperationProgressRelay start(BrowserWindowController& pane)
{
    pane.operationProgress.reset();
    pane.operationBytes.reset();
    const QUuid id = QUuid::createUuid();
    pane.operationID = id;
    pane.updateStatus();

    OperationProgressRelay::Sink sink;
    sink.currentOperationID = whileAlive(&pane, [](BrowserWindowController& shown) { return shown.operationID; });
    sink.onItems = whileAlive(&pane, [](BrowserWindowController& shown, const OperationProgressRelay::Items& items) {
        // Tested before the field is overwritten below: reports of 0, 3 and 5 completed items call
        // operationMovedFirstItems at 3 only.
        const bool firstDone = items.completed > 0 && (!shown.operationProgress || shown.operationProgress->first == 0);
        shown.operationProgress = std::make_pair(items.completed, items.total);
        shown.operationBytes.reset();
        shown.updateStatus();
        if (firstDone)
            shown.operationMovedFirstItems();
    });
    sink.onBytes = whileAlive(&pane, [](BrowserWindowController& shown, const OperationProgressRelay::Bytes& bytes) {
        shown.operationBytes = std::make_pair(bytes.name, bytes.bytes);
        shown.updateStatus();
    });
    return OperationProgressRelay(id, std::move(sink));
}

std::pair<std::function<void(int, int)>, IsCancelled> startStoppable(BrowserWindowController& pane)
{
    const OperationProgressRelay relay = start(pane);
    const CancellationToken stopFlag;
    pane.cancelCurrentOperation = [stopFlag] { stopFlag.cancel(); };
    // start refreshed the status before the stop action was set, so it is refreshed again.
    pane.updateStatus();
    return {relay.itemProgress(), [stopFlag] { return stopFlag.isCancelled(); }};
}

void end(BrowserWindowController& pane)
{
    pane.operationProgress.reset();
    pane.operationBytes.reset();
    // Without an id, the relay finds no match and drops reports still on their way.
    pane.operationID.reset();
    pane.cancelCurrentOperation = nullptr;
    pane.updateStatus();
}

} // namespace qs::PaneOperationProgress
