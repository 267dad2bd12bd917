/*
 * Runs the application delegate over real temporary folders and checks how tabs join into
 * side-by-side panes and part again. One pane is the host, whose window shows the others as
 * guests; a guest keeps its own window, hidden, until it is detached. The tests drive this through
 * pin buttons, direct calls, routed menu actions and key events, then compare the host and guest
 * links with windows, toolbars, titles and focus. Disk work and events are drained by settling,
 * while delayed work on the fake clock runs only when a test advances it.
 */
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "browser/PaneFocusStripe.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/PreviewPanel.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Tasks.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileTableView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

using Placement = AppDelegate::Placement;

// The launched application with tabs over real folders, fakes for the sheets and the beep.
class PanePinningTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    PanePinningTest()
    {
        // Stored defaults outlive a single test, so the saved session, window frame and sidebar
        // choice are removed before a delegate can read them.
        Defaults::standard().remove(SessionStore::defaultsKey);
        Defaults::standard().remove(DefaultsFrameStore::keyFor(BrowserWindowController::frameAutosaveName));
        Defaults::standard().remove(BrowserWindowController::sidebarVisibleKey);
        // Both fakes are members installed by address, which is why the destructor has to
        // uninstall them before the members go.
        SheetPresenter::install(&sheets);
        Beep::install(&beeps);
        for (const char* sub : {"/A", "/B", "/C", "/D"})
            std::filesystem::create_directories(temp.path() + sub);
        application.observe(windows);
        application.setQuitHandler([] { });
        // Counts announcements over the whole test, so tests compare against a value taken just
        // before the step they check.
        sessionChanges = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("QuillstackSessionDidChange"), [this](const Notification&) { ++announced; });
    }
    ~PanePinningTest() override
    {
        // The observer goes first because its callback writes to this fixture. The application
        // then lets go of the delegate before it is destroyed, and the fakes stay installed until
        // the delegate and its controllers are gone, so anything that teardown presents or beeps
        // still reaches them.
        sessionChanges.remove();
        application.setDelegate(nullptr);
        delegate.reset();
        Beep::install(nullptr);
        SheetPresenter::install(nullptr);
    }

    void start()
    {
        delegate = std::make_unique<AppDelegate>(clock);
        // The arguments must be set before launching finishes, since they make the first pane open
        // at /A.
        delegate->launchArguments = std::vector<std::string>{"quillery", "--open-at", temp.path() + "/A"};
        application.setDelegate(delegate.get());
        delegate->applicationDidFinishLaunching();
        settle();
    }
    // The first pane at /A and a tab for each further folder, in tab order.
    std::vector<BrowserWindowController*> tabs(std::initializer_list<const char*> more)
    {
        start();
        // The pointers do not own the panes; the delegate's controllers do. Each new tab is opened
        // relative to the last one in the list, so {"/B", "/C"} opens B from A and C from B and
        // gives A, B, C.
        std::vector<BrowserWindowController*> panes{delegate->controllers.front().get()};
        for (const char* sub : more)
            panes.push_back(&delegate->openBrowser(folder(sub), Placement::tab, panes.back()));
        settle();
        return panes;
    }
    // Waits for background tasks and then delivers their events, three times over, because a
    // delivered event may start another task. The number of rounds is fixed, so a longer chain
    // would not be finished, and the fake clock does not move.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            Tasks::shared().waitForDone();
            QCoreApplication::processEvents();
        }
    }
    FileURL folder(const std::string& sub) const { return FileURL::fromPath(temp.path() + sub, true); }
    // Goes through window() and not ownWindow: for a guest that is the host's window, where its
    // views are shown.
    static void focus(BrowserWindowController& pane) { pane.window()->makeFirstResponder(pane.currentFileView()); }
    // Finds the pane whose root view contains the first responder. Host and guest root views sit
    // next to each other in the split, so at most one matches. The result is null when the focus
    // is elsewhere, or on a root view itself, since a widget is not its own ancestor.
    static BrowserWindowController* focusedPane(BrowserWindowController& host)
    {
        const QWidget* focused = host.window()->firstResponder();
        if (host.rootView->isAncestorOf(focused))
            return &host;
        for (const auto& guest : host.guests)
            if (guest->rootView->isAncestorOf(focused))
                return guest;
        return nullptr;
    }
    // Copies the guests to plain pointers in their order, so a comparison checks the order of
    // pinning as well as who is pinned.
    static std::vector<BrowserWindowController*> guestsOf(const BrowserWindowController& host)
    {
        return {host.guests.begin(), host.guests.end()};
    }

    test::TempDir temp;
    // The clock and the window server are declared ahead of the objects built on them, and so are
    // destroyed after them.
    FakeMainQueue clock;
    WindowServer windows{std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    ActionRouter router{windows};
    Application application;
    FakeSheetPresenter sheets;
    FakeBeep beeps;
    std::unique_ptr<AppDelegate> delegate;
    ObserverToken sessionChanges;
    int announced = 0;
};

