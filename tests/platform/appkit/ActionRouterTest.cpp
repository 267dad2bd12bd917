/*
 * Checks how an action finds the object that performs it, and how key presses are weighed against
 * menu shortcuts. The fixture puts one pane's view tree into a window; tests bind menu items to
 * selectors through the router, then emit aboutToShow, trigger items or send keys. What was
 * performed is read from the responders' own lists, and keys that nobody claimed are read from the
 * focused view. An item's enabled state is brought up to date when the menu opens or its shortcut
 * is pressed, so tests do one of these before they read it.
 */
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace qs {
namespace {

// A responder standing for a pane: it answers the actions it was given, validates them by a
// switch, and counts what it performed.
class PaneResponder : public Responder {
public:
    explicit PaneResponder(QStringList actions)
    {
        // Each handler holds its own copy of the selector, so performed lists selectors in the
        // order they arrived. It also holds this, so the responder must stay at its address while
        // handlers can run.
        for (const QString& action : actions)
            setActionHandler(action, [this, action](QObject*) { performed.append(action); });
    }
    bool validate(const Selector& action, QAction* item) override
    {
        // Retitling is a side effect of validation and needs an item; with a null item the answer
        // is still given.
        if (item && action == QLatin1String("toggle:"))
            item->setText(QStringLiteral("Toggled Title"));
        return enabled;
    }
    // One switch for the whole responder: false refuses whichever action is validated.
    bool enabled = true;
    QStringList performed;
};

// Records the keys (other than modifier keys alone) that reach it.
class KeyTarget : public QWidget {
public:
    KeyTarget() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest::keyClick with modifiers first sends presses of the modifier keys themselves, so
        // without this test a Ctrl+Shift+N click would list three keys instead of one.
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift)
            pressed.append(event->key());
    }
};

class ActionRouterTest : public ::testing::Test {
protected:
    ActionRouterTest()
    {
        router.setApplicationResponder(&application);
        // Counts quits in place of ending the test process.
        application.setQuitHandler([this] { ++quits; });
        // The pane's view tree: a root the pane owns, holding a focusable view.
        root = new QWidget;
        auto* layout = new QVBoxLayout(root);
        focusTarget = new KeyTarget;
        layout->addWidget(focusTarget);
        // The pane is tied to the root, not to the focused view, so the router has to climb from
        // focusTarget to its parent to find it.
        Responder::attach(root, &pane);
        window.fill(root);
        window.makeKeyAndOrderFront();
        window.makeFirstResponder(focusTarget);
    }

    // Puts a menu with one item for the action into the window's menu bar.
    QAction* addMenuItem(const QString& action, const QKeySequence& shortcut, Responder* target = nullptr)
    {
        // The first call makes the menu and later calls add to it. It has no parent widget, so
        // menuOwner deletes it.
        if (!menu) {
            menu = new QMenu(QStringLiteral("File"));
            menuOwner.reset(menu);
            server.setMainMenu({menu});
            router.watchMenu(menu);
        }
        // The selector doubles as the title, which lets a test see when validation has changed the
        // text.
        QAction* item = menu->addAction(action);
        item->setShortcut(shortcut);
        router.bind(item, action, target);
        return item;
    }

    // True once the window is active and the file view has the focus; tests that send keys assert
    // it first. The comma expression sets the focus only after the window became active, then
    // reads back whether it took.
    bool activate()
    {
        TabGroup* group = window.tabGroup();
        group->activateWindow();
        return QTest::qWaitForWindowActive(group) && (focusTarget->setFocus(), focusTarget->hasFocus());
    }

    WindowServer server;
    KeyMonitor monitor;
    // Built on the server, so it must stay declared after it.
    ActionRouter router{server};
    Application application;
    int quits = 0;
    Window window;
    PaneResponder pane{{"newFolder:", "toggle:"}};
    QWidget* root = nullptr;
    KeyTarget* focusTarget = nullptr;
    QMenu* menu = nullptr;
    // Declared last and so destroyed first: the menu and its actions go while the router and the
    // server still exist.
    std::unique_ptr<QMenu> menuOwner;
};

