// The pane's side of the update checker.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/BrowserWindowController.h"
#include "platform/appkit/SheetPresenter.h"

#include <QCoreApplication>

namespace qs {

void BrowserWindowController::refreshUpdateButton()
{
    // Only an idle checker exists yet, and idle has nothing to show: no Update item.
}

void BrowserWindowController::showUpToDate()
{
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("You’re up to date");
    alert.informativeText = QStringLiteral("%1 %2 is the newest version available.")
                                .arg(AppIdentity::displayName, QCoreApplication::applicationVersion());
    SheetPresenter::shared().begin(window(), alert, {});
}

} // namespace qs