// Takes the pin button round its whole cycle: unpinned, waiting, cleared, waiting again, pinned
// with a partner, and unpinned. The pane that waited becomes the host and the one clicked second
// becomes its guest.
TEST_F(PanePinningTest, ALonePinWaitsAndASecondTabPinsBesideIt)
{
    auto panes = tabs({"/B"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    EXPECT_EQ(a.pinButton->toolTip(), QStringLiteral("Pin to Show This Tab Side by Side with Other Pinned Tabs"));
    EXPECT_EQ(a.pinTabItem(), (TabPinning::PinTabItem{"Pin Tab", true}));

    // A pin with no partner only marks the tab; a second click clears the mark.
    a.pinButton->click();
    EXPECT_TRUE(a.waitingToPin);
    EXPECT_EQ(a.pinButton->property("symbol").toString(), QStringLiteral("pin.fill"));
    EXPECT_EQ(a.pinButton->toolTip(), QStringLiteral("Pinned. Pin Another Tab to Show It Beside This One"));
    EXPECT_EQ(a.pinTabItem().title, QStringLiteral("Unpin Tab"));
    a.pinButton->click();
    EXPECT_FALSE(a.waitingToPin);
    EXPECT_EQ(a.pinButton->property("symbol").toString(), QStringLiteral("pin"));
    EXPECT_TRUE(a.guests.empty());

    a.pinButton->click();
    // Taken after the first tab is marked, so the rise checked below comes from the second click,
    // the one that joins the panes.
    const int before = announced;
    b.pinButton->click();
    ASSERT_EQ(guestsOf(a), std::vector<BrowserWindowController*>{&b});
    EXPECT_EQ(b.host, &a);
    EXPECT_FALSE(a.waitingToPin);
    EXPECT_FALSE(b.waitingToPin);
    EXPECT_GT(announced, before) << "the session is saved after a pin";
    // While pinned, window() gives the host's window, although the guest's own window still exists
    // behind ownWindow, hidden and without its toolbar.
    EXPECT_EQ(b.window(), a.ownWindow.get());
    EXPECT_EQ(a.ownWindow->tabbedWindows().size(), 1u) << "the guest's tab is gone";
    EXPECT_FALSE(b.ownWindow->isVisible()) << "out of every tab group and the window list";
    EXPECT_FALSE(b.ownWindow->toolbar());
    ASSERT_TRUE(a.paneSplit);
    EXPECT_EQ(a.paneSplit->accessibleName(), QStringLiteral("Side-by-side panes"));
    EXPECT_EQ(a.paneSplit->arrangedSubviews(), (std::vector<QWidget*>{a.rootView, b.rootView}));
    EXPECT_EQ(a.ownWindow->tabTitle(), a.paneTitle + QStringLiteral("  |  ") + b.paneTitle);
    // Without this the joined title above would also match if both pane titles were empty.
    EXPECT_FALSE(a.paneTitle.isEmpty());
    EXPECT_EQ(a.pinButton->toolTip(), QStringLiteral("Unpin: Put the Side-by-Side Panes Back in Tabs of Their Own"));
    EXPECT_EQ(a.pinTabItem().title, QStringLiteral("Unpin All Panes"));
    EXPECT_EQ(b.pinTabItem(), (TabPinning::PinTabItem{"Unpin Pane", true}));
    EXPECT_TRUE(b.closePaneEnabled());
    EXPECT_TRUE(focusedPane(a) == &b) << "the new guest's files take the focus";
    const QList<int> sizes = a.paneSplit->sizes();
    // One pixel of difference is allowed because an odd width cannot be halved: 801 splits into
    // 401 and 400.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1) << "equal widths";

    // The host's pin puts every guest back in a tab of its own.
    a.pinButton->click();
    EXPECT_TRUE(a.guests.empty());
    EXPECT_FALSE(b.host);
    EXPECT_FALSE(a.paneSplit);
    EXPECT_EQ(a.ownWindow->tabbedWindows().size(), 2u);
    // The toolbar taken off at pinning is back on the guest's own window, and the host's tab title
    // names only its own pane again.
    EXPECT_EQ(b.ownWindow->toolbar(), b.ownToolbar.data());
    EXPECT_EQ(a.ownWindow->tabTitle(), a.paneTitle);
}

TEST_F(PanePinningTest, UnpinningTheHostOfThreeHandsTheOthersToTheFirstGuest)
{
    auto panes = tabs({"/B", "/C"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    BrowserWindowController& c = *panes[2];
    a.pin(b, true);
    a.pin(c, true);
    ASSERT_EQ(guestsOf(a), (std::vector<BrowserWindowController*>{&b, &c}));

    // The host itself leaves here. The first guest, b, takes over as host and keeps c, so three
    // controllers share two tabs: a alone, and b with c.
    a.unpinPaneFromBar();
    EXPECT_TRUE(a.guests.empty());
    EXPECT_FALSE(b.host);
    EXPECT_EQ(guestsOf(b), std::vector<BrowserWindowController*>{&c});
    EXPECT_EQ(c.host, &b);
    EXPECT_EQ(b.ownWindow->tabGroup(), a.ownWindow->tabGroup()) << "both tabs of one window";
    EXPECT_EQ(a.ownWindow->tabbedWindows().size(), 2u);
    EXPECT_EQ(b.ownWindow->tabTitle(), b.paneTitle + QStringLiteral("  |  ") + c.paneTitle);
    EXPECT_TRUE(windows.keyWindow() == b.ownWindow.get());
    EXPECT_TRUE(focusedPane(b) == &b);
    EXPECT_EQ(delegate->controllers.size(), 3u);

    // Close Pane with the host active: the host's window closes, its guest stays with the rest.
    QPointer<BrowserWindowController> closing(&b);
    b.ownWindow->makeKeyAndOrderFront();
    focus(b);
    b.closePaneFromMenu();
    // The pointer would be null had the controller been destroyed. Closing tears it down and drops
    // it from the delegate's list at once, but the object lives on, which lets the next line read
    // it.
    ASSERT_TRUE(closing);
    EXPECT_TRUE(b.isTornDown);
    // With b closed, c is the only pane left of the pair, so it needs no host and takes b's place
    // as a tab beside a.
    EXPECT_FALSE(c.host);
    EXPECT_EQ(c.ownWindow->tabGroup(), a.ownWindow->tabGroup());
    EXPECT_EQ(delegate->controllers.size(), 2u);
}

// The host's window takes its toolbar, title and represented folder from whichever pane holds the
// focus. A null activeGuest means that the host's own pane is the active one.
TEST_F(PanePinningTest, FocusSwapsToolbarAndTitleAndTabWraps)
{
    auto panes = tabs({"/B", "/C"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    BrowserWindowController& c = *panes[2];
    a.pin(b, true);
    a.pin(c, true);

    focus(b);
    EXPECT_EQ(a.activeGuest, &b);
    EXPECT_EQ(a.ownWindow->toolbar(), b.ownToolbar.data());
    EXPECT_EQ(a.ownWindow->title(), b.paneTitle);
    EXPECT_EQ(a.ownWindow->representedURL(), std::optional<FileURL>(folder("/B")));
    // The key window belongs to a, yet the delegate must answer with the focused guest, so that
    // commands act on the folder the user is working in.
    EXPECT_EQ(delegate->keyController(), &b);
    // Visibility is asked relative to the root view, so the answer does not depend on whether the
    // window itself is on screen.
    EXPECT_TRUE(b.focusStripe->isVisibleTo(b.rootView));
    EXPECT_FALSE(a.focusStripe->isVisibleTo(a.rootView));

    // Tab from the last pane wraps to the host, Shift-Tab from the host goes to the last
    // guest; only the pane holding the focus acts on the key.
    focus(c);
    const QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    const QKeyEvent backTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    // Asked first, while c still has the focus: the host must leave the key unhandled. Once c has
    // handled it the focus is in a, and the same question would have another answer.
    EXPECT_FALSE(a.handleKeyDown(tab));
    EXPECT_TRUE(c.handleKeyDown(tab));
    EXPECT_TRUE(focusedPane(a) == &a);
    EXPECT_FALSE(a.activeGuest);
    EXPECT_EQ(a.ownWindow->toolbar(), a.ownToolbar.data());
    EXPECT_EQ(delegate->keyController(), &a);
    EXPECT_TRUE(a.handleKeyDown(backTab));
    EXPECT_TRUE(focusedPane(a) == &c);
    // Going backwards from the last guest reaches the one before it, not the host, so the order is
    // a, b, c.
    EXPECT_TRUE(c.handleKeyDown(backTab));
    EXPECT_TRUE(focusedPane(a) == &b);
}

TEST_F(PanePinningTest, QuickLookFollowsThePaneTheUserClicksInto)
{
    // The files are written before the tabs open, so that each listing has its single file at row
    // 0.
    temp.write("A/a.txt", "a");
    temp.write("B/b.txt", "b");
    auto panes = tabs({"/B"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    a.pin(b, true);
    settle();
    // The tab group is shown because the test goes on to click a row the way a user would.
    a.window()->tabGroup()->show();
    focus(a);
    a.table->selectRows({0}, false);
    a.perform(QStringLiteral("toggleQuickLookPreview"), nullptr);
    settle();
    PreviewPanel& panel = PreviewPanel::shared();
    ASSERT_TRUE(panel.isPanelVisible());
    ASSERT_EQ(panel.controllerOwner(), &a);

    // One click has to do two things: move the panel from a to b, and select b.txt so that b has
    // an item to preview. The panel must stay open through the change.
    test::user::clickRow(b.table, b.table->model()->index(0, 0));
    settle();
    EXPECT_TRUE(panel.isPanelVisible());
    EXPECT_EQ(panel.controllerOwner(), &b);
    EXPECT_EQ(b.previewItemAt(0), std::optional<FileURL>(FileURL::fromPath(temp.path() + "/B/b.txt")));
    // The panel is shared by the whole process, so it is closed here and does not stay open into
    // the next test.
    panel.orderOut();
}

TEST_F(PanePinningTest, MenuActionsReachTheFocusedGuestAndClosePaneFocusesTheHost)
{
    auto panes = tabs({"/B", "/C"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    BrowserWindowController& c = *panes[2];
    a.pin(b, true);
    a.pin(c, true);
    QPointer<BrowserWindowController> closing(&c);

    // Pin Tab with the guest focused: the guest, not the host, takes it and goes back to a tab.
    focus(b);
    // Both panes are in one window, so finding the target by window alone would give the host. The
    // target is checked before the action is sent, because afterwards b is no longer a guest.
    ASSERT_EQ(router.targetFor(QStringLiteral("togglePinFromMenu:")), &b);
    EXPECT_TRUE(router.sendAction(QStringLiteral("togglePinFromMenu:"), nullptr));
    EXPECT_EQ(guestsOf(a), std::vector<BrowserWindowController*>{&c});
    EXPECT_FALSE(b.host);
    EXPECT_TRUE(b.ownWindow->isVisible());

    // Close Pane closes the active guest and focuses the host's files.
    a.ownWindow->makeKeyAndOrderFront();
    focus(c);
    EXPECT_TRUE(router.sendAction(QStringLiteral("closePaneFromMenu:"), nullptr));
    EXPECT_TRUE(a.guests.empty());
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->isTornDown);
    EXPECT_EQ(delegate->controllers.size(), 2u);
    EXPECT_EQ(a.ownWindow->firstResponder(), a.currentFileView());
    EXPECT_EQ(a.ownWindow->toolbar(), a.ownToolbar.data());
    EXPECT_FALSE(a.closePaneEnabled());
    // A closed controller is kept for the retirement delay. Moving the fake clock on by exactly
    // that much releases it, and the guarded pointer turns null.
    clock.advance(AppDelegate::retirementDelay);
    EXPECT_FALSE(closing);
}

// Each refusal must beep exactly once and leave the links as they were. The starting point is a
// hosting b, with c and d in plain tabs.
TEST_F(PanePinningTest, RefusedPinsBeepAndChangeNothing)
{
    auto panes = tabs({"/B", "/C", "/D"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    BrowserWindowController& c = *panes[2];
    BrowserWindowController& d = *panes[3];
    a.pin(b, true);
    ASSERT_EQ(beeps.count, 0);

    struct Case {
        const char* name;
        BrowserWindowController& onto;
        BrowserWindowController& guest;
    };
    const Case cases[] = {
        {"a guest cannot host", b, c},
        {"a pane cannot pin itself", c, c},
        {"a guest is hosted already", c, b},
        {"a host cannot become a guest", c, a},
    };
    // The cases share one set of panes, so a refusal that changed anything would also upset the
    // cases after it. Checking a's guests and c's links each time shows which case did it.
    for (const Case& refused : cases) {
        const int beepsBefore = beeps.count;
        refused.onto.pin(refused.guest, true);
        EXPECT_EQ(beeps.count, beepsBefore + 1) << refused.name;
        EXPECT_EQ(guestsOf(a), std::vector<BrowserWindowController*>{&b}) << refused.name;
        EXPECT_TRUE(c.guests.empty() && !c.host) << refused.name;
    }

    // A sheet on any window involved: the host's, the guest's own.
    for (Window* withSheet : {a.ownWindow.get(), d.ownWindow.get()}) {
        // The same pin is tried with a sheet on the host's window and then with one on d's own
        // window. The sheet is answered at the end of each round, so only one window is blocked at
        // a time.
        SheetPresenter::shared().begin(withSheet, Alert{}, {});
        const int beepsBefore = beeps.count;
        a.pin(d, true);
        EXPECT_EQ(beeps.count, beepsBefore + 1);
        EXPECT_FALSE(d.host);
        ASSERT_TRUE(sheets.respond(withSheet, FakeSheetPresenter::Answer::at(0)));
    }
    // The same call succeeds once both sheets are gone, which shows that the sheets were the cause
    // of the refusals.
    a.pin(d, true);
    EXPECT_EQ(d.host, &a);

    // Detaching a pane of another window does nothing, and beeps not.
    const int beepsBefore = beeps.count;
    // Neither c nor b hosts d: c has no guests, and b is only a fellow guest of a. Both calls must
    // return without a sound, unlike a refused pin.
    c.detach(d, false);
    b.detach(d, false);
    EXPECT_EQ(d.host, &a);
    EXPECT_EQ(beeps.count, beepsBefore);
}

TEST_F(PanePinningTest, ClosingABusyPaneShowsTheWaitSheetAndDetachesNothing)
{
    auto panes = tabs({"/B"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    a.pin(b, true);
    b.setBusy(true);

    b.closePaneFromBar();
    ASSERT_FALSE(sheets.presented().empty());
    // The sheet belongs on the host's window, since the busy guest's own window is hidden.
    EXPECT_EQ(sheets.presented().back().window, a.ownWindow.get());
    EXPECT_EQ(sheets.presented().back().alert.messageText, QStringLiteral("Wait for the operation to finish"));
    EXPECT_EQ(sheets.presented().back().alert.informativeText,
        QStringLiteral("A file operation is still running in this pane."));
    EXPECT_EQ(sheets.presented().back().alert.effectiveButtons(), QStringList{"OK"});
    EXPECT_EQ(guestsOf(a), std::vector<BrowserWindowController*>{&b});
    EXPECT_FALSE(b.isTornDown);

    // While that sheet shows, a detach beeps.
    const int beepsBefore = beeps.count;
    // Unpinning is refused because the sheet is still open on the shared window, so the pane stays
    // with its host.
    b.unpinPaneFromBar();
    EXPECT_EQ(beeps.count, beepsBefore + 1);
    EXPECT_EQ(b.host, &a);
    ASSERT_TRUE(sheets.respond(a.ownWindow.get(), FakeSheetPresenter::Answer::at(0)));
    b.setBusy(false);
}

TEST_F(PanePinningTest, ASidebarHiddenForPinningComesBackAndAUserHiddenOneStaysHidden)
{
    auto panes = tabs({"/B", "/C"});
    BrowserWindowController& a = *panes[0];
    BrowserWindowController& b = *panes[1];
    BrowserWindowController& c = *panes[2];
    ASSERT_TRUE(b.sidebarVisible);
    // Hidden before any pinning, so this counts as the user's choice and c must not be marked as
    // hidden for the pane.
    c.setSidebarVisible(false, true);

    a.pin(b, true);
    a.pin(c, true);
    EXPECT_FALSE(b.sidebarVisible);
    EXPECT_TRUE(b.sidebarHiddenForPane);
    // The snapshot differs from the screen on purpose: b's sidebar is hidden just now, but saving
    // that would lose the user's setting at the next restore.
    EXPECT_TRUE(b.snapshot().sidebarVisible) << "the session keeps the user's choice";
    EXPECT_FALSE(c.sidebarHiddenForPane);

    a.detach(b, false);
    a.detach(c, false);
    EXPECT_TRUE(b.sidebarVisible);
    EXPECT_FALSE(b.sidebarHiddenForPane);
    EXPECT_FALSE(c.sidebarVisible);
    // Hiding c's sidebar stored false, and b's coming back must not replace it with true. A
    // missing value reads as true here and fails the check, so the test also shows that the choice
    // was stored at all.
    EXPECT_FALSE(Defaults::standard().boolValue(BrowserWindowController::sidebarVisibleKey).value_or(true))
        << "only the user's choice was stored";
}

TEST_F(PanePinningTest, TheSessionRestoresTheSamePanesBesideTheirHost)
{
    auto panes = tabs({"/B", "/C", "/D"});
    BrowserWindowController& a = *panes[0];
    a.pin(*panes[1], true);
    a.pin(*panes[2], true);
    // Selects D's tab before the snapshot is taken, so the restore has a selected tab that is not
    // the host's.
    panes[3]->ownWindow->makeKeyAndOrderFront();
    const std::optional<SessionSnapshot> saved = delegate->currentSnapshot();
    ASSERT_TRUE(saved);
    // The old delegate is fully gone before the new one is made, so the panes checked below can
    // only come from the snapshot.
    application.setDelegate(nullptr);
    delegate.reset();
    std::filesystem::remove(temp.path() + "/C"); // a saved guest whose folder went away

    delegate = std::make_unique<AppDelegate>(clock);
    application.setDelegate(delegate.get());
    // This delegate does not go through launching, so its save scheduler is connected by hand.
    // Otherwise the check for no pending save would pass merely because it never heard the
    // announcements.
    delegate->saveScheduler.observe(NotificationCenter::defaultCenter());
    const int announcedBefore = announced;
    const size_t sheetsBefore = sheets.presented().size();
    delegate->restore(*saved);
    EXPECT_GT(announced, announcedBefore) << "the pins announce the change";
    // Checked straight after the restore and before any events run: the pins did announce changes,
    // but they must not schedule a save of the session just read.
    EXPECT_FALSE(delegate->saveScheduler.hasPendingSave()) << "restoring is quiet";
    settle();
    ASSERT_EQ(sheets.presented().size(), sheetsBefore + 1);
    EXPECT_EQ(sheets.presented().back().alert.informativeText.split('\n').size(), 1) << "one note";
    EXPECT_EQ(sheets.presented().back().window, delegate->controllers[3]->ownWindow.get()) << "on the selected tab";
    ASSERT_TRUE(sheets.respond(sheets.presented().back().window, FakeSheetPresenter::Answer::at(0)));
    QCoreApplication::processEvents();
    ASSERT_EQ(delegate->controllers.size(), 4u);
    BrowserWindowController& host = *delegate->controllers[0];
    BrowserWindowController& b = *delegate->controllers[1];
    BrowserWindowController& c = *delegate->controllers[2];
    BrowserWindowController& d = *delegate->controllers[3];
    EXPECT_EQ(host.directory, folder("/A"));
    EXPECT_EQ(guestsOf(host), (std::vector<BrowserWindowController*>{&b, &c}));
    EXPECT_EQ(b.directory, folder("/B"));
    // The folder C was removed, so its pane falls back to the parent folder. It keeps its place as
    // second guest instead of being dropped.
    EXPECT_EQ(c.directory, FileURL::fromPath(temp.path(), true)) << "the nearest folder, still pinned";
    EXPECT_EQ(d.directory, folder("/D"));
    // Four controllers make only two tabs, because b and c are shown inside the host's window.
    EXPECT_EQ(host.ownWindow->tabbedWindows(), (std::vector<Window*>{host.ownWindow.get(), d.ownWindow.get()}));
    EXPECT_EQ(windows.keyWindow(), d.ownWindow.get()) << "the selected tab";
    EXPECT_EQ(delegate->keyController(), &d);
    EXPECT_FALSE(delegate->saveScheduler.isRestoring);

    // The host's tab, shown later, has the panes at equal widths.
    host.ownWindow->makeKeyAndOrderFront();
    // The host was restored behind D's tab, so its layout has to run now that it is shown before
    // the widths mean anything.
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.paneSplit);
    const QList<int> sizes = host.paneSplit->sizes();
    ASSERT_EQ(sizes.size(), 3);
    // Guards the next check, which collapsed panes would pass: widths of 0, 0 and 0 differ by
    // nothing.
    EXPECT_GT(sizes[0], 100);
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 2);
}

} // namespace
} // namespace qs
