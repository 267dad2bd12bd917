// Weak stand-ins for pane members that navigation defines: the list needs them to link before
// navigation's own definitions are in, and those replace these wherever they exist.
#include "app/BrowserWindowController.h"

namespace qs {

__attribute__((weak)) void BrowserWindowController::reloadLocation()
{
    if (const FileURL* folder = location.folderURL())
        navigate(*folder, false);
}

__attribute__((weak)) void BrowserWindowController::tableDoubleClicked() { }

} // namespace qs
