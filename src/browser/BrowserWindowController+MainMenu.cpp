// The application's menu bar, built from the rows of browser/MainMenuTable.h: each item sends
// its action through the action router, to the application delegate or down the key
// window's chain, and is enabled by that receiver's validation each time its menu opens and
// before its key fires. The pane's four small menu actions live here too.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/BrowserWindowController.h"
#include "browser/MainMenuTable.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/WindowServer.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/WeakCallback.h"

#include <QAction>
#include <QMenu>

namespace qs {

namespace {

void addRows(QMenu* menu, const std::vector<MainMenuTable::Row>& rows, AppDelegate& app, ActionRouter* router)
{
    using Kind = MainMenuTable::Row::Kind;
    for (const MainMenuTable::Row& row : rows) {
        switch (row.kind) {
        case Kind::separator:
            menu->addSeparator();
            break;
        case Kind::submenu: {
            QMenu* sub = menu->addMenu(row.title);
            if (row.title == QStringLiteral("New File")) {
                sub->setObjectName(MainMenuTable::newFileMenuName);
                BrowserWindowController::makeNewFileSubmenu(sub, nullptr);
            }
            addRows(sub, row.rows, app, router);
            if (router)
                router->watchMenu(sub);
            break;
        }
        case Kind::item: {
            // A menu reads "&" as the mark of a mnemonic; the titles mean the character.
            QAction* item = menu->addAction(QString(row.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
            item->setShortcuts(row.keys);
            if (row.keysInEveryWindow)
                item->setShortcutContext(Qt::ApplicationShortcut);
            if (row.tag >= 0)
                item->setData(row.tag);
            if (row.action == QStringLiteral("toggleAutomaticUpdateChecks:"))
                item->setCheckable(true);
            if (router)
                router->bind(item, row.action, row.target == MainMenuTable::Target::delegate ? &app : nullptr);
            break;
        }
        }
    }
}

} // namespace

std::vector<std::unique_ptr<QMenu>> BrowserWindowController::makeMainMenu(AppDelegate& app)
{
    ActionRouter* router = ActionRouter::shared();
    std::vector<std::unique_ptr<QMenu>> bar;
    for (const MainMenuTable::Menu& table : MainMenuTable::menus()) {
        auto menu = std::make_unique<QMenu>(table.title);
        addRows(menu.get(), table.rows, app, router);
        if (router)
            router->watchMenu(menu.get());
        if (table.isWindowsMenu)
            if (WindowServer* server = WindowServer::shared())
                server->setWindowsMenu(menu.get());
        bar.push_back(std::move(menu));
    }
    // Set once here; validation keeps it current each time the menu opens, since the
    // Settings window changes the same setting.
    for (const auto& menu : bar)
        for (QAction* item : menu->actions())
            if (router && ActionRouter::actionOf(item) == QStringLiteral("toggleAutomaticUpdateChecks:"))
                router->validate(item);
    return bar;
}

void BrowserWindowController::registerShellActions()
{
    setActionHandler(QStringLiteral("openHelp"), [this](QObject*) { openHelp(); });
    setActionHandler(QStringLiteral("openInNewTab:"),
        [this](QObject* sender) { openInNewTab(qobject_cast<QAction*>(sender)); });
    setActionHandler(QStringLiteral("openInNewWindow:"),
        [this](QObject* sender) { openInNewWindow(qobject_cast<QAction*>(sender)); });
    setActionHandler(QStringLiteral("newWindowForTab:"), [this](QObject*) { newWindowForTab(); });
    setActionHandler(QStringLiteral("toggleSidebar"), [this](QObject*) { toggleSidebar(); });
    setActionHandler(QStringLiteral("togglePreviewPane"), [this](QObject*) { togglePreviewPane(); });
    // The same toggles as the Panels control's terminal and dock segments.
    setActionHandler(QStringLiteral("toggleTerminal"), [this](QObject*) { toggleTerminalPane(directory); });
    setActionHandler(QStringLiteral("toggleRightDock"), [this](QObject*) { toggleRightDock(); });
}

void BrowserWindowController::openHelp()
{
    openHelpPage(*this, window());
}

void BrowserWindowController::openHelpPage(QObject& context, Window* sheetWindow)
{
    const QString address = AppIdentity::helpAddress;
    Workspace::shared().openWebAddress(address, &context,
        [address, sheetWindow = QPointer<Window>(sheetWindow)](const std::optional<WorkspaceOpenFailure>& failure) {
            if (!failure)
                return;
            // The page stays reachable by hand: the alert shows its address.
            Alert alert;
            alert.style = AlertStyle::warning;
            alert.messageText = QStringLiteral("The help page could not be opened.");
            alert.informativeText = QStringLiteral("Open %1 in your web browser.").arg(address);
            SheetPresenter::shared().begin(sheetWindow, alert, {});
        });
}

namespace {

std::optional<FileURL> representedFolder(const QAction* item)
{
    // The represented object: a FileURL held by the item's data (QVariant::fromValue).
    if (!item || item->data().metaType() != QMetaType::fromType<FileURL>())
        return std::nullopt;
    return item->data().value<FileURL>();
}

} // namespace

void BrowserWindowController::openInNewTab(const QAction* item)
{
    if (const std::optional<FileURL> folder = representedFolder(item))
        app.openBrowser(*folder, AppDelegate::Placement::tab, this);
}

void BrowserWindowController::openInNewWindow(const QAction* item)
{
    if (const std::optional<FileURL> folder = representedFolder(item))
        app.openBrowser(*folder, AppDelegate::Placement::window, this);
}

void BrowserWindowController::newWindowForTab()
{
    app.openBrowser(std::nullopt, AppDelegate::Placement::tab, this);
}

} // namespace qs
