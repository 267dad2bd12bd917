// The answer to the question Empty Trash asks when the Trash cannot be listed: show the Trash
// with the desktop's file manager, or the settings that would let us list it.
#include "app/BrowserWindowController.h"

#include "commands/CommandCallbacks.h"

namespace qs {

void BrowserWindowController::fullDiskAccessAnswered(int responseCode)
{
    CommandCallbacks::fullDiskAccessAnswered(responseCode, trashURL(), this);
}

} // namespace qs
