#include "app/AppDelegate.h"
#include "app/JournalPruning.h"
#include "app/RestoreNotesAlert.h"
#include "app/SessionStore.h"
#include "app/SingleInstance.h"
#include "app/StartupPlan.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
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

    const std::optional<FileURL> asked = BrowserWindowController::launchDirectory(launchArguments);
    // A path that is no folder (a file, a misspelt name) counts as no launch folder, so it
    // never replaces the saved session by one window at its parent: the plan waits for the
    // answer of the disk. The settings are read now, as the launch finishes, not when the
    // answer comes.
    Defaults& defaults = Defaults::standard();
    const LaunchSettings settings {ViewPreferencesStore::load(defaults).startup, SessionStore::load(defaults)};
    whenFolderChecked(asked, whileAlive(this, [settings](AppDelegate& app, const std::optional<FileURL>& folder) {
        app.openFirstWindows(folder, settings);
    }));
}

void AppDelegate::whenFolderChecked(
    const std::optional<FileURL>& asked, std::function<void(const std::optional<FileURL>&)> then)
{
    if (!asked) {
        then(std::nullopt);
        return;
    }
    // Whichever comes first decides: the disk's answer, or the end of the patience, after which
    // the folder is taken as given and its window reads it in the background.
    auto decided = std::make_shared<bool>(false);
    auto decide = [decided, then = std::move(then)](const std::optional<FileURL>& folder) {
        if (std::exchange(*decided, true))
            return;
        then(folder);
    };
    const FileURL folder = *asked;
    Tasks::shared().run(
        this, [folder](const CancellationToken&) { return SessionStore::isUsableFolder(folder); },
        [decide, folder](bool usable) { decide(usable ? std::optional<FileURL>(folder) : std::nullopt); },
        [decide](std::exception_ptr) { decide(std::nullopt); });
    mainQueue.after(folderCheckPatience, whileAlive(this, [decide, folder](AppDelegate&) { decide(folder); }));
}

void AppDelegate::openHandedFolder(const std::optional<FileURL>& folder)
{
    whenFolderChecked(folder, whileAlive(this, [](AppDelegate& app, const std::optional<FileURL>& checked) {
        app.openBrowser(checked, Placement::window);
    }));
}

void AppDelegate::serveLaterLaunches(SingleInstance& instance)
{
    instance.onOpen = [this](const std::optional<FileURL>& folder) { openHandedFolder(folder); };
    // A window opened in a program that quits would close with it, unasked.
    instance.isEnding = [this] { return isQuitting(); };
    // Once the quit went ahead, the launches that waited start on their own.
    if (Application* application = Application::shared())
        connect(application, &Application::willTerminate, &instance, &SingleInstance::close);
}

bool AppDelegate::isQuitting() const
{
    const Application* application = Application::shared();
    return quitPending || (application && application->isTerminating());
}

void AppDelegate::openFirstWindows(const std::optional<FileURL>& launchFolder, const LaunchSettings& settings)
{
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    StartupPlan::Decision decision = StartupPlan::decide(launchFolder, settings.startup, settings.session, home);
    switch (decision.plan.kind()) {
    case StartupPlan::Kind::folder:
        showStartingPane(BrowserWindowController::WindowStart::atFolder(*decision.plan.folderURL()));
        break;
    case StartupPlan::Kind::lastSession:
        showStartingPane(BrowserWindowController::WindowStart::lastSession());
        break;
    case StartupPlan::Kind::restore:
        restore(*decision.plan.session());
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
