#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/SessionStore.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "app/DefaultsFrameStore.h"
#include "platform/foundation/Defaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// A launched pane on a temporary folder, with a counting beep.
class PaneHistoryTest : public ::testing::Test {
protected:
    PaneHistoryTest()
    {
        Defaults::standard().remove(SessionStore::defaultsKey);
        SheetPresenter::install(&sheets);
        Beep::install(&beeps);
        folder = temp.path() + "/Projects";
        std::filesystem::create_directories(folder + "/alpha/beta");
        application.observe(windows);
        application.setQuitHandler([] { });
        delegate = std::make_unique<AppDelegate>();
        delegate->launchArguments = {"quillery", "--open-at", QString::fromStdString(folder)};
        delegate->applicationDidFinishLaunching();
        QCoreApplication::processEvents();
    }
    ~PaneHistoryTest() override
    {
        delegate.reset();
        Beep::install(nullptr);
        SheetPresenter::install(nullptr);
    }

    Location at(const std::string& path) { return Location::folder(url(path)); }
    static FileURL url(const std::string& path) { return FileURL::fromPath(path, true); }
    BrowserWindowController& pane() { return *delegate->controllers.front(); }

    test::TempDir temp;
    std::string folder;
    WindowServer windows{std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    Application application;
    FakeSheetPresenter sheets;
    FakeBeep beeps;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(PaneHistoryTest, BackAndForwardReenterEntriesWithoutRecording)
{
    BrowserWindowController& p = pane();
    p.navigate(url(folder + "/alpha"), true);
    p.navigate(url(folder + "/alpha/beta"), true);
    ASSERT_EQ(p.historyIndex, 2);

    p.goBack();
    EXPECT_EQ(p.location, at(folder + "/alpha"));
    EXPECT_EQ(p.historyIndex, 1);
    EXPECT_EQ(p.history.size(), 3u);
    p.goForward();
    EXPECT_EQ(p.location, at(folder + "/alpha/beta"));
    p.goForward(); // at the end: nothing happens
    EXPECT_EQ(p.historyIndex, 2);

    p.goBack();
    p.goBack();
    p.finishNavigation(Location::recents(), true);
    EXPECT_EQ(p.history, (std::vector<Location>{at(folder), Location::recents()}));
    EXPECT_EQ(p.window()->title(), QStringLiteral("Recents"));
}

TEST_F(PaneHistoryTest, GoUpRecordsTheEnclosingFolderAndBeepsAtTheRoot)
{
    BrowserWindowController& p = pane();
    p.goUp();
    EXPECT_EQ(p.location, at(temp.path()));
    EXPECT_EQ(p.historyIndex, 1);

    p.navigate(url("/"), true);
    p.goUp();
    EXPECT_EQ(p.location, at("/"));
    EXPECT_EQ(beeps.count, 1);
    EXPECT_EQ(p.historyIndex, 2);

    p.finishNavigation(Location::recents(), true);
    p.goUp();
    EXPECT_EQ(beeps.count, 2);
}

} // namespace
} // namespace qs
