// Get Info: the info window of the sidebar's folder row while the sidebar has the focus, else
// of the selected items. Also registers the actions of this command, Connect to Server and
// Find Previous Versions.
#include "app/BrowserWindowController.h"

#include "info/InfoWindowController.h"
#include "platform/appkit/Beep.h"

namespace qs {

void BrowserWindowController::getInfo()
{
    Window* shown = window();
    QWidget* beside = shown ? shown->contentView()->window() : nullptr;
    // A saved search, Recents or the Trash row has no item of its own to describe: the file
    // selection is meant then.
    if (shown && shown->firstResponder() == sidebarOutline)
        if (const std::optional<SidebarItem> folder = sidebarInfoNode()) {
            InfoWindowController::show({FileURL::fromPath(folder->url.path(), true)}, beside);
            return;
        }
    const std::vector<FileURL> urls = selectedURLs();
    if (urls.empty()) {
        Beep::beep();
        return;
    }
    InfoWindowController::show(urls, beside);
}

void BrowserWindowController::registerServerHistoryAndInfoActions()
{
    const std::pair<const char*, void (BrowserWindowController::*)()> plain[] = {
        {"showConnectToServer", &BrowserWindowController::showConnectToServer},
        {"showReplacementRecovery", &BrowserWindowController::showReplacementRecovery},
        {"getInfo", &BrowserWindowController::getInfo},
    };
    for (const auto& [action, member] : plain)
        setActionHandler(QString::fromLatin1(action), [this, member = member](QObject*) { (this->*member)(); });
}

} // namespace qs
