#pragma once

#include "app/AppDelegate.h"
#include "app/DefaultsFrameStore.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"


#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qs::test {

// The real launch objects of the program over a temporary folder: a window server whose
// autosaved frames go to the user defaults, the key monitor, the application (whose quit does
// nothing unless a test says otherwise) and a scripted sheet presenter. Every test starts from
// the default settings: the stored session, window frame, last folder, view and panels are
// cleared.
class LaunchFixture : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    GuardedInterface guarded;

protected:
    LaunchFixture();
    ~LaunchFixture() override;

    // Finishes a launch with these arguments and returns at once, as the program's event loop
    // would go on; the delegate replaces the one of an earlier launch.
    AppDelegate& start(const std::vector<std::string>& arguments);
    // start(), then settle().
    AppDelegate& launch(const std::vector<std::string>& arguments);
    // Runs the event loop until the background reads started so far (the windows' first
    // navigations, the checks of a launch) have answered.
    static void settle();

    TempDir temp;
    WindowServer windows {std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    Application application;
    FakeSheetPresenter sheets;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace qs::test
