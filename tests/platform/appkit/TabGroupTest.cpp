/*
 * Drives windows through the tab groups that frame them and checks what the group, the window
 * server and the window delegates report. Ordering a window front puts it into a group, new or
 * existing. The group then shows the selected window's title and toolbar and holds the geometry,
 * while the server knows the key window, the list of groups and the saved frames. Tests act on
 * either side, window or group, and expect the other to follow. Content, toolbars and accessories
 * are checked by pointer, since they must survive being moved between windows.
 */
#include "platform/appkit/SavedFrame.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace qs {
namespace {

// Records what a window tells its delegate.
struct RecordingDelegate : WindowDelegate {
    // The answer given to windowShouldClose; false vetoes the close.
    bool allowClose = true;
    int shouldClose = 0, willClose = 0, becameKey = 0, moved = 0, resized = 0;
    bool windowShouldClose(Window&) override
    {
        // Counted before the answer is given, so a refused close shows up as shouldClose 1 and
        // willClose 0.
        ++shouldClose;
        return allowClose;
    }
    void windowWillClose(Window&) override { ++willClose; }
    void windowDidBecomeKey(Window&) override { ++becameKey; }
    void windowDidMove(Window&) override { ++moved; }
    void windowDidEndLiveResize(Window&) override { ++resized; }
};

class TabGroupTest : public ::testing::Test {
protected:
    // A window the way panes make theirs: tabbing preferred, one identifier, a label as
    // content and a toolbar.
    std::unique_ptr<Window> makeWindow(const QString& title)
    {
        // The caller owns the window. It belongs to no group until it is ordered front or added to
        // another window's tabs.
        auto window = std::make_unique<Window>();
        window->setTitle(title);
        // Preferred mode and the shared identifier together let two such windows join one group
        // unasked. Tests that need separate frames change one of the two.
        window->setTabbingMode(TabbingMode::preferred);
        window->setTabbingIdentifier(QStringLiteral("Browser"));
        window->fill(new QLabel(title));
        auto* toolbar = new QToolBar;
        toolbar->addAction(title + QStringLiteral(" tool"));
        window->setToolbar(toolbar);
        return window;
    }

    // Built anew for each test and destroyed after the test body's locals, so it outlives the
    // windows made there.
    WindowServer server;
};

TEST_F(TabGroupTest, TwoWindowsShareAGroupAndTheTabBarHidesWhenOneCloses)
{
    auto a = makeWindow("A");
    auto b = makeWindow("B");
    RecordingDelegate delegateA, delegateB;
    a->setDelegate(&delegateA);
    b->setDelegate(&delegateB);

    a->makeKeyAndOrderFront();
    TabGroup* group = a->tabGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isTabBarShown());

    // The second window joins the existing group of its own accord, lands behind the first tab and
    // is selected at once.
    b->makeKeyAndOrderFront();
    ASSERT_EQ(b->tabGroup(), group);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{a.get(), b.get()}));
    EXPECT_TRUE(group->isTabBarShown());
    EXPECT_EQ(group->tabBar()->tabText(1), "B");
    EXPECT_EQ(group->selectedWindow(), b.get());
    EXPECT_EQ(server.keyWindow(), b.get());
    EXPECT_EQ(group->windowTitle(), "B");

    group->selectWindow(a.get());
    EXPECT_EQ(server.keyWindow(), a.get());
    EXPECT_TRUE(a->isKeyWindow());
    // Once when A was ordered front and once when its tab was selected again.
    EXPECT_EQ(delegateA.becameKey, 2);
    // isVisibleTo asks whether the toolbar would show if the group did, so the check does not
    // depend on the group being on screen.
    EXPECT_TRUE(a->toolbar()->isVisibleTo(group));
    EXPECT_FALSE(b->toolbar()->isVisibleTo(group));

    // Closing the selected tab asks the delegate, tells it, removes the window from the group and
    // passes the key state to the tab that is left.
    a->performClose();
    EXPECT_EQ(delegateA.shouldClose, 1);
    EXPECT_EQ(delegateA.willClose, 1);
    EXPECT_EQ(a->tabGroup(), nullptr);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(group->windows(), (std::vector<Window*>{b.get()}));
    EXPECT_FALSE(group->isTabBarShown());
    EXPECT_EQ(server.keyWindow(), b.get());
    // B became key when it was ordered front, and again when A closed.
    EXPECT_EQ(delegateB.becameKey, 2);
}

