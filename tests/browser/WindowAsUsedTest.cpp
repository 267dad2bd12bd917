// The browser window as a user drives it: clicks where rows and items are painted, keys typed
// into the focused view, and menu rows chosen through their menus.
#include "app/AppDelegate.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/MainQueue.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

class WindowAsUsedTest : public ::testing::Test {
protected:
    WindowAsUsedTest()
    {
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"})
            temp.write(std::string("work/") + name, "text");
        work = temp / "work";
    }

    void launch()
    {
        launched = std::make_unique<test::LaunchedPane>(work);
        activate(pane());
    }
    BrowserWindowController& pane() { return launched->pane(); }
    void settle() { launched->settle(); }

    // Brings the pane's frame to the front with the keyboard, as a click on it would.
    static void activate(BrowserWindowController& pane)
    {
        TabGroup* group = pane.window()->tabGroup();
        group->show();
        group->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        pane.window()->makeFirstResponder(pane.currentFileView());
    }

    // Types the key chord into the focused widget.
    static void type(const QKeySequence& keys)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keySequence(focused, keys);
    }

    // The item number of a shown name.
    int numberOf(const std::string& name)
    {
        for (size_t i = 0; i < pane().items.size(); ++i)
            if (pane().items[i].url.lastPathComponent() == name)
                return int(i);
        return -1;
    }

    // The centre of the painted place of a name in the shown view, in its viewport.
    QPoint placeOf(const std::string& name)
    {
        const int number = numberOf(name);
        EXPECT_GE(number, 0) << name;
        switch (pane().viewMode) {
        case ViewMode::list:
            return pane().table->visualRect(pane().table->model()->index(pane().listRow(pane().items[size_t(number)].url), 0)).center();
        case ViewMode::icons:
            return pane().iconCollectionView->visualRect(pane().iconCollectionView->model()->index(number, 0)).center();
        case ViewMode::gallery:
            return pane().galleryFilmstrip->visualRect(pane().galleryFilmstrip->model()->index(number, 0)).center();
        case ViewMode::columns:
            break;
        }
        return pane().columnBrowser->columnView(0)->visualRect(pane().columnBrowser->columnView(0)->model()->index(number, 0)).center();
    }

    QWidget* shownViewport()
    {
        switch (pane().viewMode) {
        case ViewMode::list:
            return pane().table->viewport();
        case ViewMode::icons:
            return pane().iconCollectionView->viewport();
        case ViewMode::gallery:
            return pane().galleryFilmstrip->viewport();
        case ViewMode::columns:
            break;
        }
        return pane().columnBrowser->columnView(0)->viewport();
    }

    void click(const std::string& name)
    {
        QTest::mouseClick(shownViewport(), Qt::LeftButton, {}, placeOf(name));
        QCoreApplication::processEvents();
    }

    // A right-click: the press and release, and the context-menu request the window system
    // makes of the press.
    static void rightClick(QWidget* viewport, const QPoint& point)
    {
        QTest::mousePress(viewport, Qt::RightButton, {}, point);
        QContextMenuEvent request(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &request);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
        QCoreApplication::processEvents();
    }

    std::vector<std::string> selectedNames()
    {
        std::vector<std::string> names;
        for (const FileURL& url : pane().selectedURLs())
            names.push_back(url.lastPathComponent());
        return names;
    }

    // The titles of the context menu's rows; "-" for a separator.
    QStringList contextMenuTitles()
    {
        QStringList titles;
        for (QAction* row : pane().contextMenu->actions())
            titles << (row->isSeparator() ? QStringLiteral("-") : row->text());
        return titles;
    }

    // The main menu's row under the menu of that title.
    QAction* menuRow(const QString& menuTitle, const QString& rowTitle)
    {
        for (const auto& menu : launched->delegate->mainMenu)
            if (menu->title() == menuTitle)
                for (QAction* row : menu->actions())
                    if (row->text() == rowTitle)
                        return row;
        ADD_FAILURE() << rowTitle.toStdString();
        return nullptr;
    }

    test::TempDir temp;
    std::string work;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(WindowAsUsedTest, EveryViewShowsThePanesOneSelectionAndCommandsActOnIt)
{
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+1")));
    ASSERT_EQ(pane().viewMode, ViewMode::icons);
    click("beta.txt");
    ASSERT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});

    type(QKeySequence(QStringLiteral("Ctrl+2")));
    ASSERT_EQ(pane().viewMode, ViewMode::list);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"}) << "the list shows what the icons had";
    click("gamma.txt");
    ASSERT_EQ(selectedNames(), std::vector<std::string>{"gamma.txt"});
    const QString status = pane().statusLabel->text();

    const struct {
        const char* keys;
        ViewMode mode;
    } switches[] = {{"Ctrl+1", ViewMode::icons}, {"Ctrl+3", ViewMode::columns}, {"Ctrl+4", ViewMode::gallery},
        {"Ctrl+2", ViewMode::list}, {"Ctrl+3", ViewMode::columns}, {"Ctrl+1", ViewMode::icons}};
    for (const auto& step : switches) {
        SCOPED_TRACE(step.keys);
        type(QKeySequence(QString::fromLatin1(step.keys)));
        settle();
        ASSERT_EQ(pane().viewMode, step.mode);
        EXPECT_EQ(selectedNames(), std::vector<std::string>{"gamma.txt"});
        EXPECT_EQ(pane().statusLabel->text(), status) << "the count stays";
    }
    // The icon grid shows it as selected where it is painted.
    const QModelIndex gamma = pane().iconCollectionView->model()->index(numberOf("gamma.txt"), 0);
    EXPECT_TRUE(pane().iconCollectionView->selectionModel()->isSelected(gamma));

    // Duplicate copies the item the user chose last.
    type(QKeySequence(QStringLiteral("Ctrl+D")));
    settle();
    EXPECT_TRUE(std::filesystem::exists(work + "/gamma copy.txt"));
    EXPECT_FALSE(std::filesystem::exists(work + "/beta copy.txt"));
}

TEST_F(WindowAsUsedTest, ARightClickOnEmptySpaceClearsTheSelectionAndOffersTheFoldersRows)
{
    launch();
    const QStringList folderRows {QStringLiteral("New Folder"), QStringLiteral("New File"), QStringLiteral("Paste Item"),
        QStringLiteral("-"), QStringLiteral("Refresh")};
    for (const char* keys : {"Ctrl+2", "Ctrl+1"}) {
        SCOPED_TRACE(keys);
        type(QKeySequence(QString::fromLatin1(keys)));
        click("beta.txt");
        ASSERT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});
        QWidget* viewport = shownViewport();
        rightClick(viewport, QPoint(viewport->width() - 4, viewport->height() - 4));
        EXPECT_TRUE(selectedNames().empty());
        EXPECT_EQ(contextMenuTitles(), folderRows);
        EXPECT_TRUE(pane().contextMenu->isVisible());
        pane().contextMenu->close();
    }
}

} // namespace
} // namespace qs
