// Keys and commands go to the window the user is in: a window chosen in the Window menu comes
// back when it was minimised and takes the keys, the file view gets the keys back
// when a tab or a menu closes, and the application's menu keys work from every window of the
// program, the Settings and info windows among them.
#include "app/AppDelegate.h"
#include "info/InfoWindowController.h"
#include "platform/appkit/PreviewPanel.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "settings/SettingsWindowController.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/UserInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qs {
namespace {

namespace user = test::user;
using test::frameOf;

class FocusedWindowTest : public ::testing::Test {
protected:
    FocusedWindowTest()
    {
        for (const char* path : {"a/apple.txt", "a/avocado.txt", "b/banana.txt", "b/blueberry.txt"})
            temp.write(path, "fruit");
    }

    std::unique_ptr<test::LaunchedPane> launch()
    {
        auto launched = std::make_unique<test::LaunchedPane>(temp / "a");
        launched->application.setQuitHandler([this] { ++quits; });
        activate(launched->pane());
        return launched;
    }

    // Gives the pane's frame the keyboard, as a click on its title bar would.
    static void activate(BrowserWindowController& pane)
    {
        TabGroup* frame = pane.window()->tabGroup();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }

    // Selects a name with a click where the shown view paints it.
    static void select(test::LaunchedPane& launched, BrowserWindowController& pane, const QString& name)
    {
        QAbstractItemView* view = test::shownFileView(pane, name);
        ASSERT_NE(view, nullptr);
        user::clickRow(view, test::indexNamed(view, name, &pane));
        launched.settle();
        ASSERT_EQ(pane.selectedURLs().size(), 1u);
        ASSERT_EQ(QString::fromStdString(pane.selectedURLs().front().lastPathComponent()), name);
    }

    static bool fileViewHasFocus(BrowserWindowController& pane)
    {
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* view = pane.currentFileView();
        return focus && view && (focus == view || view->isAncestorOf(focus));
    }

    bool exists(const std::string& path) const { return std::filesystem::exists(temp / path); }

    test::TempDir temp;
    test::TestTrash trash;
    int quits = 0;
};

TEST_F(FocusedWindowTest, AMinimisedWindowChosenInTheWindowMenuComesBackAndCommandsActWhereTheKeysAre)
{
    auto launched = launch();
    BrowserWindowController& a = launched->pane();
    BrowserWindowController& b = launched->delegate->openBrowser(FileURL::fromPath(temp / "b", true), AppDelegate::Placement::window);
    launched->settle();
    TabGroup* frameA = a.window()->tabGroup();
    TabGroup* frameB = b.window()->tabGroup();
    ASSERT_NE(frameA, frameB);
    activate(a);
    select(*launched, a, QStringLiteral("apple.txt"));

    // Ctrl+M: A goes away and B, the window left in front, takes the keys and the commands.
    user::key(Qt::Key_M, Qt::ControlModifier, frameA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameA->isMinimized(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(frameB));
    EXPECT_EQ(launched->windows.keyWindow(), b.window());
    EXPECT_EQ(launched->delegate->keyController(), &b);
    ASSERT_TRUE(user::chooseMainMenuRow(frameB, {QStringLiteral("File"), QStringLiteral("New Folder")}));
    launched->settle();
    EXPECT_TRUE(exists("b/untitled folder"));
    EXPECT_FALSE(exists("a/untitled folder")) << "the minimised window took the command";
    user::key(Qt::Key_Escape, {}, frameB); // the new folder's name is left as proposed
    launched->settle();

    // A chosen in B's Window menu comes back, in front, with its file view holding the keys.
    QMenu* windows = user::openMainMenu(frameB, QStringLiteral("Window"));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(user::menuRow(windows, QStringLiteral("b")), (user::MenuRow {true, true, true}));
    EXPECT_EQ(user::menuRow(windows, QStringLiteral("a")), (user::MenuRow {true, true, false}));
    ASSERT_TRUE(user::chooseMenuRow(windows, QStringLiteral("a")));
    EXPECT_FALSE(frameA->isMinimized());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frameA));
    launched->settle();
    EXPECT_EQ(launched->delegate->keyController(), &a);
    EXPECT_TRUE(fileViewHasFocus(a));
    windows = user::openMainMenu(frameA, QStringLiteral("Window"));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(user::menuRow(windows, QStringLiteral("a")), (user::MenuRow {true, true, true}));
    EXPECT_EQ(user::menuRow(windows, QStringLiteral("b")), (user::MenuRow {true, true, false}));
    user::closeMenus();