TEST_F(TabGroupTest, DelegateCanRefuseTheClose)
{
    auto a = makeWindow("A");
    RecordingDelegate delegate;
    delegate.allowClose = false;
    a->setDelegate(&delegate);
    a->makeKeyAndOrderFront();
    // Watches both attempts, so the count of 1 at the end shows that the refused close did not
    // announce a last window.
    QSignalSpy lastClosed(&server, &WindowServer::lastWindowClosed);

    a->tabGroup()->close(); // the frame's close button
    // The frame's close has to take the same path as performClose: the delegate is asked first,
    // and after a refusal neither willClose nor hiding follows.
    EXPECT_EQ(delegate.shouldClose, 1);
    EXPECT_EQ(delegate.willClose, 0);
    EXPECT_TRUE(a->isVisible());

    delegate.allowClose = true;
    a->performClose();
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(lastClosed.count(), 1);
}

TEST_F(TabGroupTest, TabbingFollowsModeIdentifierAndTheAutomaticSwitch)
{
    auto a = makeWindow("A");
    a->makeKeyAndOrderFront();

    auto own = makeWindow("Own");
    own->setTabbingMode(TabbingMode::disallowed);
    own->makeKeyAndOrderFront();
    EXPECT_NE(own->tabGroup(), a->tabGroup());

    auto other = makeWindow("Other kind");
    other->setTabbingIdentifier(QStringLiteral("Settings"));
    // A goes to the front again so that its group is the one a new window would join. That leaves
    // the differing identifier as the reason for the separate frame.
    a->makeKeyAndOrderFront();
    other->makeKeyAndOrderFront();
    EXPECT_NE(other->tabGroup(), a->tabGroup());

    // From here on even matching mode and identifier do not join windows. Groups that exist
    // already are left alone.
    server.setAllowsAutomaticWindowTabbing(false);
    auto lone = makeWindow("Lone");
    a->makeKeyAndOrderFront();
    lone->makeKeyAndOrderFront();
    EXPECT_NE(lone->tabGroup(), a->tabGroup());
    // A, Own, Other kind and Lone each have a frame to themselves.
    EXPECT_EQ(server.groups().size(), 4u);
    EXPECT_EQ(server.frontGroup(), lone->tabGroup());
}

