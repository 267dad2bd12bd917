// Every row of the main menu and of each view's context menu, tried as a user tries it: over a
// small folder with one file selected and one item in the Trash, the row is read from its open
// menu and, when enabled, chosen there; something the user can see must follow (a change on disk,
// a window, a sheet, a navigation, the pasteboard, the selection, the layout, an opened item). An
// enabled row that does nothing fails.
#include "app/BrowserWindowController.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/GuiThreadDiskGuard.h"
#include "search/SidebarFavorites.h"
#include "search/SidebarNode.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"
#include "support/UserInput.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/OutlineView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace qs {
namespace {

namespace user = test::user;
using test::frameOf;
using test::indexNamed;
using test::shownFileView;

// What a user can see of the program, to compare before and after a row.
struct Observed {
    test::TreeSnapshot folder;
    test::TreeSnapshot trash;
    std::vector<QString> visibleWindows;
    size_t sheets = 0;
    size_t opened = 0;
    int quits = 0;
    std::optional<Location> location;
    ViewMode mode = ViewMode::list;
    std::vector<FileURL> selection;
    QByteArray pasteboard;
    QString focus;
    std::vector<QString> layout;
    QString windowState;
    size_t cutItems = 0;
    QString undo;

    friend bool operator==(const Observed&, const Observed&) = default;
};

QString describe(const QWidget* widget)
{
    return widget ? QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('/') + widget->objectName() : QString();
}

// The visible widgets of the window, by class and name, with their sizes: the panels and bars
// a toggle shows or hides.
std::vector<QString> layoutOf(const QWidget* window)
{
    std::vector<QString> shown;
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isVisible() && !child->objectName().isEmpty())
            shown.push_back(describe(child) + QLatin1Char(' ') + QString::number(child->width()) + QLatin1Char('x')
                + QString::number(child->height()));
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

QByteArray clipboardContents()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QByteArray contents;
    if (!data)
        return contents;
    for (const QString& format : data->formats())
        contents += format.toUtf8() + '=' + data->data(format) + '\n';
    return contents;
}

class MenuRowsTest : public ::testing::Test {
protected:
    // The folder the pane shows: two files and a folder; "notes.txt" is selected.
    void makeFixture()
    {
        folder = temp / "Work";
        std::filesystem::create_directories(folder + "/Projects");
        std::ofstream(folder + "/notes.txt") << "notes\n";
        std::ofstream(folder + "/photo.png") << "not really a picture\n";
        std::ofstream(temp / "discarded.txt") << "gone\n";
        const GuiThreadDiskGuard::Allowance setUp("the Trash's one item");
        trash.reset(new test::TestTrash);
        Trash::current().trashItem(FileURL::fromPath(temp / "discarded.txt", false));
    }

