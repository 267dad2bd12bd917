// The application menu's update items, and whether its items that wait for later parts of
// the program can run.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "platform/foundation/Defaults.h"
#include "update/AppUpdateChecker.h"

#include <QAction>

namespace qs {

namespace {
const Selector checkForUpdatesAction = QStringLiteral("checkForUpdates");
const Selector toggleAutomaticChecksAction = QStringLiteral("toggleAutomaticUpdateChecks:");
} // namespace

void AppDelegate::registerUpdateActions()
{
    setActionHandler(checkForUpdatesAction, [this](QObject*) { checkForUpdates(); });
    setActionHandler(toggleAutomaticChecksAction,
        [this](QObject* sender) { toggleAutomaticUpdateChecks(qobject_cast<QAction*>(sender)); });
}

void AppDelegate::checkForUpdates()
{
    // A copy built without a download host has nothing to ask: the user who asked is told why.
    if (!updates->settings().hasSource()) {
        if (BrowserWindowController* pane = keyController())
            pane->showNoUpdateSource();
        return;
    }
    // The checker ignores a request while one of its checks runs; a failure shows in the
    // update button.
    updates->refreshIfStale(true);
}

void AppDelegate::toggleAutomaticUpdateChecks(QAction* item)
{
    updates->defaults().set(AppUpdateChecker::checksKey, !updates->checksAutomatically());
    if (item) {
        item->setCheckable(true);
        item->setChecked(updates->checksAutomatically());
    }
}

bool AppDelegate::validate(const Selector& action, QAction* item)
{
    if (action == checkForUpdatesAction)
        return updates->canCheck();
    if (action == QStringLiteral("exportDiagnostics"))
        return bool(diagnosticReportBuilder);
    // A copy without an update source never checks: the row shows that, off and disabled,
    // whatever the stored setting says.
    if (action == toggleAutomaticChecksAction) {
        const bool hasSource = updates->settings().hasSource();
        if (item) {
            item->setCheckable(true);
            item->setChecked(hasSource && updates->checksAutomatically());
        }
        if (!hasSource)
            return false;
    }
    return Responder::validate(action, item);
}

} // namespace qs
