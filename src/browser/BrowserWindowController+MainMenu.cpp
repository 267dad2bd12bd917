// The menu bar as it stands until the full main menu is built: new windows and tabs, closing
// and quitting.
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
    addItem(file, QStringLiteral("Close Window"), QStringLiteral("performClose:"), QKeySequence(QStringLiteral("Ctrl+W")));
    file->addSeparator();
    addItem(file, QStringLiteral("Quit Maplecot Quillery"), QStringLiteral("terminate:"),
        QKeySequence(QStringLiteral("Ctrl+Q")));
    if (ActionRouter* router = ActionRouter::shared())
        router->watchMenu(file);
    return {file};
}

} // namespace qs
