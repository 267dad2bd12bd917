/*
 * Sets up and takes down the program's launch objects around each test. The constructor clears the
 * stored settings, installs the scripted sheets and ties the application to the window server.
 * start() then builds a delegate and finishes its launch, and launch() also waits for the work
 * this began.
 */
#include "support/LaunchFixture.h"

#include "app/BrowserWindowController.h"
#include "app/SessionStore.h"
#include "platform/foundation/Tasks.h"
#include "settings/ViewPreferencesStore.h"

#include <QCoreApplication>

namespace qs::test {

LaunchFixture::LaunchFixture()
{
    for (const QString& key : {SessionStore::defaultsKey, ViewPreferencesStore::defaultsKey,
             BrowserWindowController::lastFolderPathKey, BrowserWindowController::lastViewModeKey,
             BrowserWindowController::sidebarVisibleKey, BrowserWindowController::terminalVisibleKey,
             BrowserWindowController::rightDockVisibleKey, BrowserWindowController::rightDockSelectionKey,
             DefaultsFrameStore::keyFor(BrowserWindowController::frameAutosaveName)})
        Defaults::standard().remove(key);
    SheetPresenter::install(&sheets);
    application.observe(windows);
    application.setQuitHandler([] { });
}

LaunchFixture::~LaunchFixture()
{
    settle();
    // Detached first, so the application does not keep a delegate that the next line destroys.
    application.setDelegate(nullptr);
    delegate.reset();
    SheetPresenter::install(nullptr);
}

AppDelegate& LaunchFixture::start(const std::vector<std::string>& arguments)
{
    delegate = std::make_unique<AppDelegate>();
    delegate->launchArguments = arguments;
    delegate->applicationDidFinishLaunching();
    return *delegate;
}

AppDelegate& LaunchFixture::launch(const std::vector<std::string>& arguments)
{
    start(arguments);
    settle();
    return *delegate;
}

void LaunchFixture::settle()
{
    // Events delivered in one round can start new tasks, so a single wait is not enough; longer
    // chains than four rounds may still be running afterwards.
    for (int round = 0; round < 4; ++round) {
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
    }
}

} // namespace qs::test