// The four items have four different outcomes: the pane takes newFolder:, the host behind the
// window takes paste:, the application takes terminate:, and nobody takes the last.
TEST_F(ActionRouterTest, ActionWithoutTargetReachesTheFocusedPaneThenWindowThenApplication)
{
    PaneResponder host({"paste:"});
    window.setNextResponder(&host); // the window's owner puts itself behind the window
    QAction* newFolder = addMenuItem("newFolder:", QKeySequence());
    QAction* paste = addMenuItem("paste:", QKeySequence());
    QAction* quit = addMenuItem("terminate:", QKeySequence());
    QAction* unknown = addMenuItem("nobodyKnows:", QKeySequence());

    const std::vector<Responder*> chain = router.responderChain();
    EXPECT_EQ(chain, (std::vector<Responder*>{&pane, &window, &host, &application}));

    // Emitting the signal by hand validates the items as opening the menu would, without a popup
    // that blocks the test.
    emit menu->aboutToShow();
    EXPECT_TRUE(newFolder->isEnabled());
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_FALSE(unknown->isEnabled()) << "nobody in the chain answers it";

    newFolder->trigger();
    paste->trigger();
    quit->trigger();
    EXPECT_EQ(pane.performed, QStringList{"newFolder:"});
    EXPECT_EQ(host.performed, QStringList{"paste:"});
    EXPECT_EQ(quits, 1);
}

TEST_F(ActionRouterTest, NearestOwningResponderAnswersFirst)
{
    // A guest's root view inside the pane's tree answers for the guest.
    PaneResponder guest({"newFolder:"});
    // guestRoot is a child of root, so the climb from guestView meets the guest before the pane.
    // The pane is reached just for what the guest does not answer, here toggle:.
    auto* guestRoot = new QWidget(root);
    auto* guestView = new KeyTarget;
    (new QVBoxLayout(guestRoot))->addWidget(guestView);
    root->layout()->addWidget(guestRoot);
    Responder::attach(guestRoot, &guest);
    window.makeFirstResponder(guestView);

    EXPECT_EQ(router.targetFor("newFolder:"), &guest);
    EXPECT_EQ(router.targetFor("toggle:"), &pane);
    EXPECT_TRUE(router.sendAction("newFolder:", nullptr));
    EXPECT_EQ(guest.performed, QStringList{"newFolder:"});
    EXPECT_TRUE(pane.performed.isEmpty());

    // Attaching null removes the link, so the climb passes guestRoot and ends at the pane again.
    Responder::attach(guestRoot, nullptr);
    EXPECT_EQ(router.targetFor("newFolder:"), &pane);
}

TEST_F(ActionRouterTest, FocusedTextAnswersTheEditingActionsBeforeThePane)
{
    PaneResponder withCopy({"copy:", "newFolder:"});
    // Takes the fixture pane's place on the same root. That pane does not answer copy:, so it
    // could not show that the text comes first.
    Responder::attach(root, &withCopy);
    auto* field = new QLineEdit(QStringLiteral("report.txt"));
    root->layout()->addWidget(field);
    field->show();
    window.makeFirstResponder(field);
    ASSERT_EQ(window.firstResponder(), field);
    QAction* copy = addMenuItem("copy:", QKeySequence());
    QAction* paste = addMenuItem("paste:", QKeySequence());

    // While the field has the focus, something that answers for its text stands in front of the
    // pane; newFolder: still passes through to the pane.
    ASSERT_NE(router.firstResponder(), nullptr);
    EXPECT_NE(router.firstResponder(), &withCopy);
    EXPECT_EQ(router.targetFor("newFolder:"), &withCopy);

    field->deselect();
    emit menu->aboutToShow();
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected to copy; the pane is not asked";
    field->setSelection(0, 6);
    // Emptied first, so that the text read below can only come from this copy.
    QApplication::clipboard()->clear();
    emit menu->aboutToShow();
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "report");
    EXPECT_TRUE(withCopy.performed.isEmpty());

    // The clipboard holds "report" from the copy above, so it is the read-only state that refuses
    // the paste, not a lack of text.
    field->setReadOnly(true);
    emit menu->aboutToShow();
    EXPECT_FALSE(paste->isEnabled());

    // With the focus back on a file view, the pane copies.
    window.makeFirstResponder(focusTarget);
    emit menu->aboutToShow();
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(withCopy.performed, QStringList{"copy:"});
}