    // Get Info, Move to Trash, New Folder and Close from the menu bar act on A.
    ASSERT_TRUE(user::chooseMainMenuRow(frameA, {QStringLiteral("File"), QStringLiteral("Get Info")}));
    const std::vector<FileURL> apple {FileURL::fromPath(temp / "a/apple.txt", false)};
    ASSERT_TRUE(QTest::qWaitFor([&] { launched->settle(); return InfoWindowController::windowFor(apple) != nullptr; }));
    EXPECT_EQ(InfoWindowController::open().size(), 1u);
    InfoWindowController::windowFor(apple)->close();
    activate(a);
    ASSERT_TRUE(user::chooseMainMenuRow(frameA, {QStringLiteral("File"), QStringLiteral("Move to Trash")}));
    launched->settle();
    EXPECT_FALSE(exists("a/apple.txt"));
    EXPECT_TRUE(exists("b/banana.txt"));
    EXPECT_EQ(trash.count(), 1u);
    ASSERT_TRUE(user::chooseMainMenuRow(frameA, {QStringLiteral("File"), QStringLiteral("New Folder")}));
    launched->settle();
    EXPECT_TRUE(exists("a/untitled folder"));
    EXPECT_FALSE(exists("b/untitled folder 2"));
    user::key(Qt::Key_Escape, {}, frameA);
    launched->settle();
    ASSERT_TRUE(user::chooseMainMenuRow(frameA, {QStringLiteral("Window"), QStringLiteral("Close")}));
    launched->settle();
    ASSERT_EQ(launched->delegate->controllers.size(), 1u);
    EXPECT_EQ(launched->delegate->controllers.front().get(), &b);
    EXPECT_TRUE(frameB->isVisible());
}

TEST_F(FocusedWindowTest, ClosingATabGivesTheKeysBackToTheFileViewSoSpaceShowsQuickLook)
{
    auto launched = launch();
    BrowserWindowController& pane = launched->pane();
    select(*launched, pane, QStringLiteral("apple.txt"));
    QWidget* frame = frameOf(pane);

    user::key(Qt::Key_T, Qt::ControlModifier, frame);
    launched->settle();
    ASSERT_EQ(pane.window()->tabbedWindows().size(), 2u);
    user::key(Qt::Key_W, Qt::ControlModifier, frame);
    launched->settle();
    ASSERT_EQ(pane.window()->tabbedWindows().size(), 1u);
    EXPECT_TRUE(fileViewHasFocus(pane)) << QApplication::focusWidget()->metaObject()->className();

    user::key(Qt::Key_Space, {}, frame);
    launched->settle();
    ASSERT_TRUE(PreviewPanel::sharedIfMade() && PreviewPanel::sharedIfMade()->isPanelVisible());
    EXPECT_EQ(pane.history.index, 0) << "Space went back";
    user::key(Qt::Key_Escape, {}, frame);
    launched->settle();
    EXPECT_FALSE(PreviewPanel::sharedIfMade()->isPanelVisible());
}

// Notes, in order, the windows the program raises.
class RaiseRecorder : public QObject {
public:
    explicit RaiseRecorder(std::initializer_list<QWidget*> windows)
    {
        for (QWidget* window : windows)
            window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            raised.push_back(watched);
        return false;
    }
    std::vector<QObject*> raised;
};

