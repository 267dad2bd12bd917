// The answer to the question Empty Trash asks when the Trash cannot be listed: show the Trash
// with the desktop's file manager, or the settings that would let us list it.
#include "app/BrowserWindowController.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Workspace.h"

namespace qs {

void BrowserWindowController::fullDiskAccessAnswered(int responseCode)
{
    const auto opened = [](const std::optional<WorkspaceOpenFailure>&) { };
    if (responseCode == alertFirstButtonReturn)
        Workspace::shared().open(trashURL(), this, opened);
    else if (responseCode == alertFirstButtonReturn + 1)
        Workspace::shared().open(FileURL::fromPath(FullDiskAccess::settingsURL().toLocalFile(), true),
                                 this, opened);
}

} // namespace qs
