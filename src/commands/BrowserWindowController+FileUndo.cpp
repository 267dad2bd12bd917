// The pane's undo and redo of file operations.
#include "app/BrowserWindowController.h"

#include "operations/FileMoves+Transfer.h"

namespace qs {

void BrowserWindowController::registerMoveUndo(const std::vector<FileMoves::Transfer>& transfers,
                                               const QString& actionName)
{
    Q_UNUSED(transfers);
    Q_UNUSED(actionName);
}

} // namespace qs
