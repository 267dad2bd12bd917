/*
 * Starts the program's launch objects with given arguments, checks the windows, tabs, sheets and
 * stored settings that result, and finally tests three view classes on their own. The usual path
 * is to seed Defaults::standard() or pass --open-at, call launch(), and read state through the
 * controllers and their windows. Defaults carries state between two launches inside one test, so
 * it must hold the right keys before launch() runs. Resetting delegate ends the first program, and
 * references taken from it must not be used afterwards. The sheets recorder outlives such a reset
 * and keeps counting.
 */
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "app/SingleInstance.h"
#include "browser/ColumnHeaderView.h"
#include "browser/EmptyStateView.h"
#include "browser/FloatingPanelView.h"
#include "browser/GaplessSplitView.h"
#include "browser/PaneFocusStripe.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Appearance.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "settings/ViewPreferencesStore.h"
#include "support/LaunchFixture.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QGridLayout>
#include <QPixmap>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "platform/foundation/Tasks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace qs {
namespace {

// Every test runs the real launch objects over a folder Projects/alpha/.
class BrowserWindowTest : public test::LaunchFixture {
protected:
    BrowserWindowTest()
    {
        // Both levels exist before a test body runs, so a launch can open Projects, and a missing
        // path below it has an existing parent to fall back to.
        folder = temp.path() + "/Projects";
        std::filesystem::create_directories(folder + "/alpha");
    }

