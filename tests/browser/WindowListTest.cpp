/*
 * Drives the launched application through its delegate and checks how panes enter and leave its
 * list of controllers: where new tabs and windows open, which pane counts as key, how closed panes
 * are retired, and when the session is saved. A test calls launch over a temporary folder tree,
 * acts through the delegate or a window, then reads the result from the controllers or the stored
 * defaults. Background reads run as tasks that settle waits for, while delayed work sits on a fake
 * queue that moves when the test advances it. So folders are compared after settling, and saves
 * and releases after advancing the clock.
 */
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Tasks.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

using Placement = AppDelegate::Placement;

// The launched application over a folder tree, its delayed work on a clock the test drives.
class WindowListTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    WindowListTest()
    {
        // The standard defaults can outlive a fixture, so a session or frame left by an earlier
        // test would decide what this launch opens and where.
        Defaults::standard().remove(SessionStore::defaultsKey);
        Defaults::standard().remove(DefaultsFrameStore::keyFor(BrowserWindowController::frameAutosaveName));
        SheetPresenter::install(&sheets);
        // /ProjectsOld begins with the same characters as /Projects without lying inside it, which
        // the volume test relies on.
        for (const char* sub : {"/Projects/alpha", "/Projects/beta", "/ProjectsOld"})
            std::filesystem::create_directories(temp.path() + sub);
        application.observe(windows);
        // A quit just raises a counter, so a test can close the last window and carry on.
        application.setQuitHandler([this] { ++quits; });
    }
    ~WindowListTest() override
    {
        // The application holds a plain pointer to the delegate, so it lets go first. The delegate
        // then goes while the clock, windows and sheets it may still use are alive.
        application.setDelegate(nullptr);
        delegate.reset();
        SheetPresenter::install(nullptr);
    }

    // Without a folder the arguments carry no --open-at, which lets the saved session decide what
    // opens. The returned reference is valid until the delegate is reset or replaced.
    AppDelegate& launch(const std::optional<std::string>& at)
    {
        // The assignment builds the new delegate before destroying an old one, so a test that
        // launches twice detaches and resets the first itself.
        delegate = std::make_unique<AppDelegate>(clock);
        delegate->launchArguments = at ? std::vector<std::string>{"quillery", "--open-at", *at}
                                        : std::vector<std::string>{"quillery"};
        application.setDelegate(delegate.get());
        delegate->applicationDidFinishLaunching();
        settle();
        return *delegate;
    }
    // Runs the event loop until the background reads started so far (the panes' navigations)
    // have answered.
    static void settle()
    {
        // An answer handled by processEvents may start another read, so one pass may not be
        // enough. Three rounds cover a short chain, not an endless one.
        for (int round = 0; round < 3; ++round) {
            Tasks::shared().waitForDone();
            QCoreApplication::processEvents();
        }
    }
    FileURL folder(const std::string& sub) const { return FileURL::fromPath(temp.path() + sub, true); }

    // Members are destroyed in reverse order, so the folder tree outlasts the windows and the
    // delegate declared below it.
    test::TempDir temp;
    FakeMainQueue clock;
    WindowServer windows{std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    Application application;
    FakeSheetPresenter sheets;
    std::unique_ptr<AppDelegate> delegate;
    int quits = 0;
};

TEST_F(WindowListTest, NewWindowAndNewTabOpenAtTheKeyPanesFolderNextToIt)
{
    AppDelegate& app = launch(temp.path() + "/Projects/alpha");
    BrowserWindowController& first = *app.controllers.front();
    // A known origin for the new window's offset further down.
    first.window()->setFrame(QRect(100, 80, 900, 600));
    // With a second tab in the group, a tab placed next to the key pane (index 1) differs from one
    // placed at the end (index 2).
    app.openBrowser(folder("/Projects/beta"), Placement::tab);
    first.window()->makeKeyAndOrderFront();
    ASSERT_EQ(app.keyController(), &first);

    // New Tab: right after the key pane's tab, not at the end of the group.
    ASSERT_TRUE(app.tryToPerform(QStringLiteral("newTab:"), nullptr));
    settle();
    // The controller list follows the order of opening, so the newest pane is at the back even
    // when its tab sits in the middle of the group.
    BrowserWindowController& tab = *app.controllers.back();
    EXPECT_EQ(tab.directory, folder("/Projects/alpha"));
    ASSERT_EQ(first.window()->tabbedWindows().size(), 3u);
    EXPECT_EQ(first.window()->tabbedWindows()[1], tab.window());
    EXPECT_EQ(app.keyController(), &tab);

    // New Window: a frame of its own, 26 right of and below the key window (kept inside the
    // screen's free area, which the test screen's height limits), that tabs again later.
    ASSERT_TRUE(app.tryToPerform(QStringLiteral("newWindow:"), nullptr));
    settle();
    BrowserWindowController& window = *app.controllers.back();
    EXPECT_EQ(window.directory, folder("/Projects/alpha"));
    EXPECT_NE(window.window()->tabGroup(), first.window()->tabGroup());
    const QRect opened = window.window()->frame();
    const QRect area = window.window()->tabGroup()->screen()->availableGeometry();
    // From the origin (100, 80) the offset gives x = 126 and y = 106. QRect::bottom() is the last
    // row inside, hence the + 1: a window 600 high in an area with bottom 659 can start no lower
    // than 659 + 1 - 600 = 60.
    EXPECT_EQ(opened.topLeft(), QPoint(126, std::min(106, area.bottom() + 1 - opened.height())));
    EXPECT_LE(opened.bottom(), area.bottom());
    EXPECT_EQ(window.window()->tabbingMode(), TabbingMode::preferred);
    EXPECT_EQ(windows.groups().size(), 2u);

    // The tab bar's new-tab button of the first window: a tab right after its selected tab.
    first.window()->makeKeyAndOrderFront();
    // The first window is the selected tab again, so the button's tab takes index 1 and pushes the
    // one from New Tab to index 2.
    first.window()->tabGroup()->newTabButton()->click();
    settle();
    BrowserWindowController& buttonTab = *app.controllers.back();
    EXPECT_EQ(buttonTab.directory, folder("/Projects/alpha"));
    ASSERT_EQ(first.window()->tabbedWindows().size(), 4u);
    EXPECT_EQ(first.window()->tabbedWindows()[1], buttonTab.window());
}

