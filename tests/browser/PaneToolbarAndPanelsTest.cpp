/*
 * Checks a browser pane's toolbar and its side panels by driving a real pane and reading back the
 * widgets, stored defaults and notifications that result. One fixture launches a pane on a small
 * folder tree and, where a test needs it, removes a toolbar item and inserts it again, so that the
 * control must take its state from the pane rather than from earlier updates. The other fixture
 * builds the application delegate itself on a fake main queue, so delayed divider moves happen
 * when a test runs the queue. Its tests compare three effects of a panel change: the split's
 * layout, the remembered default and the count of session notifications.
 */
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "browser/PaneRootView.h"
#include "browser/ToolbarGroupView.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Toolbar.h"
#include "platform/foundation/DefaultsValue.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"
#include "views/PreviewPaneView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qs::paneToolbarTest {

using Ids = BrowserWindowController::ToolbarIdentifiers;

// Each test gets its own temporary tree and pane. Projects holds one folder and one file, which is
// enough for the folder tree control to be on; Empty is there for the opposite case.
class PaneToolbarTest : public ::testing::Test {
protected:
    // The files are written before the pane is launched, so its first listing of Projects already
    // contains them.
    PaneToolbarTest()
    {
        temp.write("Projects/alpha/inner.txt", "x");
        temp.write("Projects/a.txt", "a");
        temp.mkdir("Empty");
        launched = std::make_unique<test::LaunchedPane>(temp / "Projects");
    }
    BrowserWindowController& pane() { return launched->pane(); }
    // Dereferences the cast result, so the pane must have its toolbar by the time this is called.
    // The first test asserts that before using it.
    Toolbar& toolbar() { return *qobject_cast<Toolbar*>(pane().ownToolbar.data()); }

    // Makes the item again, as the toolbar does when it inserts one.
    void recreate(const QString& identifier)
    {
        // The index is taken before the removal so that the new item lands in the slot the old one
        // had. Pointers to the old control must not be used afterwards; callers read the pane's
        // control members again.
        const int index = toolbar().indexOf(identifier);
        ASSERT_GE(index, 0);
        toolbar().removeItem(index);
        ASSERT_TRUE(toolbar().insertItem(identifier, index));
    }

    // A null control gives an empty vector. That equals neither of the four-element vectors the
    // tests compare with, so a missing control fails the comparison instead of crashing.
    static std::vector<bool> enabledSegments(const SegmentedControl* control)
    {
        std::vector<bool> enabled;
        for (int i = 0; control && i < control->segmentCount(); ++i)
            enabled.push_back(control->isEnabled(i));
        return enabled;
    }

