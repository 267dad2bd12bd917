// The browsing actions a menu item or control sends to the pane.
#include "app/BrowserWindowController.h"

#include <QAction>

namespace qs {

namespace {

// The tag of the menu item that sent an action (its data), -1 without one.
int tagOf(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    bool ok = false;
    // toInt clears ok when the data is missing or not a number; without a QAction ok is still
    // false. Both end as -1.
    const int tag = item ? item->data().toInt(&ok) : -1;
    return ok ? tag : -1;
}

} // namespace

void BrowserWindowController::registerBrowsingActions()
{
    // These actions need nothing from their sender and share one wrapper; an action that reads the
    // tag gets its own handler further down.
    const std::pair<const char*, void (BrowserWindowController::*)()> plain[] = {
        {"openSelectedItem", &BrowserWindowController::openSelectedItem},
        {"refresh", &BrowserWindowController::refresh},
        {"goBack", &BrowserWindowController::goBack},
        {"goForward", &BrowserWindowController::goForward},
        {"goUp", &BrowserWindowController::goUp},
        {"showEnclosingFolder", &BrowserWindowController::showEnclosingFolder},
        {"showPackageContents", &BrowserWindowController::showPackageContents},
        {"toggleShowHiddenFiles", &BrowserWindowController::toggleShowHiddenFiles},
        {"tableDoubleClicked", &BrowserWindowController::tableDoubleClicked},
    };
    // The member pointer is copied into the handler, because the table is local and gone once this
    // function returns.
    for (const auto& [action, member] : plain)
        setActionHandler(QString::fromLatin1(action), [this, member = member](QObject*) { (this->*member)(); });
    // A tag that stands for no view mode leaves the current view alone.
    setActionHandler(QStringLiteral("viewModeMenuSelected:"), [this](QObject* sender) {
        if (const std::optional<ViewMode> mode = viewModeFromRawValue(tagOf(sender)))
            switchViewMode(*mode, true);
    });
    // The tag is passed on as it is, so setIconSize also receives the -1 of a sender without one.
    setActionHandler(QStringLiteral("setIconSize:"), [this](QObject* sender) { setIconSize(tagOf(sender)); });
}

} // namespace qs
