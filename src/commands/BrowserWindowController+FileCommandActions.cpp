// The actions of the pane's trash, new-item and rename commands, by the names menus, keys and
// context menus send.
#include "app/BrowserWindowController.h"

namespace qs {

void BrowserWindowController::registerFileCommandActions()
{
    const std::pair<const char*, void (BrowserWindowController::*)()> plain[] = {
        {"moveSelectionToTrash", &BrowserWindowController::moveSelectionToTrash},
        {"putBackSelection", &BrowserWindowController::putBackSelection},
        {"emptyTrash", &BrowserWindowController::emptyTrash},
        {"createNewFolder", &BrowserWindowController::createNewFolder},
        {"renameSelection", &BrowserWindowController::renameSelection},
    };
    for (const auto& [action, member] : plain)
        setActionHandler(QString::fromLatin1(action), [this, member = member](QObject*) { (this->*member)(); });
    // The "New File" submenu's rows carry their template's index as their data.
    setActionHandler(QStringLiteral("createNewFile:"), [this](QObject* sender) { createNewFile(sender); });
}

} // namespace qs