    // Has no trailing slash; tests append parts such as "/alpha" or "/gone" to it.
    std::string folder;
};

TEST_F(BrowserWindowTest, OpenAtBuildsOneWindowWithTheFixedSettingsAndViewTree)
{
    // A decoy: if the launch preferred the stored session to the argument, the pane would show "/"
    // and the title and directory checks below would fail.
    WindowSnapshot saved;
    saved.folder = "/";
    SessionStore::save(SessionSnapshot{{TabGroupSnapshot{{saved}, 0, std::nullopt}}}, Defaults::standard());
    AppDelegate& app = launch({"quillery", "--open-at", folder});

    // An assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_EQ(app.controllers.size(), 1u);
    BrowserWindowController& pane = *app.controllers.front();
    Window* window = pane.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Projects"));
    EXPECT_EQ(window->frame().size(), QSize(1080, 700));
    EXPECT_EQ(window->minimumSize(), QSize(760, 440));
    EXPECT_EQ(window->tabbingMode(), TabbingMode::preferred);
    EXPECT_EQ(window->tabbingIdentifier(), QStringLiteral("QuillstackBrowser"));
    EXPECT_TRUE(window->frameAutosaveName().isEmpty()); // a folder start never autosaves
    EXPECT_EQ(window->nextResponder(), &pane);
    EXPECT_EQ(window->tabAccessory(), static_cast<QWidget*>(pane.pinButton));
    EXPECT_TRUE(sheets.presented().empty()); // no notes
    EXPECT_EQ(pane.directory, FileURL::fromPath(folder, true));
    // The starting folder is itself the first history entry, so there is nothing before it to go
    // back to.
    EXPECT_EQ(pane.history.index, 0);
    // The saved session was not used, and is still stored.
    EXPECT_TRUE(SessionStore::load(Defaults::standard()));

    // rootView > contentSplit (sidebar | centerRightSplit > centerColumnSplit > file display),
    // the bottom bar and the hidden focus stripe.
    EXPECT_EQ(pane.rootView->parentWidget(), window->contentView());
    EXPECT_EQ(pane.contentSplit->parentWidget(), pane.rootView);
    EXPECT_TRUE(qobject_cast<GaplessSplitView*>(pane.contentSplit.data()));
    // The count is asserted before the indexing below; the order matters too, since the sidebar
    // has to come first.
    ASSERT_EQ(pane.contentSplit->arrangedSubviews().size(), 2u);
    EXPECT_EQ(pane.contentSplit->arrangedSubviews()[0], pane.sidebarContainer.data());
    EXPECT_EQ(pane.contentSplit->arrangedSubviews()[1], pane.centerRightSplit.data());
    EXPECT_TRUE(qobject_cast<GaplessSplitView*>(pane.centerRightSplit.data()));
    ASSERT_EQ(pane.centerRightSplit->arrangedSubviews().size(), 1u); // no preview, no dock
    EXPECT_EQ(pane.centerRightSplit->arrangedSubviews()[0], pane.centerColumnSplit.data());
    // The inner column is deliberately checked not to be gapless, unlike the two splits around it.
    // Qt::Vertical means its parts are stacked from top to bottom.
    EXPECT_FALSE(qobject_cast<GaplessSplitView*>(pane.centerColumnSplit.data()));
    EXPECT_EQ(pane.centerColumnSplit->orientation(), Qt::Vertical);
    EXPECT_TRUE(pane.centerColumnSplit->isAncestorOf(pane.table));
    // The terminal and dock containers are already built but have no parent, which is why
    // centerRightSplit holds one view above instead of more.
    EXPECT_FALSE(pane.terminalContainer->parentWidget());
    EXPECT_FALSE(pane.rightDockContainer->parentWidget());
    EXPECT_EQ(pane.focusStripe->parentWidget(), pane.rootView);
    EXPECT_TRUE(pane.focusStripe->isHidden());
    EXPECT_TRUE(pane.rootView->findChild<QWidget*>(QStringLiteral("bottomBar")));
    EXPECT_TRUE(pane.rootView->isAncestorOf(pane.statusLabel));
    EXPECT_TRUE(qobject_cast<ColumnHeaderView*>(pane.table->header()));
    EXPECT_EQ(pane.table->accessibleName(), QStringLiteral("Files"));
    EXPECT_EQ(pane.sidebarOutline->accessibleName(), QStringLiteral("Sidebar"));
    EXPECT_EQ(window->firstResponder(), pane.table);

    // The window as the user sees it, kept as an artefact of the run.
    windows.frontGroup()->resize(1080, 700);
    // Runs the event loop for a while so that the resize has been laid out and painted before the
    // picture is taken and the sizes are read.
    QTest::qWait(300);
    const QPixmap shot = windows.frontGroup()->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(temp.path() + "/window.png")));
    // The result is ignored here, so an unwritable /tmp does not fail the test; the copy in the
    // temp folder is the one that is checked.
    shot.save(QStringLiteral("/tmp/quillery-window.png"));
    // The sidebar is the first arranged view, so the first size is its width. It is read after the
    // wait because sizes depend on a finished layout.
    EXPECT_EQ(pane.contentSplit->sizes().front(), 212);
}

TEST_F(BrowserWindowTest, LastSessionReadsThePaneKeysBack)
{
    // The keys are written before launch() because the pane takes its starting state from them.
    Defaults& defaults = Defaults::standard();
    defaults.set(BrowserWindowController::lastFolderPathKey, QString::fromStdString(folder));
    defaults.set(BrowserWindowController::sidebarVisibleKey, false);
    // The mode is stored as a number, and 2 has to come back as ViewMode::columns. Renumbering the
    // modes would change what existing settings mean.
    defaults.set(BrowserWindowController::lastViewModeKey, int64_t(2));
    AppDelegate& app = launch({"quillery"});

    BrowserWindowController& pane = *app.controllers.front();
    EXPECT_EQ(pane.directory, FileURL::fromPath(folder, true));
    EXPECT_EQ(pane.viewMode, ViewMode::columns);
    EXPECT_FALSE(pane.sidebarVisible);
    // A hidden sidebar is taken out of the split, leaving one arranged view where the default
    // layout has two.
    EXPECT_EQ(pane.contentSplit->arrangedSubviews().size(), 1u);
    // With no folder argument the window has an autosave name, in contrast to the --open-at start,
    // where it is empty.
    EXPECT_EQ(pane.window()->frameAutosaveName(), QStringLiteral("QuillstackMainWindow"));
}