    Observed observe(test::LaunchedPane& launched, int quits)
    {
        BrowserWindowController& pane = launched.pane();
        Observed seen;
        seen.folder = test::snapshotTree(folder, false);
        seen.trash = test::snapshotTree(trash->folder(), false);
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                seen.visibleWindows.push_back(describe(window) + QLatin1Char(' ') + window->windowTitle());
        }
        std::sort(seen.visibleWindows.begin(), seen.visibleWindows.end());
        seen.sheets = launched.sheets.presented().size();
        seen.opened = launched.workspace.opened.size() + launched.workspace.revealed.size()
            + launched.workspace.openedAddresses.size() + launched.workspace.launcher.launched.size();
        seen.quits = quits;
        seen.location = pane.location;
        seen.mode = pane.viewMode;
        seen.selection = pane.selectedURLs();
        seen.pasteboard = clipboardContents();
        seen.focus = describe(QApplication::focusWidget());
        if (const QWidget* top = frameOf(pane)) {
            seen.layout = layoutOf(top);
            seen.windowState = QString::number(int(top->windowState())) + QLatin1Char(' ')
                + QString::number(top->width()) + QLatin1Char('x') + QString::number(top->height());
        }
        seen.cutItems = pane.cutItems.size();
        return seen;
    }

    // Where a row is tried from: notes.txt selected by a click where it is painted, or the
    // empty Projects folder shown with the keys in the sidebar, on that folder's own row.
    enum class Start { fileSelected, emptyFolderFromTheSidebar };

    // A pane over the fixture in `mode`, as `start` says.
    std::unique_ptr<test::LaunchedPane> launch(ViewMode mode, Start start = Start::fileSelected)
    {
        if (start == Start::emptyFolderFromTheSidebar)
            return launchInTheSidebar();
        auto launched = std::make_unique<test::LaunchedPane>(folder);
        launched->application.setQuitHandler([this] { ++quits; });
        BrowserWindowController& pane = launched->pane();
        frameOf(pane)->resize(1000, 700);
        const int modeKey = mode == ViewMode::icons ? Qt::Key_1 : mode == ViewMode::list ? Qt::Key_2
            : mode == ViewMode::columns ? Qt::Key_3 : Qt::Key_4;
        user::key(modeKey, Qt::ControlModifier, frameOf(pane));
        launched->settle();
        QAbstractItemView* view = shownFileView(pane, QStringLiteral("notes.txt"));
        if (view) {
            const QModelIndex notes = indexNamed(view, QStringLiteral("notes.txt"), &pane);
            if (notes.isValid())
                user::clickRow(view, notes);
        }
        launched->settle();
        return launched;
    }

    std::unique_ptr<test::LaunchedPane> launchInTheSidebar()
    {
        const std::string projects = folder + "/Projects";
        if (!favoritesBefore)
            favoritesBefore = Defaults::standard().object(SidebarFavorites::favoritesKey);
        auto launched = std::make_unique<test::LaunchedPane>(projects);
        launched->application.setQuitHandler([this] { ++quits; });
        BrowserWindowController& pane = launched->pane();
        QWidget* frame = frameOf(pane);
        frame->resize(1000, 700);
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        pane.addFavorites({FileURL::fromPath(projects, true)});
        OutlineView& sidebar = *pane.sidebarOutline;
        int row = -1;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            launched->settle();
            for (const auto& node : pane.sidebarNodeSections.front().nodes)
                if (node->url.path() == projects)
                    row = sidebar.rowForItem(node.get());
            return row >= 0;
        }, 10000));
        sidebar.scrollRowToVisible(row);
        user::click(sidebar.viewport(), sidebar.rectOfRow(row).center());
        launched->settle();
        EXPECT_EQ(pane.window()->firstResponder(), &sidebar);
        EXPECT_EQ(pane.directory.path(), projects);
        EXPECT_TRUE(pane.items.empty());
        return launched;
    }

    // Tries every row of one menu: opens it afresh in a new launch for each row.
    void tryEveryRow(const char* menuName, const std::function<QMenu*(test::LaunchedPane&)>& open, ViewMode mode,
        Start start = Start::fileSelected)
    {
        QStringList titles;
        QStringList submenus; // rows that open a menu of their own: they act through its rows
        {
            auto launched = launch(mode, start);
            QMenu* menu = open(*launched);
            ASSERT_NE(menu, nullptr) << menuName;
            titles = user::menuTitles(menu);
            for (const QString& title : titles) {
                if (rowHasSubmenu(menu, title))
                    submenus.push_back(title);
            }
            user::closeMenus();
        }
        ASSERT_FALSE(titles.isEmpty()) << menuName;
        for (const QString& title : titles) {
            if (submenus.contains(title))
                continue;
            std::filesystem::remove_all(temp / "Work");
            trash.reset();
            makeFixture();
            quits = 0;
            auto launched = launch(mode, start);
            QMenu* menu = open(*launched);
            ASSERT_NE(menu, nullptr) << menuName << " for " << title.toStdString();
            const std::optional<user::MenuRow> row = user::menuRow(menu, title);
            if (!row || !row->enabled) {
                user::closeMenus();
                continue;
            }
            const Observed before = observe(*launched, quits);
            const int beeps = launched->beeps.count;
            ++tried;
            ASSERT_TRUE(user::chooseMenuRow(menu, title)) << menuName << " ▸ " << title.toStdString();
            launched->settle();
            std::cerr << "tried " << menuName << " ▸ " << title.toStdString() << "\n";
            if (launched->delegate->controllers.empty()) {
                // The row closed the pane's window: an effect, and nothing left to look at.
                answerSheets(*launched);
                continue;
            }
            const Observed after = observe(*launched, quits);
            const bool acted = !(before == after) || user::menuRow(open(*launched), title) != row;
            user::closeMenus();
            EXPECT_TRUE(acted) << menuName << " ▸ " << title.toStdString() << " is enabled and did nothing"
                                << (launched->beeps.count > beeps ? " but beep" : "");
            answerSheets(*launched);
        }
    }

    static bool rowHasSubmenu(QMenu* menu, const QString& title)
    {
        for (QAction* action : menu->actions()) {
            QString shown = action->text();
            shown.remove(QLatin1Char('&'));
            if (action->menu() && shown.startsWith(title))
                return true;
        }
        return false;
    }

    // Sheets a row opened are cancelled, as a user who only looked would.
    static void answerSheets(test::LaunchedPane& launched)
    {
        for (const auto& presented : launched.sheets.presented()) {
            if (presented.window)
                launched.sheets.respond(presented.window, FakeSheetPresenter::Answer::at(int(presented.alert.effectiveButtons().size()) - 1));
        }
        launched.settle();
    }

    test::TempDir temp;
    std::string folder;
    std::unique_ptr<test::TestTrash> trash;
    int quits = 0;
    int tried = 0;

    void SetUp() override { makeFixture(); }
    // The favourite added for the sidebar's row goes again, so later tests see the sidebar as
    // it was.
    void TearDown() override
    {
        if (!favoritesBefore)
            return;
        if (*favoritesBefore)
            Defaults::standard().set(SidebarFavorites::favoritesKey, **favoritesBefore);
        else
            Defaults::standard().remove(SidebarFavorites::favoritesKey);
    }
    std::optional<std::optional<DefaultsValue>> favoritesBefore;
};

