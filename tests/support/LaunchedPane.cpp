/*
 * Launches the application at one folder with fakes for sheets, beeps and the workspace. The
 * constructor clears settings, installs the fakes, launches and settles, so the pane is ready once
 * it returns; show() moves the pane on and settles again.
 */
#include "support/LaunchedPane.h"

#include "app/SessionStore.h"
#include "platform/foundation/Tasks.h"
#include "settings/FolderViewSettings.h"
#include "platform/files/InotifyService.h"
#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>

namespace qs::test {

LaunchedPane::LaunchedPane(const std::string& folder, UpdateSettings updates)
{
    // Every launch starts from the default settings, whatever an earlier test stored.
    for (const QString& key : {SessionStore::defaultsKey, QStringLiteral("QuillstackShowHiddenFiles"),
             QStringLiteral("QuillstackViewPreferencesV1"), QStringLiteral("QuillstackLastViewMode")})
        Defaults::standard().remove(key);
    SheetPresenter::install(&sheets);
    Beep::install(&beeps);
    Workspace::install(&workspace);
    application.observe(windows);
    application.setQuitHandler([] { });
    router.setApplicationResponder(&application);
    delegate = std::make_unique<AppDelegate>(MainQueue::main(), std::move(updates));
    delegate->launchArguments = {"quillery", "--open-at", folder};
    delegate->applicationDidFinishLaunching();
    settle();
}

LaunchedPane::~LaunchedPane()
{
    settle();
    // The delegate goes while the fakes are still installed, so whatever its teardown calls
    // reaches them.
    delegate.reset();
    Workspace::install(nullptr);
    Beep::install(nullptr);
    SheetPresenter::install(nullptr);
}

void LaunchedPane::settle()
{
    // Each round waits for the background sources first and processes events last, so results
    // already posted are delivered in the same round. Delivering them may start more work, which
    // the next round picks up.
    for (int round = 0; round < 3; ++round) {
        Tasks::shared().waitForDone();
        FolderViewSettings::writeQueue().waitUntilIdle();
        InotifyService::shared().waitUntilAdded();
        InotifyService::shared().flush();
        QCoreApplication::processEvents();
    }
}

void LaunchedPane::show(const std::string& folder, bool record)
{
    pane().navigate(FileURL::fromPath(folder, true), record);
    settle();
}

} // namespace qs::test
