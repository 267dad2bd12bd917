// The check every command that creates, pastes or moves items into the shown folder makes
// first: a search, a saved search or Recents is no folder, and a sheet says so.
#include "app/BrowserWindowController.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/SheetPresenter.h"

namespace qs {

bool BrowserWindowController::requireFolder()
{
    const QString openInSidebar = QStringLiteral("Open a folder in the sidebar to create, paste or move items.");
    Alert alert;
    switch (location.kind()) {
    case Location::Kind::folder:
        return true;
    case Location::Kind::saved:
        alert.messageText = location.savedSearch()->title() + QStringLiteral(" isn't a folder");
        alert.informativeText = openInSidebar;
        break;
    case Location::Kind::search:
        alert.messageText = QStringLiteral("Search results aren't a folder");
        alert.informativeText = QStringLiteral("Open a folder to create, paste or move items.");
        break;
    case Location::Kind::recents:
        alert.messageText = QStringLiteral("Recents isn't a folder");
        alert.informativeText = openInSidebar;
        break;
    }
    SheetPresenter::shared().begin(window(), std::move(alert), nullptr);
    return false;
}

} // namespace qs
