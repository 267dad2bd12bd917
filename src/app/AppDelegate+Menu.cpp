// The application menu's own actions that end the responder chain at the delegate: About,
// Hide and Show All, Bring All to Front, and Help while no browser window is key.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/AlertIcon.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace qs {

namespace {

// What a window manager's title bar keeps beside the title: the window's icon and its
// minimise, maximise and close buttons, about 32 points each, with their margins. The message
// box leaves 50 points, so a desktop cut the short box's title down to its first letters.
constexpr int titleBarControlsWidth = 160;

// Widens the box so that its title shows whole in its title bar: a spacer across the
// box's grid, which the box measures with its contents.
void makeRoomForTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    const int wanted = titleFont.horizontalAdvance(box.windowTitle()) + titleBarControlsWidth;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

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
        panel->setIconPixmap(AlertIcon::pixmap(AlertStyle::informational, panel->devicePixelRatioF()));
        makeRoomForTitle(*panel);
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
    if (KeyMonitor* keys = KeyMonitor::shared(); keys && !m_quitKeyMonitor)
        m_quitKeyMonitor = keys->addLocalKeyDownMonitor([this](const QKeyEvent& event) { return quitKeyInModalDialog(event); });
}

// The menus' keys are held back in a window that a sheet or an alert blocks, the application's
// own rows among them, and the dialog's own window has no menu: with one window, the Quit key
// would do nothing while an alert shows. Typed into a modal dialog, it asks to quit as the menu
// row does; a quit question while work runs waits behind the dialog.
bool AppDelegate::quitKeyInModalDialog(const QKeyEvent& event)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal != QApplication::activeWindow())
        return false;
    const QKeySequence typed(event.keyCombination());
    for (const auto& menu : mainMenu)
        for (QAction* item : menu->actions())
            if (ActionRouter::actionOf(item) == QStringLiteral("terminate:") && item->shortcuts().contains(typed)) {
                QTimer::singleShot(0, this, [] {
                    if (Application* application = Application::shared())
                        application->terminate();
                });
                return true;
            }
    return false;
}

} // namespace qs