    // Declared before the pane so that it is destroyed after it: the folder outlives the pane that
    // shows it.
    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PaneToolbarTest, TheDefaultToolbarFromTheLeadingEdge)
{
    ASSERT_TRUE(pane().ownToolbar);
    EXPECT_EQ(toolbar().objectName(), QStringLiteral("main"));
    EXPECT_EQ(toolbar().itemIdentifiers(),
        (QStringList {Ids::navigation, Ids::refresh, Ids::folderTree, Toolbar::flexibleSpaceIdentifier, Ids::viewMode,
            Toolbar::flexibleSpaceIdentifier, Ids::actions, Ids::panelToggles, Ids::search}));
    // Update is not among the default items, and the button pointer is set only while that item is
    // in the toolbar, as the next test shows.
    EXPECT_FALSE(pane().updateButton);

    // Each control: its label, and its segments' symbols and texts.
    struct Expected {
        QString identifier, label;
        QStringList symbols, labels;
        SegmentedControl::Tracking tracking;
    };
    // The order of the segments matters beyond this test: other tests click and query them by
    // index, such as 3 for Gallery or 2 for More.
    const Expected controls[] = {
        {Ids::navigation, "Back/Forward", {"chevron.left", "chevron.right"}, {"Back", "Forward"},
            SegmentedControl::Tracking::momentary},
        {Ids::refresh, "Refresh", {"arrow.clockwise"}, {"Refresh (Ctrl+R)"}, SegmentedControl::Tracking::momentary},
        {Ids::folderTree, "Folders", {"chevron.left.2", "chevron.left", "chevron.right", "chevron.right.2"},
            {"Collapse All Folders", "Close the Deepest Open Level", "Open Every Folder on the Next Level",
                "Open All Folders and Everything Inside Them"},
            SegmentedControl::Tracking::momentary},
        {Ids::viewMode, "View", {"square.grid.2x2", "list.bullet", "rectangle.split.3x1", "squares.below.rectangle"},
            {"Icons", "List", "Columns", "Gallery"}, SegmentedControl::Tracking::selectOne},
        {Ids::actions, "Actions", {"square.and.arrow.up", "tag", "ellipsis"}, {"Share", "Tags", "More"},
            SegmentedControl::Tracking::momentary},
        {Ids::panelToggles, "Panels", {"sidebar.left", "rectangle.bottomthird.inset.filled", "sidebar.right"},
            {"Sidebar", "Terminal", "Claude & Codex"}, SegmentedControl::Tracking::selectAny},
    };
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.identifier.toStdString());
        const ToolbarItem& item = toolbar().item(toolbar().indexOf(expected.identifier));
        EXPECT_EQ(item.label, expected.label);
        EXPECT_EQ(item.toolTip, expected.label);
        // An item's view is a group that wraps the control, so the segmented control is reached
        // through content() rather than by casting the view itself.
        const auto* group = qobject_cast<ToolbarGroupView*>(item.view);
        ASSERT_TRUE(group);
        const auto* control = qobject_cast<SegmentedControl*>(group->content());
        ASSERT_TRUE(control);
        EXPECT_EQ(control->tracking(), expected.tracking);
        QStringList symbols, labels;
        for (int i = 0; i < control->segmentCount(); ++i) {
            symbols << control->segment(i).symbol;
            labels << control->segment(i).label;
            // The segments are drawn as symbols, so the label has to reach the user as the
            // button's tooltip and as its accessible name.
            EXPECT_EQ(control->button(i)->toolTip(), control->segment(i).label);
            EXPECT_EQ(control->button(i)->accessibleName(), control->segment(i).label);
        }
        EXPECT_EQ(symbols, expected.symbols);
        EXPECT_EQ(labels, expected.labels);
    }
    EXPECT_EQ(pane().searchFieldRef->placeholderText(), QStringLiteral("Filter or Search"));
    EXPECT_EQ(pane().searchFieldRef->accessibleName(), QStringLiteral("Filter this folder by name, or search"));

    // The window as the user sees it, kept as an artefact of the run.
    TabGroup* frame = pane().window()->tabGroup();
    frame->resize(1080, 700);
    QTest::qWait(200); // lets the offscreen frame lay itself out and paint before the grab
    const QPixmap shot = frame->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(temp / "toolbar.png")));
    shot.save(QStringLiteral("/tmp/quillery-toolbar.png"));
}

TEST_F(PaneToolbarTest, NavigationalItemsStayLeadingAndUnknownIdentifiersInsertNothing)
{
    // Index 99 lies far past the end and is still accepted. The item is placed after Back/Forward,
    // Refresh and Folders, which hold 0 to 2, so it gets index 3.
    ASSERT_TRUE(toolbar().insertItem(Ids::update, 99));
    EXPECT_EQ(toolbar().itemIdentifiers().indexOf(Ids::update), 3) << "after the three navigational items";
    ASSERT_TRUE(pane().updateButton);
    EXPECT_EQ(toolbar().item(3).label, QStringLiteral("Update"));
    // Asking for index 0 cannot put a plain item before the leading group. That group now has four
    // members, Update included, so the first free place is 4.
    ASSERT_TRUE(toolbar().insertItem(Ids::viewMode, 0));
    EXPECT_EQ(toolbar().itemIdentifiers().indexOf(Ids::viewMode), 4) << "a plain item never goes before them";
    EXPECT_FALSE(toolbar().insertItem(QStringLiteral("unknown"), 0));
    toolbar().removeItem(toolbar().indexOf(Ids::update));
    EXPECT_FALSE(pane().updateButton) << "the button goes with its item";
}

TEST_F(PaneToolbarTest, TheViewControlShowsThePanesModeWhenMade)
{
    // The mode is changed first and the item made afterwards, so the selection seen below comes
    // from the making of the control. Segment 3 is Gallery and segment 1 is List.
    pane().switchViewMode(ViewMode::gallery, false);
    recreate(Ids::viewMode);
    EXPECT_TRUE(pane().viewModeControl->isSelected(3));
    EXPECT_FALSE(pane().viewModeControl->isSelected(1));
    // The other direction: clicking the first segment, Icons, changes the pane's mode.
    pane().viewModeControl->performClick(0);
    EXPECT_EQ(pane().viewMode, ViewMode::icons);
}

