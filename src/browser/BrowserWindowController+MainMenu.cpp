// The menu bar as it stands until the full main menu is built: new windows and tabs, opening
// and refreshing, the view modes and hidden files, closing and quitting.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "platform/appkit/ActionRouter.h"

#include <QKeySequence>
#include <QMenu>

namespace qs {

namespace {

QAction* addItem(QMenu* menu, const QString& title, const Selector& action, const QKeySequence& keys,
    Responder* target = nullptr)
{
    QAction* item = menu->addAction(title);
    item->setShortcut(keys);
    if (ActionRouter* router = ActionRouter::shared())
        router->bind(item, action, target);
    return item;
}

} // namespace

QList<QMenu*> BrowserWindowController::makeMainMenu(AppDelegate& app)
{
    auto* file = new QMenu(QStringLiteral("File"));
    addItem(file, QStringLiteral("New Window"), QStringLiteral("newWindow:"), QKeySequence(QStringLiteral("Ctrl+N")), &app);
    addItem(file, QStringLiteral("New Tab"), QStringLiteral("newTab:"), QKeySequence(QStringLiteral("Ctrl+T")), &app);
    file->addSeparator();
    addItem(file, QStringLiteral("Open"), QStringLiteral("openSelectedItem"), QKeySequence(QStringLiteral("Ctrl+O")));
    addItem(file, QStringLiteral("Refresh"), QStringLiteral("refresh"), QKeySequence(QStringLiteral("Ctrl+R")));
    file->addSeparator();
    addItem(file, QStringLiteral("Close Window"), QStringLiteral("performClose:"), QKeySequence(QStringLiteral("Ctrl+W")));
    file->addSeparator();
    addItem(file, QStringLiteral("Quit Maplecot Quillery"), QStringLiteral("terminate:"),
        QKeySequence(QStringLiteral("Ctrl+Q")));

    auto* view = new QMenu(QStringLiteral("View"));
    const QString modes[] = {QStringLiteral("as Icons"), QStringLiteral("as List"), QStringLiteral("as Columns"),
        QStringLiteral("as Gallery")};
    for (int tag = 0; tag < 4; ++tag)
        addItem(view, modes[tag], QStringLiteral("viewModeMenuSelected:"),
            QKeySequence(QStringLiteral("Ctrl+%1").arg(tag + 1)))->setData(tag);
    QMenu* iconSize = view->addMenu(QStringLiteral("Icon Size"));
    const QString sizes[] = {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
    for (int tag = 0; tag < 3; ++tag)
        addItem(iconSize, sizes[tag], QStringLiteral("setIconSize:"), QKeySequence())->setData(tag);
    view->addSeparator();
    addItem(view, QStringLiteral("Show Hidden Files"), QStringLiteral("toggleShowHiddenFiles"),
        QKeySequence(QStringLiteral("Ctrl+Shift+.")));

    if (ActionRouter* router = ActionRouter::shared()) {
        router->watchMenu(file);
        router->watchMenu(view);
        router->watchMenu(iconSize);
    }
    return {file, view};
}

} // namespace qs