TEST_F(WindowListTest, WithNoWindowANewTabIsALoneWindowAtHome)
{
    AppDelegate& app = launch(temp.path() + "/Projects");
    // The quit this triggers is merely counted, so the delegate goes on with an empty list and has
    // no key pane whose folder a new tab could take.
    app.controllers.front()->window()->performClose();
    ASSERT_TRUE(app.controllers.empty());
    EXPECT_EQ(app.keyController(), nullptr);

    BrowserWindowController& pane = app.openBrowser(std::nullopt, Placement::tab);
    EXPECT_EQ(pane.directory, FileURL::fromPath(QDir::homePath(), true));
    EXPECT_EQ(pane.window()->tabbedWindows().size(), 1u);
}

TEST_F(WindowListTest, AnotherWindowOfOursActiveLeavesTheMostRecentPaneAsKey)
{
    AppDelegate& app = launch(temp.path() + "/Projects");
    BrowserWindowController& first = *app.controllers.front();
    app.openBrowser(folder("/Projects/alpha"), Placement::window);
    first.window()->makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.window()->tabGroup()));
    EXPECT_EQ(app.keyController(), &first);

    // A plain widget is not one of the window server's windows, so activating it leaves the server
    // without a main window.
    QWidget settings;
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    EXPECT_EQ(windows.mainWindow(), nullptr);
    // The fallback is the pane at the back of the list, the one opened last, and not the first
    // window, which was active just before.
    EXPECT_EQ(app.keyController(), app.controllers.back().get());
}

TEST_F(WindowListTest, AClosedPaneLeavesTheListAtOnceAndIsReleasedFiveSecondsLater)
{
    AppDelegate& app = launch(temp.path() + "/Projects");
    BrowserWindowController& closing = app.openBrowser(folder("/Projects/alpha"), Placement::window);
    // The reference dangles once the pane is released; a QPointer turns null instead, so the later
    // checks go through it.
    QPointer<BrowserWindowController> watched(&closing);
    settle();
    ASSERT_TRUE(closing.directoryWatcher.isWatching());
    ASSERT_TRUE(closing.keyMonitor);

    closing.window()->performClose();
    ASSERT_EQ(app.controllers.size(), 1u);
    ASSERT_TRUE(watched);
    EXPECT_FALSE(watched->directoryWatcher.isWatching());
    EXPECT_FALSE(watched->keyMonitor);
    EXPECT_EQ(watched->ownWindow->delegate(), nullptr);
    // The two steps, 4.9 and then 0.1 seconds, bracket the release at five seconds.
    clock.advance(4.9);
    EXPECT_TRUE(watched);
    clock.advance(0.1);
    EXPECT_FALSE(watched);
    EXPECT_TRUE(app.retired.empty());
}

