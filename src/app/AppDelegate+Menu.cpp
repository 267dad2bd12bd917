// The application menu's own actions that end the responder chain at the delegate: About,
// Hide and Show All, Bring All to Front, and Help while no browser window is key.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "platform/appkit/WindowServer.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>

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
    // A panel of its own beside the windows, which stay usable while it shows (their close
    // button, the Quit key). Asked again, the panel showing comes to the front.
    if (!m_aboutPanel) {
        auto* panel = new QMessageBox(QMessageBox::Information, AppIdentity::displayName, AppIdentity::displayName,
            QMessageBox::Ok);
        panel->setTextFormat(Qt::PlainText);
        panel->setInformativeText(QStringLiteral("Version %1").arg(AppIdentity::version()));
        panel->setWindowModality(Qt::NonModal);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        m_aboutPanel = panel;
    }
    m_aboutPanel->show();
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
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
