#include "app/AppDelegate.h"
#include "app/JournalPruning.h"
#include "app/RestoreNotesAlert.h"
#include "app/SessionStore.h"
#include "app/StartupPlan.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WeakCallback.h"
#include "settings/ViewPreferencesStore.h"
#include "update/AppUpdateChecker.h"

#include <QCoreApplication>
#include <QDir>

namespace qs {

void AppDelegate::applicationDidFinishLaunching()
{
    WindowServer* server = WindowServer::shared();
    if (server) {
        server->setAllowsAutomaticWindowTabbing(true);
        installMainMenu(*server);
    }
    saveScheduler.observe(NotificationCenter::defaultCenter());
    readUserDirs();

    const std::optional<FileURL> launchFolder = launchArguments
        ? BrowserWindowController::launchDirectory(*launchArguments)
        : BrowserWindowController::launchDirectory();
    Defaults& defaults = Defaults::standard();
    const ViewPreferences::Startup startup = ViewPreferencesStore::load(defaults).startup;
    const std::optional<SessionSnapshot> session = SessionStore::load(defaults);
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);

    StartupPlan::Decision decision = StartupPlan::decide(launchFolder, startup, session, home);
    switch (decision.plan.kind()) {
    case StartupPlan::Kind::folder:
        showStartingPane(BrowserWindowController::WindowStart::atFolder(*decision.plan.folderURL()));
        break;
    case StartupPlan::Kind::lastSession:
        showStartingPane(BrowserWindowController::WindowStart::lastSession());
        break;
    case StartupPlan::Kind::restore:
        decision.notes << restore(*decision.plan.session());
        break;
    }

    JournalPruning::startInBackground();
    showRestoreNotes(decision.notes);
    connectUpdateChecker();
    updates->applyCachedManifest();
    updates->refreshIfStale(false);
}

void AppDelegate::showStartingPane(const BrowserWindowController::WindowStart& start)
{
    BrowserWindowController& pane = makePane();
    pane.showWindow(start);
    pane.browserWindow()->makeKeyAndOrderFront();
}

void AppDelegate::showRestoreNotes(const QStringList& notes)
{
    if (notes.isEmpty())
        return;
    BrowserWindowController* pane = keyController();
    if (!pane)
        return; // no window to host the sheet: the notes are dropped
    SheetPresenter::shared().begin(pane->browserWindow(), restoreNotesAlert(notes), {});
}

void AppDelegate::connectUpdateChecker()
{
    updates->onChange = whileAlive(this, [](AppDelegate& app) {
        for (const auto& pane : app.controllers)
            pane->refreshUpdateButton();
    });
    updates->onUpToDate = whileAlive(this, [](AppDelegate& app) {
        if (BrowserWindowController* pane = app.keyController())
            pane->showUpToDate();
    });
}

} // namespace qs