TEST_F(BrowserWindowTest, AFolderWhoseNameIsNotUTF8ComesBackAfterQuitAndRelaunch)
{
    // In UTF-8 the byte E9 announces two more bytes that do not follow, so this name is invalid.
    // Passing it through a QString would replace the byte with U+FFFD, whose encoding is EF BF BD.
    const std::string odd = folder + "/caf\xE9";
    std::filesystem::create_directory(odd);
    // The name a lossy store would make of it exists too, so showing it would be a wrong folder.
    std::filesystem::create_directory(folder + "/caf\xEF\xBF\xBD");
    // Through the saved session, and through the last folder shown when no session is kept.
    for (const bool keepSession : {true, false}) {
        SCOPED_TRACE(keepSession ? "session" : "last folder");
        AppDelegate& app = launch({"quillery", "--open-at", folder});
        BrowserWindowController& pane = *app.controllers.front();
        pane.navigate(FileURL::fromPath(odd, true), true);
        // Navigation may finish later, so the quit waits for it; otherwise the old folder could be
        // what gets stored. The comparison is on raw bytes, as a QString comparison could hide a
        // changed name.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.directory.path() == odd; }));
        // Called directly because no event loop is being quit here. It must run before the reset,
        // while the controllers whose state is to be stored still exist.
        app.applicationWillTerminate();
        delegate.reset();
        // Removed after the quit has stored it, so the second pass has to find the folder through
        // the last folder key.
        if (!keepSession)
            Defaults::standard().remove(SessionStore::defaultsKey);

        AppDelegate& relaunched = launch({"quillery"});
        ASSERT_EQ(relaunched.controllers.size(), 1u);
        EXPECT_EQ(relaunched.controllers.front()->directory.path(), odd);
        EXPECT_TRUE(sheets.presented().empty()) << "no note about a folder that went away";
        delegate.reset();
    }
}

TEST_F(BrowserWindowTest, TheFirstFolderIsReadInTheBackgroundAndOneThatIsNoFolderIsReplaced)
{
    std::ofstream(folder + "/notes.txt") << "x";
    // The replacement is the nearest enclosing folder that exists. For Projects/gone/deeper,
    // neither "deeper" nor "gone" exists, so Projects is shown, while the note still names the
    // full stored path.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string lastFolder;
        QString note;
    } cases[] = {
        {"a stored folder gone", {"quillery"}, folder + "/gone/deeper",
            QStringLiteral("“%1/gone/deeper” is no longer available. Showing Projects instead.").arg(QString::fromStdString(folder))},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Sheets from earlier launches stay in the list, so the check below compares with this
        // count instead of with zero.
        const size_t sheetsBefore = sheets.presented().size();
        Defaults::standard().set(BrowserWindowController::lastFolderPathKey, QString::fromStdString(row.lastFolder));
        // The order of these two declarations matters: locals are destroyed in reverse, so the
        // installation ends before the file system it refers to.
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        slow.hold({FileCall::stat}, std::chrono::milliseconds(5000));
        // The delegate is driven by hand so that the checks follow directly on
        // applicationDidFinishLaunching(), with the stat calls still held.
        delegate = std::make_unique<AppDelegate>();
        delegate->launchArguments = row.arguments;
        delegate->applicationDidFinishLaunching();
        BrowserWindowController& pane = *delegate->controllers.front();
        // The window is up while the disk has not answered, and the main thread asked it nothing.
        EXPECT_TRUE(pane.window()->isVisible());
        // Waiting for a held call gives the zero below its meaning: a stat was requested, but not
        // on the thread that called hold(), which is the main thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return slow.heldCalls() > 0; }));
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

        slow.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane.directory == FileURL::fromPath(folder, true); }));
        settle();
        // The missing folder must leave no history entry, or Back would lead to it.
        EXPECT_EQ(pane.history.entries, std::vector<Location> {Location::folder(FileURL::fromPath(folder, true))});
        ASSERT_EQ(sheets.presented().size(), sheetsBefore + 1);
        EXPECT_EQ(sheets.presented().back().alert.informativeText, row.note);
        // Checked again because finding the replacement folder needs disk answers too, and those
        // must also stay off the main thread.
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
        // Ends the program while the substitute file system is still installed, before the locals
        // of this pass go away.
        delegate.reset();
    }
}

