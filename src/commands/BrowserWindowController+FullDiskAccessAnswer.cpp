// The sheet shown wherever the Trash turns out not to be listable (Empty Trash, Move to Trash,
// the sidebar's Trash row), and its answer: show the folder that holds it, where its owner and
// permissions can be checked.
#include "app/BrowserWindowController.h"

#include "commands/CommandCallbacks.h"
#include "commands/TrashCommandTexts.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/WeakCallback.h"

namespace qs {

void BrowserWindowController::showCannotSeeTrash()
{
    SheetPresenter::shared().begin(window(), TrashCommandTexts::cannotSeeTrash(),
        whileAlive(this, [](BrowserWindowController& shown, const AlertResponse& response) {
            shown.fullDiskAccessAnswered(response.code);
        }));
}

void BrowserWindowController::fullDiskAccessAnswered(int responseCode)
{
    CommandCallbacks::fullDiskAccessAnswered(responseCode, this);
}

} // namespace qs
