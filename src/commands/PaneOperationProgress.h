#pragma once

#include "commands/OperationProgressRelay.h"
#include "operations/Cancellation.h"

#include <functional>
#include <utility>

namespace qs {

class BrowserWindowController;

// The progress line and the Stop button of the pane's running file operation: copies and
// moves (the transfer runner), Move to Trash and the runs of Undo and Redo show the same ones.
// All on the main thread.
namespace PaneOperationProgress {

// A new operation: a new operationID, its progress cleared; answers the relay its reports go
// through (reports of an earlier operation are dropped from now on).
OperationProgressRelay start(BrowserWindowController& pane);

// start, with a Stop button that raises the answered stop test; answers the item report and
// the stop test to hand to the engine.
std::pair<std::function<void(int, int)>, IsCancelled> startStoppable(BrowserWindowController& pane);

// The operation ended: its progress, its id and its Stop button go.
void end(BrowserWindowController& pane);

} // namespace PaneOperationProgress
} // namespace qs