TEST_F(BrowserWindowTest, NotesAlertSaysOneOrSeveral)
{
    // The missing folder comes from the startup preference this time, not from the last folder
    // key, and must be replaced in the same way.
    ViewPreferences preferences;
    preferences.startup = ViewPreferences::Startup::folder(QString::fromStdString(folder + "/gone"));
    ViewPreferencesStore::save(preferences, Defaults::standard(), false);
    AppDelegate& app = launch({"quillery"});
    EXPECT_EQ(app.controllers.front()->directory, FileURL::fromPath(folder, true));
    ASSERT_EQ(sheets.presented().size(), 1u);
    EXPECT_EQ(sheets.presented()[0].alert.messageText, QStringLiteral("A location could not be restored"));
    EXPECT_EQ(sheets.presented()[0].alert.informativeText,
        QStringLiteral("“%1/gone” is no longer available. Showing Projects instead.").arg(QString::fromStdString(folder)));
    EXPECT_EQ(sheets.presented()[0].window, app.controllers.front()->window());

    // A session in which two folders had to be replaced: one alert with both notes.
    delegate.reset();
    // Both folders are missing, but under different parents, so two separate notes are due for one
    // launch.
    WindowSnapshot first, second;
    first.folder = folder + "/gone1";
    second.folder = folder + "/alpha/gone2";
    SessionStore::save(SessionSnapshot{{TabGroupSnapshot{{first, second}, 1, std::nullopt}}}, Defaults::standard());
    // Puts the default startup preference back, so that the stored session decides this launch and
    // not the folder set above.
    ViewPreferencesStore::save(ViewPreferences{}, Defaults::standard(), false);
    AppDelegate& restored = launch({"quillery"});
    ASSERT_EQ(restored.controllers.size(), 2u);
    // The first launch's sheet is still counted, so a total of two means that the second launch
    // presented one alert, at index 1.
    ASSERT_EQ(sheets.presented().size(), 2u);
    EXPECT_EQ(sheets.presented()[1].alert.messageText, QStringLiteral("Some locations could not be restored"));
    // The notes are joined by a line break, so two notes split into two parts.
    EXPECT_EQ(sheets.presented()[1].alert.informativeText.split('\n').size(), 2);
}

TEST_F(BrowserWindowTest, TabGroupsAndFramesSurviveSaveAndRestore)
{
    AppDelegate& app = launch({"quillery", "--open-at", folder});
    BrowserWindowController& first = *app.controllers.front();
    BrowserWindowController& second = app.openBrowser(FileURL::fromPath(folder + "/alpha", true), AppDelegate::Placement::tab);
    settle();
    TabGroup* group = first.window()->tabGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group, second.window()->tabGroup());
    EXPECT_EQ(group->count(), 2);
    EXPECT_TRUE(group->isTabBarShown());
    // Chosen explicitly so that the expected selected index of 0 does not depend on which tab
    // opening the second one left in front.
    group->selectWindow(first.window());
    EXPECT_EQ(app.keyController(), &first);

    // The frame belongs to the tab group, so setting it through one tab is enough for the snapshot
    // to carry it for both.
    first.window()->setFrame(QRect(40, 60, 900, 600));
    const auto session = app.currentSnapshot();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->groups.size(), 1u);
    EXPECT_EQ(session->groups[0].tabs.size(), 2u);
    EXPECT_EQ(session->groups[0].selected, 0);
    ASSERT_TRUE(session->groups[0].frame);
    // Stored while both tabs are open. The close below must not overwrite it: the relaunch expects
    // two controllers although one was left.
    SessionStore::save(*session, Defaults::standard());

    second.window()->performClose();
    EXPECT_EQ(app.controllers.size(), 1u);
    EXPECT_FALSE(group->isTabBarShown());

    // A new launch restores both tabs in one window at the saved frame.
    delegate.reset();
    AppDelegate& restored = launch({"quillery"});
    ASSERT_EQ(restored.controllers.size(), 2u);
    Window* window = restored.controllers[0]->window();
    EXPECT_EQ(window->frame(), QRect(40, 60, 900, 600));
    EXPECT_EQ(window->tabGroup(), restored.controllers[1]->window()->tabGroup());
    EXPECT_EQ(restored.controllers[1]->directory, FileURL::fromPath(folder + "/alpha", true));
}

