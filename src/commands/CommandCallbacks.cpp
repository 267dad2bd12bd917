/*
 * Turns a question sheet's answer into an action: the first button opens the folder at
 * settingsURL, any other response does nothing.
 */
#include "commands/CommandCallbacks.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Workspace.h"

namespace qs::CommandCallbacks {

void fullDiskAccessAnswered(int response, QObject* context)
{
    if (response == alertFirstButtonReturn)
        Workspace::shared().open(FileURL::fromPath(FullDiskAccess::settingsURL().toLocalFile(), true), context, {});
}

} // namespace qs::CommandCallbacks