TEST_F(ActionRouterTest, ExplicitTargetAndValidationMayRetitleTheItem)
{
    PaneResponder delegate({"newWindow:"});
    // The delegate is not part of the responder chain, so the target given here is the sole way to
    // reach it.
    QAction* newWindow = addMenuItem("newWindow:", QKeySequence(), &delegate);
    QAction* toggle = addMenuItem("toggle:", QKeySequence());
    emit menu->aboutToShow();
    EXPECT_TRUE(newWindow->isEnabled());
    EXPECT_EQ(toggle->text(), "Toggled Title");
    newWindow->trigger();
    EXPECT_EQ(delegate.performed, QStringList{"newWindow:"});
}

TEST_F(ActionRouterTest, ChainLoopsEndTheWalk)
{
    // Neither answers anything, and each names the other as next, so the walk would go window, a,
    // b, a, b without end. The router's lookup and a responder's own tryToPerform must both notice
    // the loop.
    PaneResponder a({}), b({});
    window.setNextResponder(&a);
    a.setNextResponder(&b);
    b.setNextResponder(&a);
    EXPECT_EQ(router.targetFor("missing:"), nullptr);
    EXPECT_FALSE(a.tryToPerform("missing:", nullptr));
}

TEST_F(ActionRouterTest, DisabledItemNeitherFiresFromMenuNorFromItsShortcut)
{
    ASSERT_TRUE(activate());
    QAction* newFolder = addMenuItem("newFolder:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));

    pane.enabled = false;
    emit menu->aboutToShow();
    EXPECT_FALSE(newFolder->isEnabled());
    newFolder->trigger();
    EXPECT_TRUE(pane.performed.isEmpty());

    // The item was enabled when the menu last opened; the pane refuses by the time the key
    // comes, so validation before the key equivalent must stop it.
    pane.enabled = true;
    emit menu->aboutToShow();
    ASSERT_TRUE(newFolder->isEnabled());
    pane.enabled = false;
    QTest::keyClick(focusTarget, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(pane.performed.isEmpty());
    EXPECT_FALSE(newFolder->isEnabled());
    EXPECT_EQ(focusTarget->pressed, QList<int>{Qt::Key_N}) << "an unclaimed key goes to the focus";

    // Drops the N left by the refused press, so the check below sees this press alone.
    focusTarget->pressed.clear();
    pane.enabled = true;
    // No menu opens in between: the item is still disabled from the last press, and the validation
    // on this press enables it again.
    QTest::keyClick(focusTarget, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane.performed, QStringList{"newFolder:"});
    EXPECT_TRUE(focusTarget->pressed.isEmpty()) << "a key equivalent that fired is not typed";
}

TEST_F(ActionRouterTest, KeyMonitorsRunInOrderBeforeShortcutsAndMayConsume)
{
    ASSERT_TRUE(activate());
    addMenuItem("newFolder:", QKeySequence(Qt::CTRL | Qt::Key_N));
    QStringList seen;
    // Consumes N and lets other keys pass; the second monitor never consumes.
    const auto first = monitor.addLocalKeyDownMonitor([&](const QKeyEvent& event) {
        seen.append(QStringLiteral("first"));
        return event.key() == Qt::Key_N;
    });
    monitor.addLocalKeyDownMonitor([&](const QKeyEvent&) {
        seen.append(QStringLiteral("second"));
        return false;
    });

    QTest::keyClick(focusTarget, Qt::Key_N, Qt::ControlModifier);
    // One entry, although keyClick also sends a press of Ctrl alone.
    EXPECT_EQ(seen, QStringList{"first"});
    EXPECT_TRUE(pane.performed.isEmpty()) << "a consumed key fires no shortcut";
    EXPECT_TRUE(focusTarget->pressed.isEmpty()) << "a consumed key reaches no widget";

    seen.clear();
    QTest::keyClick(focusTarget, Qt::Key_B);
    EXPECT_EQ(seen, (QStringList{"first", "second"}));
    EXPECT_EQ(focusTarget->pressed, QList<int>{Qt::Key_B});

    seen.clear();
    QTest::keyClick(focusTarget, Qt::Key_Shift);
    EXPECT_TRUE(seen.isEmpty()) << "modifier keys alone are not shown";

    // The handle removes just this monitor, so Ctrl+N now gets past the second one to the
    // shortcut. seen is still empty from the Shift press and needs no clearing.
    monitor.removeMonitor(first);
    QTest::keyClick(focusTarget, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(seen, QStringList{"second"});
    EXPECT_EQ(pane.performed, QStringList{"newFolder:"});
}

} // namespace
} // namespace qs