TEST_F(BrowserWindowTest, QuitWithSeveralWindowsAndTabsEndsAndTheNextLaunchShowsThemAll)
{
    AppDelegate& app = launch({"quillery", "--open-at", folder});
    application.setDelegate(&app);
    const FileURL alpha = FileURL::fromPath(folder + "/alpha", true);
    // The first pass adds two tabs to the launch window; the second opens another window and adds
    // two tabs there. That makes 2 groups of 3, or 6 controllers.
    for (int window = 0; window < 2; ++window) {
        if (window > 0)
            app.openBrowser(alpha, AppDelegate::Placement::window);
        app.openBrowser(alpha, AppDelegate::Placement::tab);
        app.openBrowser(FileURL::fromPath(folder, true), AppDelegate::Placement::tab);
    }
    ASSERT_EQ(windows.groups().size(), 2u);
    for (TabGroup* group : windows.groups())
        ASSERT_EQ(group->count(), 3);

    // The real quit, through the menu's action, in the running event loop; the second timer
    // only keeps a failing run from hanging.
    application.setQuitHandler(&Application::quitEventLoop);
    QTimer::singleShot(0, &application, [this] { application.tryToPerform(QStringLiteral("terminate:"), nullptr); });
    QTimer::singleShot(60000, &application, [] { QCoreApplication::exit(1); });
    // An orderly quit ends the loop with 0, while the guard timer would end it with 1 and fail
    // this check.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The controllers must outlive the hiding of their windows; a tab dropped early would be
    // absent from the session that the relaunch reads.
    EXPECT_EQ(app.controllers.size(), 6u) << "no tab closed on its own before the quit";
    for (TabGroup* group : windows.groups())
        EXPECT_FALSE(group->isVisible());

    // Cleared before the reset, so that the application does not keep a pointer to a destroyed
    // delegate.
    application.setDelegate(nullptr);
    delegate.reset();
    AppDelegate& relaunched = launch({"quillery"});
    ASSERT_EQ(relaunched.controllers.size(), 6u);
    ASSERT_EQ(windows.groups().size(), 2u);
    for (TabGroup* group : windows.groups())
        EXPECT_EQ(group->count(), 3);
}

TEST_F(BrowserWindowTest, AutosavedFrameGoesThroughTheDefaults)
{
    AppDelegate& app = launch({"quillery"});
    Window* window = app.controllers.front()->window();
    window->setFrame(QRect(100, 120, 1000, 650));
    // Pending events run first, so a frame write that waits for the event loop has been made
    // before the store is read.
    QCoreApplication::processEvents();
    const auto stored = Defaults::standard().stringValue(DefaultsFrameStore::keyFor(QStringLiteral("QuillstackMainWindow")));
    ASSERT_TRUE(stored);

    // A folder start takes the autosaved frame 26 pt right and down.
    BrowserWindowController& next = app.openBrowser(FileURL::fromPath(folder, true), AppDelegate::Placement::window);
    // With the first window at (100, 120), the new one belongs at (126, 146), so it does not cover
    // the first exactly.
    EXPECT_EQ(next.window()->frame().topLeft(), window->frame().topLeft() + QPoint(26, 26));
}