TEST_F(PaneToolbarTest, TheFolderTreeControlIsOnOnlyForAListWithFolders)
{
    const std::vector<bool> on(4, true), off(4, false);
    EXPECT_EQ(enabledSegments(pane().treeControl), on);
    for (const ViewMode mode : {ViewMode::icons, ViewMode::columns, ViewMode::gallery}) {
        pane().switchViewMode(mode, false);
        // The control is made again in each mode, and treeControl is read only after that, since
        // the earlier control went with its item.
        recreate(Ids::folderTree);
        EXPECT_EQ(enabledSegments(pane().treeControl), off) << int(mode);
    }
    pane().switchViewMode(ViewMode::list, false);
    recreate(Ids::folderTree);
    EXPECT_EQ(enabledSegments(pane().treeControl), on);
    // Back in list mode, the folder now has no entries at all, so there is nothing to expand and
    // the four segments go off for that reason alone.
    launched->show(temp / "Empty");
    recreate(Ids::folderTree);
    EXPECT_EQ(enabledSegments(pane().treeControl), off) << "no root is a folder";
}

TEST_F(PaneToolbarTest, ActionsShareBeepsTagsStaysOffAndMoreListsThreeCommands)
{
    // Checked once on the control from launch and once on a remade one, because the disabled state
    // has to be applied each time the item is built.
    EXPECT_FALSE(pane().actionsControl->isEnabled(1));
    recreate(Ids::actions);
    SegmentedControl* actions = pane().actionsControl;
    EXPECT_FALSE(actions->isEnabled(1)) << "Tags stays disabled after the item is made again";
    EXPECT_TRUE(actions->isEnabled(0));

    // With nothing selected there is nothing to share, so the click on Share answers with one beep
    // instead of a menu.
    pane().deselectAllViews();
    actions->performClick(0);
    EXPECT_EQ(launched->beeps.count, 1);

    actions->performClick(2);
    ASSERT_TRUE(pane().moreMenu);
    QStringList rows;
    for (QAction* item : pane().moreMenu->actions())
        rows << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(rows, (QStringList {"Get Info", "-", "Go to Folder…", "Refresh"}));
    for (QAction* item : pane().moreMenu->actions()) {
        EXPECT_TRUE(item->shortcut().isEmpty());
        if (!item->isSeparator()) {
            // Each command is aimed at this pane explicitly, so choosing it does not depend on
            // where the focus is when the menu closes.
            EXPECT_EQ(launched->router.explicitTarget(item), &pane()) << item->text().toStdString();
        }
    }
    pane().moreMenu->close();
}

TEST_F(PaneToolbarTest, TheShareSegmentOpensItsMenuUnderTheControl)
{
    // Share needs a selection; without one it would beep, as the test above shows, and no menu
    // would open.
    pane().selectAndReveal(FileURL::fromPath(temp / "Projects/a.txt", false));
    SegmentedControl* actions = pane().actionsControl;
    const auto buttons = actions->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    // Share is the first segment, and the first tool button found among the control's children is
    // taken for it. A change in the order in which the buttons are made would break this lookup.
    QToolButton* share = buttons.front();
    QTest::mouseClick(share, Qt::LeftButton, {}, share->rect().center());
    launched->settle();
    QMenu* shown = nullptr;
    // The search goes by object name and keeps a visible match, so a hidden menu of that name
    // under the root view is not mistaken for the one just opened.
    for (QMenu* menu : pane().rootView->findChildren<QMenu*>(QStringLiteral("shareMenu")))
        if (menu->isVisible())
            shown = menu;
    ASSERT_TRUE(shown);
    const QPoint underControl = actions->mapToGlobal(QPoint(0, actions->height()));
    // Up to 8 pixels of offset are allowed sideways and downwards, but the menu may not start
    // above the control's lower edge and cover it.
    EXPECT_LE(std::abs(shown->pos().x() - underControl.x()), 8);
    EXPECT_GE(shown->pos().y(), underControl.y());
    EXPECT_LE(shown->pos().y() - underControl.y(), 8);
    shown->close();
}

