#include "commands/CommandCallbacks.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Workspace.h"

namespace qs::CommandCallbacks {

void fullDiskAccessAnswered(int response, const FileURL& trashURL, QObject* context)
{
    switch (response - alertFirstButtonReturn) {
    case 0:
        Workspace::shared().open(trashURL, context, {});
        break;
    case 1:
        Workspace::shared().openURL(FullDiskAccess::settingsURL(), context, {});
        break;
    default:
        break;
    }
}

} // namespace qs::CommandCallbacks