TEST_F(TabGroupTest, AddTabbedWindowPlacesAboveOrBelowAndOrderOutRemovesTheTab)
{
    auto a = makeWindow("A");
    auto b = makeWindow("B");
    auto c = makeWindow("C");
    // B starts in a frame of its own, so adding it below has to take it out of one group and put
    // it into another. The disallowed mode stops automatic tabbing but not an explicit request.
    b->setTabbingMode(TabbingMode::disallowed);
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    TabGroup* group = a->tabGroup();
    ASSERT_NE(b->tabGroup(), group);

    // Above means after the receiver and below means before it: [A] becomes [A, C] and then [B, A,
    // C].
    a->addTabbedWindow(c.get(), WindowOrdering::above);
    a->addTabbedWindow(b.get(), WindowOrdering::below);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{b.get(), a.get(), c.get()}));
    EXPECT_EQ(a->tabbedWindows(), group->windows());
    EXPECT_EQ(group->selectedWindow(), a.get()) << "adding a tab does not select it";
    QCoreApplication::processEvents(); // b's emptied frame goes away
    EXPECT_EQ(server.groups().size(), 1u);

    // Moving a tab within its group.
    group->insertWindow(c.get(), 0);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{c.get(), b.get(), a.get()}));
    EXPECT_EQ(group->tabBar()->tabText(0), "C");
    // An index equal to the count, 3 while C is still in the list, means the end. C finishes at
    // index 2, because its old place at the front closes up.
    group->insertWindow(c.get(), 3);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{b.get(), a.get(), c.get()}));
    EXPECT_EQ(group->tabBar()->tabText(2), "C");

    QSignalSpy lastClosed(&server, &WindowServer::lastWindowClosed);
    c->orderOut();
    EXPECT_EQ(group->windows(), (std::vector<Window*>{b.get(), a.get()}));
    // A window outside any group reports itself as its only tab, so callers never get an empty
    // list here.
    EXPECT_EQ(c->tabbedWindows(), std::vector<Window*>{c.get()});
    EXPECT_FALSE(c->isVisible());
    b->orderOut();
    a->orderOut();
    // With the last window ordered out no key window remains, yet lastWindowClosed stays silent.
    // Ordering out must not look like the user closing everything.
    EXPECT_EQ(server.keyWindow(), nullptr);
    EXPECT_EQ(lastClosed.count(), 0) << "ordering out is not closing";

    // An ordered-out window comes back with its views.
    c->makeKeyAndOrderFront();
    EXPECT_EQ(server.keyWindow(), c.get());
    // A parent means that the content view sits in a frame again after having been taken out of
    // one.
    EXPECT_EQ(c->contentView()->parentWidget() != nullptr, true);
}

TEST_F(TabGroupTest, TitlesAccessoryAndRepresentedFolderReachTheFrame)
{
    auto a = makeWindow("A");
    auto b = makeWindow("B");
    a->makeKeyAndOrderFront();
    a->addTabbedWindow(b.get(), WindowOrdering::above);
    TabGroup* group = a->tabGroup();

    // A tab title overrides the window title on the tab alone. Renaming the window afterwards
    // changes the frame's title and leaves the tab as it was.
    a->setTabTitle(QStringLiteral("A  |  B"));
    EXPECT_EQ(group->tabBar()->tabText(0), "A  |  B");
    a->setTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(group->windowTitle(), "Renamed");
    EXPECT_EQ(group->tabBar()->tabText(0), "A  |  B");
    // A null string removes the override, and the tab shows the current window title again.
    a->setTabTitle(QString());
    EXPECT_EQ(group->tabBar()->tabText(0), "Renamed");

    a->setRepresentedURL(FileURL::fromPath(std::string("/tmp"), true));
    EXPECT_EQ(group->windowFilePath(), "/tmp");

    auto* pin = new QLabel(QStringLiteral("pin"));
    a->setTabAccessory(pin);
    // Which side holds the close button depends on the style, so both sides are read and the
    // accessory may be on either.
    const QWidget* left = group->tabBar()->tabButton(0, QTabBar::LeftSide);
    const QWidget* right = group->tabBar()->tabButton(0, QTabBar::RightSide);
    EXPECT_TRUE(left == pin || right == pin);
    EXPECT_NE(left == pin ? right : left, nullptr) << "the close button stays beside the accessory";
    // Leaving the group hands the accessory back to its window, undeleted.
    a->orderOut();
    // Work queued by the emptied frame runs before the check, since an accessory still parented to
    // that frame would be destroyed along with it.
    QCoreApplication::processEvents();
    EXPECT_EQ(a->tabAccessory(), pin);
}