TEST_F(WindowListTest, ClosingAHostClosesItsGuestsAndRetiresAllThree)
{
    AppDelegate& app = launch(temp.path() + "/Projects");
    BrowserWindowController& host = *app.controllers.front();
    std::vector<QPointer<BrowserWindowController>> guests;
    for (const char* sub : {"/Projects/alpha", "/Projects/beta"}) {
        BrowserWindowController& guest = app.openBrowser(folder(sub), Placement::tab, &host);
        host.pin(guest, true);
        guests.emplace_back(&guest);
    }
    settle();
    ASSERT_EQ(host.guests.size(), 2u);
    ASSERT_EQ(app.controllers.size(), 3u) << "the delegate owns the guests, the host refers to them";
    // Focus inside a guest makes it the active one and puts its toolbar on the host's window, so
    // the close below starts with a toolbar the host does not own.
    guests.back()->window()->makeFirstResponder(guests.back()->currentFileView());
    ASSERT_EQ(host.activeGuest, guests.back());
    ASSERT_NE(host.window()->toolbar(), host.ownToolbar.data()) << "the window shows the guest's toolbar";

    QPointer<BrowserWindowController> watchedHost(&host);
    // The panes move from the controllers to the retired list, which keeps them alive. That is why
    // host and the guests may still be read until the clock reaches the retirement delay.
    host.window()->performClose();
    EXPECT_TRUE(app.controllers.empty());
    EXPECT_EQ(app.retired.size(), 3u) << "each pane is retired once";
    EXPECT_TRUE(host.guests.empty());
    for (const auto& guest : guests) {
        ASSERT_TRUE(guest);
        EXPECT_TRUE(guest->isTornDown);
        EXPECT_FALSE(guest->host);
        EXPECT_EQ(guest->rootView->paneController(), nullptr);
        EXPECT_EQ(guest->ownWindow->delegate(), nullptr) << "its hidden window was closed too";
        EXPECT_TRUE(guest->ownToolbar) << "a toolbar belongs to its pane, not the window showing it";
    }
    EXPECT_EQ(quits, 1) << "the last window closed";
    host.tearDown(); // a second tear-down at termination changes nothing
    clock.advance(AppDelegate::retirementDelay);
    EXPECT_TRUE(app.retired.empty());
    EXPECT_FALSE(watchedHost);
    for (const auto& guest : guests)
        EXPECT_FALSE(guest) << "freed once, by the delegate";
}

TEST_F(WindowListTest, ClosingTheLastWindowQuitsAndTheNextLaunchShowsItAgain)
{
    AppDelegate& app = launch(temp.path() + "/Projects/alpha");
    clock.advance(1); // the launch's own session save
    // The session that remains after this close must still name the alpha folder, although no
    // window is left.
    app.controllers.front()->window()->performClose();
    EXPECT_EQ(quits, 1);

    // Same order as in the destructor. The defaults are not cleared here, since they carry the
    // session to the second launch.
    application.setDelegate(nullptr);
    delegate.reset();
    AppDelegate& relaunched = launch(std::nullopt);
    ASSERT_EQ(relaunched.controllers.size(), 1u);
    EXPECT_EQ(relaunched.controllers.front()->directory, folder("/Projects/alpha"));
}

TEST_F(WindowListTest, AMoveThenAResizeSaveOnceWithTheNewFrame)
{
    AppDelegate& app = launch(temp.path() + "/Projects");
    clock.advance(1);
    // With the launch's own save done and removed, a session found later can come only from the
    // move or the resize.
    Defaults::standard().remove(SessionStore::defaultsKey);
    TabGroup* frame = app.controllers.front()->window()->tabGroup();

    frame->move(frame->pos() + QPoint(30, 20));
    // Pending window events go out before the clock moves, so that the save's delay counts from
    // the change.
    QCoreApplication::processEvents();
    clock.advance(0.3);
    frame->resize(frame->size() + QSize(40, 10));
    QCoreApplication::processEvents();
    clock.advance(0.3);
    // This is 0.6 seconds after the move but 0.3 after the resize, which restarted the delay. The
    // next 0.1 brings it to 0.4 after the resize, and the save has run.
    EXPECT_FALSE(SessionStore::load(Defaults::standard())) << "the resize put the save off";
    clock.advance(0.1);
    const auto saved = SessionStore::load(Defaults::standard());
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->groups.at(0).frame);
    EXPECT_EQ(*saved->groups[0].frame, app.controllers.front()->window()->savedFrameText());
}

TEST_F(WindowListTest, LeavingAVolumeMovesHomeOnlyThePanesShowingAFolderOnIt)
{
    AppDelegate& app = launch(temp.path() + "/Projects");
    // The four panes differ in how they relate to the volume /Projects: its root, a folder inside
    // it, a folder whose name merely starts alike, and a search started from a folder inside it.
    BrowserWindowController& root = *app.controllers.front();
    BrowserWindowController& inside = app.openBrowser(folder("/Projects/alpha"), Placement::window);
    BrowserWindowController& sibling = app.openBrowser(folder("/ProjectsOld"), Placement::window);
    BrowserWindowController& search = app.openBrowser(folder("/Projects/beta"), Placement::window);
    settle();
    // A search makes the pane's location a search and no longer a folder, so leaving the volume
    // must not move it.
    search.runSearch(SearchQuery{QStringLiteral("report")}, true);
    ASSERT_EQ(inside.directory, folder("/Projects/alpha"));
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);

    app.leaveVolume(folder("/Projects"));
    for (BrowserWindowController* pane : {&root, &inside}) {
        // The move home is a navigation that may finish later, so the check runs the event loop
        // until the folder changes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->directory == home; }));
        EXPECT_EQ(pane->history.index, 1) << "the move is recorded in the history";
        EXPECT_NE(pane->directoryWatcher.watchedURL(), std::optional<FileURL>(folder("/Projects")));
    }
    EXPECT_EQ(sibling.directory, folder("/ProjectsOld")) << "a name that only begins like the volume";
    EXPECT_EQ(search.location.kind(), Location::Kind::search);
}

} // namespace
} // namespace qs