TEST_F(PaneToolbarTest, BackSegmentWithoutHistoryChangesNothing)
{
    // Copied before the click, so the comparison below is with the folder shown earlier and not
    // with the pane's current value.
    const FileURL shown = pane().directory;
    pane().navControl->performClick(0);
    launched->settle();
    EXPECT_EQ(pane().directory, shown);
    EXPECT_FALSE(pane().navControl->isEnabled(0));
}

// Panels, on a pane whose delegate runs its delayed work on a queue the test drives.
class PanePanelsTest : public ::testing::Test {
protected:
    PanePanelsTest()
    {
        // These defaults outlive a single test, so a choice stored by an earlier one would change
        // the panels at launch. They must be gone before the delegate starts.
        for (const QString& key : {SessionStore::defaultsKey, BrowserWindowController::sidebarVisibleKey,
                 BrowserWindowController::previewVisibleKey, QStringLiteral("QuillstackLastViewMode")})
            Defaults::standard().remove(key);
        temp.write("Projects/a.txt", "a");
        temp.write("Projects/b.txt", "b");
        SheetPresenter::install(&sheets);
        application.observe(windows);
        application.setQuitHandler([] { });
        router.setApplicationResponder(&application);
        delegate = std::make_unique<AppDelegate>(queue);
        delegate->launchArguments = {"quillery", "--open-at", temp / "Projects"};
        delegate->applicationDidFinishLaunching();
        settle();
        // Observed only after launch has settled, so pings starts at 0 and counts just the session
        // changes a test itself causes.
        sessionPings = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("QuillstackSessionDidChange"), [this](const Notification&) { ++pings; });
    }
    ~PanePanelsTest() override
    {
        // The observer refers to this fixture and is removed before anything else. The delegate
        // then goes while the fake sheet presenter is still installed, and the presenter is
        // uninstalled last.
        sessionPings.remove();
        settle();
        delegate.reset();
        SheetPresenter::install(nullptr);
    }
    void settle()
    {
        // Finished tasks can post events, and handling those can start new tasks, so one round may
        // not be enough. The fake main queue is not run here; tests call runDue() for that.
        for (int round = 0; round < 3; ++round) {
            Tasks::shared().waitForDone();
            QCoreApplication::processEvents();
        }
    }
    BrowserWindowController& pane() { return *delegate->controllers.front(); }

    test::TempDir temp;
    // Member order matters: the router is constructed from windows, so windows has to come first
    // and is destroyed after it.
    WindowServer windows {std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    ActionRouter router {windows};
    Application application;
    FakeSheetPresenter sheets;
    FakeMainQueue queue;
    std::unique_ptr<AppDelegate> delegate;
    ObserverToken sessionPings;
    int pings = 0;
};

TEST_F(PanePanelsTest, AskingForTheSidebarStateItHasChangesNothing)
{
    BrowserWindowController& p = pane();
    ASSERT_TRUE(p.sidebarVisible);
    // The request below matches the present state, so it has to leave the sizes, the stored
    // default and the notification count alone, even though it asks to be remembered.
    const QList<int> sizes = p.contentSplit->sizes();
    p.setSidebarVisible(true, true);
    EXPECT_EQ(pings, 0);
    EXPECT_FALSE(Defaults::standard().boolValue(BrowserWindowController::sidebarVisibleKey).has_value());
    EXPECT_EQ(p.contentSplit->sizes(), sizes);
}

TEST_F(PanePanelsTest, ShowingTheSidebarPutsItsDividerAt212AndRememberingIsAChoice)
{
    BrowserWindowController& p = pane();
    p.window()->tabGroup()->resize(1080, 700);
    settle();
    // Moves the divider to 300 first. If it is later at sidebarWidth, showing the sidebar put it
    // there, and it is not just a leftover position.
    p.contentSplit->setPosition(300, 0);

    // Hidden for pinning: the stored choice stays.
    p.setSidebarVisible(false, false);
    EXPECT_FALSE(Defaults::standard().boolValue(BrowserWindowController::sidebarVisibleKey).has_value());
    EXPECT_EQ(pings, 0);
    // Hiding takes the container out of the split altogether, hence -1, rather than leaving it
    // there with no width.
    EXPECT_EQ(p.contentSplit->indexOf(p.sidebarContainer), -1);
    EXPECT_FALSE(p.panelToggleControl->isSelected(0));

    // Unlike the call above, a click on the toggle is the user's own choice, so it is stored and
    // announced once.
    p.panelToggleControl->performClick(0);
    EXPECT_TRUE(p.sidebarVisible);
    EXPECT_TRUE(p.panelToggleControl->isSelected(0));
    EXPECT_EQ(p.contentSplit->indexOf(p.sidebarContainer), 0);
    EXPECT_EQ(p.contentSplit->positionOfDivider(0), BrowserWindowController::sidebarWidth);
    EXPECT_EQ(Defaults::standard().boolValue(BrowserWindowController::sidebarVisibleKey), true);
    EXPECT_EQ(pings, 1);
    // The sidebar keeps its width, the centre takes the change.
    EXPECT_EQ(p.contentSplit->holdingPriority(0), 260);
    EXPECT_EQ(p.contentSplit->holdingPriority(1), 250);
}