TEST_F(MenuRowsTest, EveryEnabledMainMenuRowDoesSomething)
{
    QStringList menus;
    {
        auto launched = launch(ViewMode::list);
        menus = user::menuBarTitles(frameOf(launched->pane()));
    }
    ASSERT_GE(menus.size(), 6);
    for (const QString& title : menus) {
        tryEveryRow(qPrintable(title), [title](test::LaunchedPane& launched) {
            return user::openMainMenu(frameOf(launched.pane()), title);
        }, ViewMode::list);
    }
    EXPECT_GT(tried, 20);
}

// With nothing to act on: an empty folder shown and the keys in the sidebar on its row. Move to
// Trash was enabled here and only beeped.
TEST_F(MenuRowsTest, EveryEnabledFileAndEditRowActsWithAnEmptyFolderFromTheSidebar)
{
    for (const QString title : {QStringLiteral("File"), QStringLiteral("Edit")}) {
        tryEveryRow(qPrintable(title), [title](test::LaunchedPane& launched) {
            return user::openMainMenu(frameOf(launched.pane()), title);
        }, ViewMode::list, Start::emptyFolderFromTheSidebar);
    }
    EXPECT_GT(tried, 10);
    auto launched = launch(ViewMode::list, Start::emptyFolderFromTheSidebar);
    QMenu* file = user::openMainMenu(frameOf(launched->pane()), QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(user::menuRow(file, QStringLiteral("Move to Trash")), (user::MenuRow {false, false, false}));
    EXPECT_TRUE(user::menuRow(file, QStringLiteral("Get Info"))->enabled) << "it describes the sidebar's folder";
    user::closeMenus();
}

TEST_F(MenuRowsTest, EveryEnabledContextMenuRowDoesSomethingInEachView)
{
    for (ViewMode mode : {ViewMode::list, ViewMode::icons, ViewMode::columns, ViewMode::gallery}) {
        tryEveryRow("context menu", [](test::LaunchedPane& launched) -> QMenu* {
            QAbstractItemView* view = shownFileView(launched.pane(), QStringLiteral("notes.txt"));
            const QModelIndex notes = indexNamed(view, QStringLiteral("notes.txt"), &launched.pane());
            if (!notes.isValid())
                return nullptr;
            user::rightClickRow(view, notes);
            return user::openMenu();
        }, mode);
    }
    EXPECT_GT(tried, 20);
}

} // namespace
} // namespace qs