// While Quick Look is open it stays above the window whose selection it shows: the window
// system is told to keep it above that window, and when the program raises the window (its row
// in the Window menu, a click into it) the panel is raised after it, so the next Space closes
// a panel the user sees. Another window made key takes the panel over at once, with its own
// selection.
TEST_F(FocusedWindowTest, QuickLookStaysAboveItsWindowAndFollowsTheKeyWindow)
{
    auto launched = launch();
    BrowserWindowController& a = launched->pane();
    BrowserWindowController& b = launched->delegate->openBrowser(FileURL::fromPath(temp / "b", true), AppDelegate::Placement::window);
    launched->settle();
    TabGroup* frameA = a.window()->tabGroup();
    TabGroup* frameB = b.window()->tabGroup();
    activate(b);
    select(*launched, b, QStringLiteral("banana.txt"));
    activate(a);
    select(*launched, a, QStringLiteral("apple.txt"));

    user::key(Qt::Key_Space, {}, frameA);
    launched->settle();
    PreviewPanel& panel = PreviewPanel::shared();
    ASSERT_TRUE(panel.isPanelVisible());
    const auto shows = [&](const std::string& name) {
        return QTest::qWaitFor([&] {
            launched->settle();
            return panel.shownURL() && panel.shownURL()->lastPathComponent() == name;
        });
    };
    EXPECT_TRUE(shows("apple.txt"));
    ASSERT_TRUE(panel.windowHandle());
    EXPECT_EQ(panel.windowHandle()->transientParent(), frameA->windowHandle());

    // The window raised through its Window menu row: the panel is raised after it, above it.
    // A window's raise is noted when it is told, before the panel answers.
    const auto raiseKeepsThePanelAbove = [&](QWidget* frame, const QString& row) {
        RaiseRecorder recorder {frame, &panel};
        ASSERT_TRUE(user::chooseMainMenuRow(frame, {QStringLiteral("Window"), row}));
        launched->settle();
        ASSERT_TRUE(std::count(recorder.raised.begin(), recorder.raised.end(), frame) > 0) << "the window was not raised";
        EXPECT_EQ(recorder.raised.back(), &panel) << "the panel went behind its window";
    };
    raiseKeepsThePanelAbove(frameA, QStringLiteral("a"));
    ASSERT_TRUE(panel.isPanelVisible());
    select(*launched, a, QStringLiteral("apple.txt"));
    user::key(Qt::Key_Space, {}, frameA);
    launched->settle();
    EXPECT_FALSE(panel.isPanelVisible());

    // Up again, then B made key: the panel shows B's selection at once, above B.
    user::key(Qt::Key_Space, {}, frameA);
    launched->settle();
    ASSERT_TRUE(panel.isPanelVisible());
    EXPECT_TRUE(shows("apple.txt"));
    activate(b);
    launched->settle();
    EXPECT_EQ(panel.controllerOwner(), &b);
    EXPECT_TRUE(shows("banana.txt"));
    EXPECT_TRUE(panel.isPanelVisible());
    EXPECT_EQ(panel.windowHandle()->transientParent(), frameB->windowHandle());
    raiseKeepsThePanelAbove(frameB, QStringLiteral("b"));
    user::key(Qt::Key_Escape, {}, frameB);
    launched->settle();
    EXPECT_FALSE(panel.isPanelVisible());
}

TEST_F(FocusedWindowTest, EscapeFromAMenuGivesTheKeysBackToTheView)
{
    auto launched = launch();
    BrowserWindowController& pane = launched->pane();
    select(*launched, pane, QStringLiteral("apple.txt"));
    QWidget* frame = frameOf(pane);

    for (const QString& title : {QStringLiteral("File"), QStringLiteral("Window")}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_NE(user::openMainMenu(frame, title), nullptr);
        user::key(Qt::Key_Escape, {}, frame);
        user::deliver();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(fileViewHasFocus(pane));
        const std::string before = pane.selectedURLs().at(0).lastPathComponent();
        user::key(before == "apple.txt" ? Qt::Key_Down : Qt::Key_Up, {}, frame);
        launched->settle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the key opened the menu again";
        ASSERT_EQ(pane.selectedURLs().size(), 1u);
        EXPECT_NE(pane.selectedURLs().front().lastPathComponent(), before);
    }
}