TEST_F(PanePanelsTest, ThePreviewDividerLeavesTheFileViewsAtLeast400)
{
    BrowserWindowController& p = pane();
    struct Case {
        int width;
        std::optional<int> divider; // nothing: left where the split put it
    };
    // The closure gives max(400, width - 260). For 700 that is 440; for 600 it would be 340, so
    // the minimum of 400 wins. A split with no width yet is left alone, although the closure would
    // answer 400.
    for (const Case& c : {Case {700, 440}, Case {600, 400}, Case {0, std::nullopt}}) {
        SCOPED_TRACE(c.width);
        SplitView split(Qt::Horizontal);
        auto* left = new QWidget, *right = new QWidget;
        split.addArrangedSubview(left);
        split.addArrangedSubview(right);
        split.resize(c.width, 300);
        if (c.width > 0) {
            split.show();
            // Halves put the divider near 350 or 300, away from both expected results, so a move
            // that never happened is noticed.
            split.setSizes({c.width / 2, c.width / 2});
        }
        ASSERT_EQ(split.width(), c.width);
        const int before = split.positionOfDivider(0);
        p.sizeNewPane(&split, true, [](int width) { return std::max(400, width - 260); });
        EXPECT_EQ(split.positionOfDivider(0), before) << "nothing moves before the queue's next pass";
        queue.runDue();
        EXPECT_EQ(split.positionOfDivider(0), c.divider.value_or(before));
    }
}

TEST_F(PanePanelsTest, APreviewToggleIsForLaterPanesAndShowsOnlyLoadedItems)
{
    BrowserWindowController& first = pane();
    ASSERT_FALSE(first.previewVisible);
    first.togglePreviewPane();
    // The pane is added by the toggle, while its divider is placed on the queue's next pass, which
    // has to be run by hand here.
    queue.runDue();
    EXPECT_TRUE(first.previewVisible);
    EXPECT_EQ(first.centerRightSplit->indexOf(first.previewPane), 1);
    EXPECT_EQ(Defaults::standard().boolValue(BrowserWindowController::previewVisibleKey), true);
    EXPECT_EQ(pings, 0) << "the preview choice is no session change";

    // The toggle above stored the preview as visible, and a newly opened pane takes its starting
    // state from that default.
    BrowserWindowController& later
        = delegate->openBrowser(FileURL::fromPath(temp / "Projects", true), AppDelegate::Placement::window);
    settle();
    EXPECT_TRUE(later.previewVisible);
    later.togglePreviewPane();
    EXPECT_TRUE(first.previewVisible) << "an open pane keeps its own";
    // The hidden preview is out of the split and has no parent widget, so it is detached rather
    // than merely invisible.
    EXPECT_EQ(later.centerRightSplit->indexOf(later.previewPane), -1);
    EXPECT_FALSE(later.previewPane->parent());

    // A selected URL that is no loaded item stays out; the preview follows the selection by itself.
    first.selectAndReveal(FileURL::fromPath(temp / "Projects/a.txt", false));
    settle();
    EXPECT_EQ(first.previewPane->shownURL(), FileURL::fromPath(temp / "Projects/a.txt", false));
    // Three URLs go in and two items come out: x.txt is not loaded and is dropped. The result
    // keeps the order asked for, b before a, not the order of the list.
    const std::vector<FileItem> shown = first.previewItems({FileURL::fromPath(temp / "Elsewhere/x.txt", false),
        FileURL::fromPath(temp / "Projects/b.txt", false), FileURL::fromPath(temp / "Projects/a.txt", false)});
    std::vector<QString> names;
    for (const FileItem& item : shown)
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<QString> {"b.txt", "a.txt"}));
}

} // namespace qs::paneToolbarTest
