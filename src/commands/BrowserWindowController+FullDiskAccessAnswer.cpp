// The answer to the question Empty Trash asks when the Trash cannot be listed: show the folder
// that holds it, where its owner and permissions can be checked.
#include "app/BrowserWindowController.h"

#include "commands/CommandCallbacks.h"

namespace qs {

void BrowserWindowController::fullDiskAccessAnswered(int responseCode)
{
    CommandCallbacks::fullDiskAccessAnswered(responseCode, this);
}

} // namespace qs
