// Where the user's Trash is, and whether this program may list it.
#include "app/BrowserWindowController.h"

#include "operations/FullDiskAccess.h"
#include "platform/files/Trash.h"

namespace qs {

FileURL BrowserWindowController::trashURL()
{
    // Asked of the trash service each time rather than kept: it is a path computation, and
    // a process whose trash service is replaced (tests do that) follows the new one.
    return Trash::current().locations().homeTrash.appendingPathComponent(std::string("files"), true);
}

bool BrowserWindowController::canListTrash()
{
    return FullDiskAccess::isGranted(trashURL());
}

} // namespace qs