TEST_F(TabGroupTest, ATabClosesByItsCloseButtonAndByAMiddleClickBesideItsPin)
{
    auto a = makeWindow("A");
    auto b = makeWindow("B");
    auto c = makeWindow("C");
    RecordingDelegate delegateA, delegateB, delegateC;
    a->setDelegate(&delegateA);
    b->setDelegate(&delegateB);
    c->setDelegate(&delegateC);
    a->makeKeyAndOrderFront();
    a->addTabbedWindow(b.get(), WindowOrdering::above);
    // Added above B and not above A, which gives the order A, B, C that the indices below rely on.
    b->addTabbedWindow(c.get(), WindowOrdering::above);
    TabGroup* group = a->tabGroup();
    for (Window* window : {a.get(), b.get(), c.get()})
        window->setTabAccessory(new QLabel(QStringLiteral("pin")));
    group->show();
    QTabBar* bar = group->tabBar();
    ASSERT_EQ(bar->count(), 3);

    // Every tab shows its close button beside its window's pin.
    for (int index = 0; index < bar->count(); ++index) {
        // The group's windows and the bar's tabs must run in the same order, because the index is
        // used for both.
        const QWidget* pin = group->windows()[size_t(index)]->tabAccessory();
        QWidget* left = bar->tabButton(index, QTabBar::LeftSide);
        QWidget* right = bar->tabButton(index, QTabBar::RightSide);
        ASSERT_TRUE(left == pin || right == pin) << index;
        QWidget* close = left == pin ? right : left;
        ASSERT_NE(close, nullptr) << index;
        EXPECT_TRUE(close->isVisibleTo(bar)) << index;
        EXPECT_TRUE(pin->isVisibleTo(bar)) << index;
    }

    // The close button of the middle tab closes that window alone.
    QWidget* bClose = bar->tabButton(1, QTabBar::LeftSide) == b->tabAccessory() ? bar->tabButton(1, QTabBar::RightSide)
                                                                                  : bar->tabButton(1, QTabBar::LeftSide);
    // Clicks the button widget itself, at its own centre. The delegate counts and the remaining
    // list then show that neither neighbour was hit.
    QTest::mouseClick(bClose, Qt::LeftButton, {}, bClose->rect().center());
    EXPECT_EQ(delegateB.willClose, 1);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{a.get(), c.get()}));

    // A middle click on a tab closes that tab.
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(delegateA.willClose, 1);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{c.get()}));
    EXPECT_EQ(delegateC.willClose, 0);
}

TEST_F(TabGroupTest, FramesSurviveTheirSavedFrameText)
{
    auto a = makeWindow("A");
    // Set while the window has no group yet; the group it gets when ordered front must take this
    // frame over.
    a->setFrame(QRect(40, 60, 900, 640));
    a->makeKeyAndOrderFront();
    EXPECT_EQ(a->frame(), QRect(40, 60, 900, 640));
    // Changes the group and not the window, as a user dragging the frame would. The saved text has
    // to reflect the group's geometry.
    a->tabGroup()->setGeometry(QRect(70, 80, 1000, 720));
    const QString text = a->savedFrameText();

    auto b = makeWindow("B");
    // Without this B could join A's group and share its geometry, and the comparison below would
    // prove nothing.
    b->setTabbingMode(TabbingMode::disallowed);
    ASSERT_TRUE(b->setFrameFromText(text));
    EXPECT_EQ(b->frame(), QRect(70, 80, 1000, 720));
    b->makeKeyAndOrderFront();
    EXPECT_EQ(b->tabGroup()->geometry(), QRect(70, 80, 1000, 720));
    EXPECT_EQ(b->savedFrameText(), text);

    // A window leaving its group keeps the group's frame.
    a->tabGroup()->setGeometry(QRect(10, 20, 800, 500));
    a->orderOut();
    // The frame is copied back to the window as it leaves, so it reopens where the group last
    // stood.
    EXPECT_EQ(a->frame(), QRect(10, 20, 800, 500));
}