TEST_F(BrowserWindowTest, SecondLaunchHandsItsFolderToTheRunningProgram)
{
    AppDelegate& app = launch({"quillery"});
    // A socket path inside the temp folder keeps the test apart from a copy of the program that is
    // really running.
    const QString path = QString::fromStdString(temp.path() + "/test.socket");
    SingleInstance instance(path);
    instance.onOpen = [&app](const std::optional<FileURL>& opened) { app.openBrowser(*opened, AppDelegate::Placement::window); };
    ASSERT_TRUE(instance.listen());
    // A second listener on the same socket sees the running one and stays out.
    SingleInstance second(path);
    EXPECT_FALSE(second.listen());

    bool handedOver = false;
    // The hand-off runs on its own thread because the main thread has to keep its event loop
    // turning to receive the folder.
    std::thread client([&] { handedOver = SingleInstance::handOff(FileURL::fromPath(folder + "/alpha", true), path); });
    // QTRY_* only records a Qt test failure, which gtest never sees: wait, then assert.
    (void)QTest::qWaitFor([&] { return app.controllers.size() == 2; }, 5000);
    // EXPECT and not ASSERT: returning here would destroy a thread that has not been joined, and
    // that terminates the process.
    EXPECT_EQ(app.controllers.size(), 2u);
    // handedOver is written by the client thread, so it may be read only after the join.
    client.join();
    settle();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(app.controllers.back()->directory, FileURL::fromPath(folder + "/alpha", true));
    EXPECT_EQ(app.controllers.back()->window()->title(), QStringLiteral("alpha"));
}

TEST(ChromeViewsTest, DividerColumnFindsTheFirstEdgeWithinTheTolerance)
{
    // The tolerance is inclusive: 104 lies exactly 4 from the edge at 100 and matches column 0,
    // while 104.5 is 4.5 away and matches nothing.
    EXPECT_EQ(ColumnHeaderView::dividerColumn(104, {100, 200}, 4), 0);
    EXPECT_EQ(ColumnHeaderView::dividerColumn(104.5, {100, 200}, 4), std::nullopt);
    // The first edge in range wins, not the nearest: 102 is 2 from 100 and 1 from 103, yet the
    // answer is column 0.
    EXPECT_EQ(ColumnHeaderView::dividerColumn(102, {100, 103}, 4), 0);
    EXPECT_EQ(ColumnHeaderView::dividerColumn(197, {100, 200}, 4), 1);
}

TEST(ChromeViewsTest, FloatingPanelWashFollowsWhiteness)
{
    // A whiteness of 0 hides the wash view altogether instead of painting it transparent.
    FloatingPanelView none(QMargins(), 8, 0);
    EXPECT_TRUE(none.wash()->isHidden());
    FloatingPanelView washed(QMargins(), 8, 0.45);
    washed.applyBorder();
    EXPECT_FALSE(washed.wash()->isHidden());
    // In dark appearance the wash has three tenths of its given strength: 0.45 becomes 0.135. The
    // expected value follows the current appearance, so the test passes in both.
    EXPECT_NEAR(washed.washColor().alphaF(), Appearance::shared().isDark() ? 0.135 : 0.45, 0.01);
}

TEST(ChromeViewsTest, PaneRootViewAnswersItsControllerWhileSet)
{
    PaneRootView root;
    // Owned by root through Qt's parent link, so it needs no delete.
    auto* child = new QWidget(&root);
    Responder controller;
    root.setPaneController(&controller);
    // The lookup starts at a plain widget with no controller of its own and has to reach the one
    // set on its ancestor.
    EXPECT_EQ(Responder::owning(child), &controller);
    // Besides testing the cleared state, this detaches the controller before it is destroyed,
    // which happens ahead of root because it was declared later.
    root.setPaneController(nullptr);
    EXPECT_EQ(Responder::owning(child), nullptr);
}

} // namespace
} // namespace qs
