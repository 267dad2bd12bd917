#pragma once

#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/Defaults.h"
#include "support/GuiThreadDiskAllowList.h"

#include <memory>
#include <string>

namespace qs::test {

// The application launched offscreen with one pane at a folder, with fakes in place of the
// sheets, the beep and the desktop's workspace.
class LaunchedPane {
public:
    // Without update settings, those of the test program, which has no update source.
    explicit LaunchedPane(const std::string& folder, UpdateSettings updates = UpdateSettings::installed());
    ~LaunchedPane();
    LaunchedPane(const LaunchedPane&) = delete;
    LaunchedPane& operator=(const LaunchedPane&) = delete;

    BrowserWindowController& pane() { return *delegate->controllers.front(); }
    // Runs the event loop until the background work started so far has ended and its results
    // were delivered.
    void settle();
    // navigate() and settle().
    void show(const std::string& folder, bool record = true);

    // First: the guard is armed before anything is made and disarmed after everything went.
    GuardedInterface guarded;
    WindowServer windows {std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    ActionRouter router {windows};
    Application application;
    FakeSheetPresenter sheets;
    FakeBeep beeps;
    FakeWorkspace workspace;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace qs::test
