// The application menu's own actions that end the responder chain at the delegate: About,
// Hide and Show All, Bring All to Front, and Help while no browser window is key.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/WindowServer.h"

#include <QCoreApplication>
#include <QMenu>

namespace qs {

void AppDelegate::registerMenuActions()
{
    setActionHandler(QStringLiteral("orderFrontStandardAboutPanel:"), [this](QObject*) { showAbout(); });
    // Linux has no hiding of a whole application: its frames are minimised and restored.
    setActionHandler(QStringLiteral("hide:"), [](QObject*) {
        if (WindowServer* server = WindowServer::shared())
            server->hideAll();
    });
    setActionHandler(QStringLiteral("unhideAllApplications:"), [](QObject*) {
        if (WindowServer* server = WindowServer::shared())
            server->unhideAll();
    });
    setActionHandler(QStringLiteral("arrangeInFront:"), [](QObject*) {
        if (WindowServer* server = WindowServer::shared())
            server->arrangeInFront();
    });
    setActionHandler(QStringLiteral("openHelp"),
        [this](QObject*) { BrowserWindowController::openHelpPage(*this, nullptr); });
}

void AppDelegate::showAbout()
{
    // An application-modal alert that answers later: the event loop runs on meanwhile.
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = AppIdentity::displayName;
    alert.informativeText = QStringLiteral("Version %1").arg(AppIdentity::version());
    SheetPresenter::shared().beginModal(std::move(alert), {});
}

void AppDelegate::installMainMenu(WindowServer& server)
{
    mainMenu = BrowserWindowController::makeMainMenu(*this);
    QList<QMenu*> menus;
    for (const auto& menu : mainMenu)
        menus.append(menu.get());
    server.setMainMenu(menus);
}

} // namespace qs