TEST_F(TabGroupTest, SavedFrameTextRejectsMalformedText)
{
    // The first four numbers are x, y, width and height.
    EXPECT_EQ(parseSavedFrame("1 2 3 4"), QRect(1, 2, 3, 4));
    // Surplus spaces are skipped, and numbers after the fourth do not affect the result.
    EXPECT_EQ(parseSavedFrame("  1 2  3 4 0 0 800 600 "), QRect(1, 2, 3, 4));
    // In order: nothing, too few numbers, a word among them, zero width, negative height, and a
    // notation with braces. Width and height must both be positive.
    for (const char* bad : {"", "1 2 3", "1 2 x 4", "1 2 0 4", "1 2 3 -4", "{{1, 2}, {3, 4}}"})
        EXPECT_EQ(parseSavedFrame(bad), std::nullopt) << bad;
    auto window = makeWindow("A");
    window->setFrame(QRect(5, 5, 300, 200));
    EXPECT_FALSE(window->setFrameFromText("garbage"));
    // Text that fails to parse leaves the frame as it was, not half applied.
    EXPECT_EQ(window->frame(), QRect(5, 5, 300, 200));
}

TEST_F(TabGroupTest, AutosavedFrameIsStoredOnMoveAndReadByName)
{
    auto a = makeWindow("A");
    RecordingDelegate delegate;
    a->setDelegate(&delegate);
    EXPECT_FALSE(a->setFrameUsingName("Main")) << "nothing saved yet";
    // Naming the window turns storing on: later changes of its frame go into the server's store
    // under this name.
    a->setFrameAutosaveName("Main");
    a->center();
    a->makeKeyAndOrderFront();
    a->tabGroup()->setGeometry(QRect(100, 120, 960, 600));
    // Only required to be above zero, so the exact number of move and resize events that the
    // platform delivers does not matter.
    EXPECT_GT(delegate.moved, 0);
    EXPECT_GT(delegate.resized, 0);
    ASSERT_TRUE(server.frameStore().savedFrame("Main").has_value());

    auto b = makeWindow("B");
    // B has never been shown and shares only the name and the server with A, so its frame can only
    // come from the store.
    ASSERT_TRUE(b->setFrameUsingName("Main"));
    EXPECT_EQ(b->frame(), QRect(100, 120, 960, 600));
}

TEST_F(TabGroupTest, MinimumSizeBoundsTheFrame)
{
    auto a = makeWindow("A");
    a->setMinimumSize(QSize(760, 440));
    // 300 by 200 is below the minimum both ways, so the size is raised to 760 by 440.
    a->setFrame(QRect(0, 0, 300, 200));
    EXPECT_EQ(a->frame().size(), QSize(760, 440));
    a->makeKeyAndOrderFront();
    // The group takes the limit over, which makes it hold for resizing the frame itself too.
    EXPECT_EQ(a->tabGroup()->minimumSize(), QSize(760, 440));
}

TEST_F(TabGroupTest, EachTabKeepsItsFirstResponder)
{
    auto a = makeWindow("A");
    auto b = makeWindow("B");
    auto* fieldA = new QLineEdit;
    auto* otherA = new QLineEdit;
    auto* fieldB = new QLineEdit;
    a->fill(fieldA);
    // The first field must survive this second fill and stay able to take the focus, as it becomes
    // first responder below.
    a->fill(otherA);
    b->fill(fieldB);
    a->makeKeyAndOrderFront();
    a->addTabbedWindow(b.get(), WindowOrdering::above);
    TabGroup* group = a->tabGroup();
    group->activateWindow();
    // Qt reports a focus widget only while a window of the application is active, so the focus
    // checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));

    QSignalSpy changedA(a.get(), &Window::firstResponderChanged);
    a->makeFirstResponder(fieldA);
    EXPECT_EQ(a->firstResponder(), fieldA);
    otherA->setFocus(); // focus moved by the user, not through the window
    EXPECT_EQ(a->firstResponder(), otherA);
    // One signal for makeFirstResponder and one for the direct setFocus: the window has to notice
    // focus changes it did not make.
    ASSERT_EQ(changedA.count(), 2);
    EXPECT_EQ(changedA.last().at(0).value<QWidget*>(), otherA);

    group->selectWindow(b.get());
    b->makeFirstResponder(fieldB);
    EXPECT_EQ(QApplication::focusWidget(), fieldB);
    group->selectWindow(a.get());
    // A gets back the field that last had the focus, not the one set through makeFirstResponder. B
    // still remembers its own field while A has the focus.
    EXPECT_EQ(QApplication::focusWidget(), otherA);
    EXPECT_EQ(b->firstResponder(), fieldB);
}

