// Where the user's Trash is.
#include "app/BrowserWindowController.h"

#include "platform/files/Trash.h"

namespace qs {

FileURL BrowserWindowController::trashURL()
{
    // Asked of the trash service each time rather than kept: it is a path computation, and
    // a process whose trash service is replaced (tests do that) follows the new one.
    return Trash::current().locations().homeTrash.appendingPathComponent(std::string("files"), true);
}

} // namespace qs