// The application's keys from a window that is not a browser window: Settings (Ctrl+, from the
// pane) or an info window (Ctrl+I on the selection).
TEST_F(FocusedWindowTest, TheApplicationsKeysWorkFromTheSettingsAndInfoWindows)
{
    enum class From { settings, info };
    enum class Effect { quits, showsSettings, closesWindow, opensWindow };
    struct Case {
        const char* name;
        From from;
        QKeyCombination key;
        Effect effect;
    };
    const Case cases[] = {
        {"Ctrl+Q from Settings", From::settings, Qt::CTRL | Qt::Key_Q, Effect::quits},
        {"Ctrl+Q from an info window", From::info, Qt::CTRL | Qt::Key_Q, Effect::quits},
        {"Ctrl+, from an info window", From::info, Qt::CTRL | Qt::Key_Comma, Effect::showsSettings},
        {"Ctrl+W from an info window", From::info, Qt::CTRL | Qt::Key_W, Effect::closesWindow},
        {"Ctrl+W from Settings", From::settings, Qt::CTRL | Qt::Key_W, Effect::closesWindow},
        {"Ctrl+N from Settings", From::settings, Qt::CTRL | Qt::Key_N, Effect::opensWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quits = 0;
        auto launched = launch();
        BrowserWindowController& pane = launched->pane();
        select(*launched, pane, QStringLiteral("apple.txt"));
        QPointer<QWidget> window;
        if (c.from == From::settings) {
            user::key(Qt::Key_Comma, Qt::ControlModifier, frameOf(pane));
            window = launched->delegate->settings().window.get();
        } else {
            user::key(Qt::Key_I, Qt::ControlModifier, frameOf(pane));
            const std::vector<FileURL> apple {FileURL::fromPath(temp / "a/apple.txt", false)};
            ASSERT_TRUE(QTest::qWaitFor([&] { launched->settle(); return InfoWindowController::windowFor(apple) != nullptr; }));
            window = InfoWindowController::windowFor(apple);
        }
        ASSERT_TRUE(window && window->isVisible());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        user::key(c.key.key(), c.key.keyboardModifiers(), window);
        launched->settle();
        switch (c.effect) {
        case Effect::quits:
            EXPECT_EQ(quits, 1);
            break;
        case Effect::showsSettings:
            EXPECT_TRUE(launched->delegate->settings().window->isVisible());
            EXPECT_TRUE(window && window->isVisible()) << "the info window stays";
            break;
        case Effect::closesWindow:
            EXPECT_TRUE(!window || !window->isVisible()); // an info window goes once closed
            EXPECT_EQ(launched->delegate->controllers.size(), 1u) << "the browser window stays";
            break;
        case Effect::opensWindow:
            EXPECT_EQ(launched->delegate->controllers.size(), 2u);
            break;
        }
        EXPECT_TRUE(c.effect == Effect::quits || quits == 0);
        for (const auto& [key, info] : std::map(InfoWindowController::open()))
            info->window()->close();
        launched->delegate->settings().window->hide();
    }
}

TEST_F(FocusedWindowTest, TheWindowMenuSaysExitFullScreenInFullScreen)
{
    auto launched = launch();
    QWidget* frame = frameOf(launched->pane());

    user::key(Qt::Key_F11, {}, frame);
    launched->settle();
    ASSERT_TRUE(frame->isFullScreen());
    QMenu* menu = user::openMainMenu(frame, QStringLiteral("Window"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(user::menuRow(menu, QStringLiteral("Exit Full Screen")));
    EXPECT_FALSE(user::menuRow(menu, QStringLiteral("Enter Full Screen")));
    // The frame with its open menu, as the user sees it, kept as an artefact of the run.
    QPixmap shot = frame->grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(frame->mapFromGlobal(menu->pos()), menu->grab());
    }
    EXPECT_TRUE(shot.save(QString::fromStdString(temp / "window-menu-full-screen.png")));
    shot.save(QStringLiteral("/tmp/quillery-window-menu-full-screen.png"));

    // The row leaves full screen, and says so again.
    ASSERT_TRUE(user::chooseMenuRow(menu, QStringLiteral("Exit Full Screen")));
    launched->settle();
    EXPECT_FALSE(frame->isFullScreen());
    menu = user::openMainMenu(frame, QStringLiteral("Window"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(user::menuRow(menu, QStringLiteral("Enter Full Screen")));
    user::closeMenus();
}

} // namespace
} // namespace qs