// Content and toolbar can leave their window and come back: the views of one window are
// shown beside another's in a split while the first window is ordered out.
TEST_F(TabGroupTest, ContentMovesIntoAnotherWindowAndBack)
{
    auto host = makeWindow("Host");
    auto guest = makeWindow("Guest");
    auto* hostRoot = new QLabel(QStringLiteral("host root"));
    auto* guestRoot = new QLabel(QStringLiteral("guest root"));
    host->fill(hostRoot);
    guest->fill(guestRoot);
    host->makeKeyAndOrderFront();
    host->addTabbedWindow(guest.get(), WindowOrdering::above);
    TabGroup* group = host->tabGroup();
    // A QPointer turns null when its object is destroyed, so the assertion near the end proves
    // that both toolbars lived through the moves.
    QPointer<QWidget> hostToolbar = host->toolbar();
    QPointer<QWidget> guestToolbar = guest->toolbar();

    // Pin: the guest's window goes away, its views move into the host's split.
    guest->orderOut();
    // Replacing a toolbar hands the previous one back to the caller instead of deleting it, and
    // null leaves the window without one.
    EXPECT_EQ(guest->setToolbar(nullptr), guestToolbar.data());
    auto* split = new SplitView(Qt::Horizontal);
    // Adding a view to the split reparents it, so both roots have left their windows' content
    // before the split becomes the host's content.
    split->addArrangedSubview(hostRoot);
    split->addArrangedSubview(guestRoot);
    host->fill(split);
    EXPECT_EQ(group->count(), 1);
    EXPECT_FALSE(group->isTabBarShown());
    EXPECT_TRUE(group->isAncestorOf(guestRoot));
    EXPECT_TRUE(guestRoot->isVisibleTo(group));
    EXPECT_EQ(host->setToolbar(guestToolbar), hostToolbar.data()) << "the active guest's toolbar shows";
    EXPECT_TRUE(group->isAncestorOf(guestToolbar));

    // Unpin: everything goes back where it came from, nothing was deleted on the way.
    EXPECT_EQ(host->setToolbar(hostToolbar), guestToolbar.data());
    guest->setToolbar(guestToolbar);
    host->fill(hostRoot);
    guest->fill(guestRoot);
    // Only after both roots have been moved out, because deleting a widget deletes the children it
    // still has.
    delete split;
    host->addTabbedWindow(guest.get(), WindowOrdering::above);
    ASSERT_TRUE(hostToolbar && guestToolbar);
    EXPECT_EQ(group->windows(), (std::vector<Window*>{host.get(), guest.get()}));
    EXPECT_TRUE(guest->contentView()->isAncestorOf(guestRoot));
    EXPECT_TRUE(host->contentView()->isAncestorOf(hostRoot));
    EXPECT_EQ(guest->toolbar(), guestToolbar.data());
}

TEST_F(TabGroupTest, ScreenshotOfTwoTabs)
{
    auto a = makeWindow("Documents");
    auto b = makeWindow("Downloads");
    a->setFrame(QRect(0, 0, 640, 400));
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    TabGroup* group = a->tabGroup();
    ASSERT_EQ(group->count(), 2);
    QCoreApplication::processEvents();

    test::TempDir dir;
    const QString path = QString::fromStdString(dir / "tab-group.png");
    // Renders the widget tree itself, so nothing lying over the window can get into the picture.
    const QPixmap shot = group->grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(path, "PNG"));
    EXPECT_GT(std::filesystem::file_size(path.toStdString()), 0u);
    const QImage image(path);
    // The saved image counts device pixels and the group's size logical ones; they agree at a
    // device pixel ratio of 1.
    EXPECT_EQ(image.size(), group->size());
}

} // namespace
} // namespace qs
