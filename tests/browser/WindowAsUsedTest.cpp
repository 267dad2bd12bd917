// The browser window as a user drives it: clicks where rows and items are painted, keys typed
// into the focused view, and menu rows chosen through their menus.
#include "app/AppDelegate.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/OutlineView.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/MainQueue.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/SegmentedControl.h"
#include "search/SidebarNode.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/PathBarCrumbs.h"
#include "views/SelectionInfoView.h"
#include "views/TruncatingLabel.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/xattr.h>

namespace qs {
namespace {

// The window is not launched by the constructor, so a test can first write more files, set
// attributes or install a pasteboard. Helpers that reach the pane need launch() to have run.
class WindowAsUsedTest : public ::testing::Test {
protected:
    // The three names sort with beta in the middle, which lets a test tell "next to beta" from "at
    // an end of the folder".
    WindowAsUsedTest()
    {
        for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"})
            temp.write(std::string("work/") + name, "text");
        work = temp / "work";
    }

    // Files a test wants in the first listing must be written before this call; later ones need a
    // refresh, as the link test does with Ctrl+R.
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
        // A failed ASSERT here leaves this helper but not the test that called it. The first
        // responder is set after the window is active, so that the keys typed next go to the file
        // view.
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        pane.window()->makeFirstResponder(pane.currentFileView());
    }

    // Presses the key chord in the active window (the pane's, when a closed menu left none).
    void type(const QKeySequence& keys)
    {
        // Just the first chord of the sequence is pressed, so a sequence of several chords would
        // be cut short. An empty one fails here.
        ASSERT_FALSE(keys.isEmpty());
        test::user::key(keys[0].key(), keys[0].keyboardModifiers(), pane().window()->tabGroup());
    }

    // The item number of a shown name.
    int numberOf(const std::string& name)
    {
        // Counts in the pane's items, the shown folder's own entries. This is not a row of the
        // list, where an open folder adds the rows of its contents; those have no number here and
        // give -1.
        for (size_t i = 0; i < pane().items.size(); ++i)
            if (pane().items[i].url.lastPathComponent() == name)
                return int(i);
        return -1;
    }

    // The centre of the painted place of a name in the shown view, in its viewport.
    QPoint placeOf(const std::string& name)
    {
        // The name must be one of the pane's items. The point is in the coordinates of the widget
        // shownViewport() returns, so the two switches have to agree on the view for each mode.
        const int number = numberOf(name);
        EXPECT_GE(number, 0) << name;
        switch (pane().viewMode) {
        case ViewMode::list:
            // The list needs the detour through the URL: below an open folder holding two files,
            // item n+1 is painted at row n+3. The other views use the item number as their model
            // row.
            return pane().table->visualRect(pane().table->model()->index(pane().listRow(pane().items[size_t(number)].url), 0)).center();
        case ViewMode::icons:
            return pane().iconCollectionView->visualRect(pane().iconCollectionView->model()->index(number, 0)).center();
        case ViewMode::gallery:
            return pane().galleryFilmstrip->visualRect(pane().galleryFilmstrip->model()->index(number, 0)).center();
        case ViewMode::columns:
            break;
        }
        // Columns are handled after the switch, and by the first column alone, whose rows are
        // taken to be in the order of the pane's items.
        return pane().columnBrowser->columnView(0)->visualRect(pane().columnBrowser->columnView(0)->model()->index(number, 0)).center();
    }

    // Follows the same modes as placeOf(). A point from one view sent to another's viewport would
    // land on an unrelated item or on nothing.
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

    void click(const std::string& name, Qt::KeyboardModifiers modifiers = {})
    {
        test::user::click(shownViewport(), placeOf(name), Qt::LeftButton, modifiers);
        test::user::deliver();
    }

    static void rightClick(QWidget* viewport, const QPoint& point)
    {
        test::user::rightClick(viewport, point);
        test::user::deliver();
    }

    // The names keep the order in which the pane gives its selected URLs, and tests compare them
    // as ordered lists.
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
        // Lists the top level alone: a submenu appears as one row with its own title, and
        // contextRow() is the way to reach the rows inside it.
        QStringList titles;
        for (QAction* row : pane().contextMenu->actions())
            titles << (row->isSeparator() ? QStringLiteral("-") : row->text());
        return titles;
    }

    QMenu* mainMenu(const QString& title)
    {
        // Looks the menu up in the delegate without opening it, for tests that read rows and click
        // nothing. A wrong title is recorded as a failure.
        for (const auto& menu : launched->delegate->mainMenu)
            if (menu->title() == title)
                return menu.get();
        ADD_FAILURE() << title.toStdString();
        return nullptr;
    }

    // Opens the main menu of the key window by its title and chooses, with the pointer, the row
    // that sends the action (whatever validation titled it).
    void choose(const QString& menuTitle, const QString& action)
    {
        // After a menu closes there may be no active window, so the pane's own frame stands in.
        QWidget* window = QApplication::activeWindow() ? QApplication::activeWindow() : pane().window()->tabGroup();
        QMenu* menu = test::user::openMainMenu(window, menuTitle);
        ASSERT_TRUE(menu) << menuTitle.toStdString();
        QString title;
        // The row is found by its action once the menu is open, then clicked by the title it has
        // at that moment. If two rows sent the same action the later one would be chosen; if none
        // does, the title stays empty and the next check fails.
        for (QAction* row : menu->actions())
            if (ActionRouter::actionOf(row) == action)
                title = row->text();
        ASSERT_FALSE(title.isEmpty()) << action.toStdString();
        ASSERT_TRUE(test::user::chooseMenuRow(menu, title)) << title.toStdString();
        test::user::deliver();
    }

    // The row of the context menu with that title, or of one of its submenus.
    QAction* contextRow(const QString& title)
    {
        // Goes one level down, and compares a row's own title before the rows of its submenu. The
        // first match is returned, or null when there is none, so tests can use the result as a
        // plain check of presence.
        for (QAction* row : pane().contextMenu->actions()) {
            if (row->text() == title)
                return row;
            if (QMenu* sub = row->menu())
                for (QAction* inner : sub->actions())
                    if (inner->text() == title)
                        return inner;
        }
        return nullptr;
    }

    bool isOpen(const std::string& relative)
    {
        // The path is relative to the work folder. A folder the list's tree has no node for counts
        // as closed, so false can mean either "closed" or "not reached yet".
        const std::shared_ptr<FileListNode> node = pane().listTree.folderNode(FileURL::fromPath(work + "/" + relative, true));
        return node && pane().table->isItemExpanded(node.get());
    }

    // Members are destroyed in reverse order, so the launched pane goes before the temporary
    // folder it is showing. Declaring them the other way round would delete the folder under a
    // live window.
    test::TempDir temp;
    std::string work;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(WindowAsUsedTest, EveryViewShowsThePanesOneSelectionAndCommandsActOnIt)
{
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+1")));
    ASSERT_EQ(pane().viewMode, ViewMode::icons);
    // The first choice is made in the icons and the second, gamma, in the list. A view that kept a
    // selection of its own would bring beta back later on.
    click("beta.txt");
    ASSERT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});

    type(QKeySequence(QStringLiteral("Ctrl+2")));
    ASSERT_EQ(pane().viewMode, ViewMode::list);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"}) << "the list shows what the icons had";
    click("gamma.txt");
    ASSERT_EQ(selectedNames(), std::vector<std::string>{"gamma.txt"});
    // The status text is taken from the list once and compared as a whole after each switch, so
    // the test does not depend on its wording.
    const QString status = pane().statusLabel->text();

    // The order brings columns up after icons and after list, and icons after list and after
    // columns, so a selection lost in one direction shows. The walk ends in the icons, where beta
    // was clicked first.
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
    // Both names are checked because a command acting on the icons' earlier choice would still
    // make a copy, but of beta.
    EXPECT_TRUE(std::filesystem::exists(work + "/gamma copy.txt"));
    EXPECT_FALSE(std::filesystem::exists(work + "/beta copy.txt"));
}

TEST_F(WindowAsUsedTest, ARightClickOnEmptySpaceClearsTheSelectionAndOffersTheFoldersRowsInEveryView)
{
    launch();
    // The whole list of titles is compared, separator included, so a row meant for a file that
    // stayed in the menu would fail the test as surely as a missing one.
    const QStringList folderRows {QStringLiteral("New Folder"), QStringLiteral("New File"), QStringLiteral("Paste Item"),
        QStringLiteral("-"), QStringLiteral("Refresh")};
    // Icons, list, columns (under the column's last row) and the gallery's filmstrip.
    for (const char* keys : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}) {
        SCOPED_TRACE(keys);
        type(QKeySequence(QString::fromLatin1(keys)));
        click("beta.txt");
        // Something has to be selected before the right click, or the check that the selection is
        // empty would pass without the click doing anything.
        ASSERT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});
        QWidget* viewport = shownViewport();
        // Four pixels in from the bottom right corner is empty in these views as long as the
        // folder holds a few short names. A test with many more files would need another point.
        rightClick(viewport, QPoint(viewport->width() - 4, viewport->height() - 4));
        EXPECT_TRUE(selectedNames().empty());
        EXPECT_EQ(contextMenuTitles(), folderRows);
        EXPECT_TRUE(pane().contextMenu->isVisible());
        // An open menu takes the keyboard, so it must be closed before the next round types its
        // view shortcut.
        test::user::closeMenus();
    }
}

// Once a click on empty space has cleared the selection, the arrow keys start from an end of
// the folder, not next to the item the user left: Down selects the first item in every view;
// Up selects the last row in the list and the columns, the first item in the grid and the
// filmstrip (their arrows all start at the first item).
TEST_F(WindowAsUsedTest, AnArrowWithNothingSelectedStartsAtAnEndInEveryView)
{
    launch();
    const struct {
        const char* keys;
        std::string afterDown;
        std::string afterUp;
    } views[] = {
        {"Ctrl+1", "alpha.txt", "alpha.txt"},
        {"Ctrl+2", "alpha.txt", "gamma.txt"},
        {"Ctrl+3", "alpha.txt", "gamma.txt"},
        {"Ctrl+4", "alpha.txt", "alpha.txt"},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.keys);
        type(QKeySequence(QString::fromLatin1(view.keys)));
        settle();
        // Starting from beta tells the outcomes apart. An arrow that went on from beta would give
        // gamma for Down where alpha is expected, and alpha for Up in the list where gamma is
        // expected.
        for (const auto& [arrow, expected] : {std::pair{Qt::Key_Down, view.afterDown}, std::pair{Qt::Key_Up, view.afterUp}}) {
            click("beta.txt");
            ASSERT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});
            QWidget* viewport = shownViewport();
            test::user::click(viewport, QPoint(viewport->width() - 4, viewport->height() - 4));
            test::user::deliver();
            // The arrow must start from an empty selection; otherwise the round would test
            // ordinary movement between items.
            ASSERT_TRUE(selectedNames().empty());
            test::user::key(arrow, {}, pane().window()->tabGroup());
            settle();
            EXPECT_EQ(selectedNames(), std::vector<std::string>{expected}) << (arrow == Qt::Key_Down ? "Down" : "Up");
        }
    }
}

// A drag on empty space of the icon grid and of the filmstrip draws its rectangle over the
// view until the button goes up.
TEST_F(WindowAsUsedTest, ADragOnEmptySpaceDrawsItsBandInTheGridAndTheFilmstrip)
{
    launch();
    for (const char* keys : {"Ctrl+1", "Ctrl+4"}) {
        SCOPED_TRACE(keys);
        type(QKeySequence(QString::fromLatin1(keys)));
        settle();
        auto* view = pane().viewMode == ViewMode::icons ? pane().iconCollectionView : pane().galleryFilmstrip;
        QWidget* viewport = view->viewport();
        // From empty space past the last item to the middle of the second one.
        const QPoint start(viewport->width() - 4, viewport->height() - 4);
        const QPoint end = placeOf("beta.txt");
        // A press on an item would begin a drag of that item and no band, so the starting corner
        // has to be empty.
        ASSERT_FALSE(view->indexAt(start).isValid());
        // A point of empty space inside the band, near where it starts.
        const QPoint inside = test::user::inWindow(viewport, start - QPoint(12, 12));
        // The colour is taken before the press. It serves twice: it must differ while the band is
        // drawn, and come back exactly once the button is up.
        const QRgb before = test::user::grabWindow(viewport).pixel(inside);

        test::user::press(viewport, start);
        // The pointer travels in three moves, as a hand would make it. From (400, 300) to (100,
        // 50) the first lands on (310, 225) and the last exactly on the end point. The button
        // stays down, because the band has to be looked at before the release.
        for (const double step : {0.3, 0.6, 1.0})
            test::user::move(viewport, start + (end - start) * step, Qt::LeftButton);
        test::user::deliver();
        const std::optional<QRect> band = view->selectionBand();
        // The band is read while the button is held, and its presence is asserted first because
        // the lines below dereference it.
        ASSERT_TRUE(band.has_value());
        // Where the press and the pointer are, give or take the pixel the window's mapping rounds.
        const QRect expected = QRect(end, start).normalized();
        // The drag goes up and to the left, so normalized() turns the two points into top left and
        // bottom right before they are compared. A Manhattan length of 2 allows one pixel of
        // rounding across and one down.
        for (const auto& [shown, wanted] : {std::pair{band->topLeft(), expected.topLeft()}, std::pair{band->bottomRight(), expected.bottomRight()}})
            EXPECT_LE((shown - wanted).manhattanLength(), 2) << shown.x() << "," << shown.y();
        EXPECT_NE(test::user::grabWindow(viewport).pixel(inside), before) << "the band is drawn";

        test::user::release(viewport, end);
        test::user::deliver();
        // Both the state and the picture are checked after the release: a view could forget its
        // band and still leave it painted.
        EXPECT_FALSE(view->selectionBand().has_value());
        EXPECT_EQ(test::user::grabWindow(viewport).pixel(inside), before) << "the band goes with the button";
    }
}

// Escape after Ctrl+X forgets the cut and leaves the selection as it was, in every view.
TEST_F(WindowAsUsedTest, EscapeAfterACutForgetsTheCutAndKeepsTheSelection)
{
    launch();
    for (const char* keys : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}) {
        SCOPED_TRACE(keys);
        type(QKeySequence(QString::fromLatin1(keys)));
        settle();
        click("beta.txt");
        type(QKeySequence(QStringLiteral("Ctrl+X")));
        settle();
        // Proves that the cut was taken, without which an empty list after Escape would mean
        // nothing.
        ASSERT_EQ(pane().cutItems.size(), 1u);
        type(QKeySequence(Qt::Key_Escape));
        settle();
        EXPECT_TRUE(pane().cutItems.empty());
        EXPECT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});
        // The word searched for occurs in none of the three file names, so finding it would mean
        // that the status line still speaks of the cut.
        EXPECT_FALSE(pane().statusLabel->text().contains(QStringLiteral("cut"))) << pane().statusLabel->text().toStdString();
    }
}

TEST_F(WindowAsUsedTest, ShiftF10OpensTheContextMenuOfTheSelectionInEveryView)
{
    launch();
    for (const char* keys : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}) {
        SCOPED_TRACE(keys);
        type(QKeySequence(QString::fromLatin1(keys)));
        settle();
        click("gamma.txt");
        ASSERT_EQ(selectedNames(), std::vector<std::string>{"gamma.txt"});
        // The key is sent without naming a window, so it goes where a user's key would go after
        // the click on the item.
        test::user::key(Qt::Key_F10, Qt::ShiftModifier);
        test::user::deliver();
        QMenu* menu = test::user::openMenu();
        ASSERT_EQ(menu, pane().contextMenu);
        // The row carries the item's name, which shows that the menu was built for the selected
        // file and not for the folder or an earlier round's item.
        EXPECT_TRUE(contextRow(QStringLiteral("Compress \"gamma.txt\"")));
        EXPECT_TRUE(contextRow(QStringLiteral("Tags…")));
        // The menu opens at the selected item (moved up as far as the screen asks).
        const QPoint item = shownViewport()->mapToGlobal(placeOf("gamma.txt"));
        // The horizontal distance alone is compared, since the vertical place depends on the room
        // left on the screen. The item's centre is turned into screen coordinates because a menu's
        // position is given in them.
        EXPECT_LT(std::abs(menu->pos().x() - item.x()), 60) << menu->pos().x() << " for " << item.x();
        EXPECT_EQ(selectedNames(), std::vector<std::string>{"gamma.txt"});
        test::user::closeMenus();
    }
}

TEST_F(WindowAsUsedTest, AnIconSizeChangeKeepsTheGridsSelection)
{
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+1")));
    click("beta.txt");
    const QString status = pane().statusLabel->text();
    // Small after Large is a real change whatever size the grid began with, so at least one round
    // makes the grid lay itself out anew.
    for (const char* size : {"Large", "Small"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(test::user::chooseMainMenuRow(pane().window()->tabGroup(), {"View", "Icon Size", size}));
        settle();
        // The index is fetched again after the change, because one kept from before would not be
        // valid if the model had been reset. The grid's own selection and the pane's are then
        // checked separately, as either could be lost alone.
        const QModelIndex beta = pane().iconCollectionView->model()->index(numberOf("beta.txt"), 0);
        EXPECT_TRUE(pane().iconCollectionView->selectionModel()->isSelected(beta));
        EXPECT_EQ(selectedNames(), std::vector<std::string>{"beta.txt"});
        EXPECT_EQ(pane().statusLabel->text(), status);
    }
}

TEST_F(WindowAsUsedTest, RowsInsideASelectedFolderNeitherShowSelectedNorCountInThePanel)
{
    temp.write("work/box/in1.txt", "1");
    temp.write("work/box/in2.txt", "2");
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+2")));
    click("box");
    test::user::key(Qt::Key_Right, {}, pane().window()->tabGroup());
    // The Right arrow asks for the folder to open, but its contents may arrive later, so the test
    // waits for it for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return isOpen("box"); }, 10000));
    // Taken with the folder alone selected; the clicks inside it must leave this text as it is.
    const QString oneSelected = pane().statusLabel->text();
    // Ctrl adds a row inside the folder; Shift takes a range over the folder's rows.
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::ShiftModifier}) {
        SCOPED_TRACE(int(modifier));
        // Each round clicks the folder again, which drops what the last round selected and gives
        // Shift the start of its range.
        click("box");
        // The second file is used so that the Shift range spans three rows: box, in1.txt and
        // in2.txt. The two inner ones must drop out, since the folder already stands for them.
        const int inner = pane().listRow(FileURL::fromPath(work + "/box/in2.txt"));
        ASSERT_GE(inner, 0);
        test::user::click(pane().table->viewport(), pane().table->rectOfRow(inner).center(), Qt::LeftButton, modifier);
        settle();
        // The table's own rows are counted besides the pane's selection. If the two differed, the
        // user would see rows marked that a command does not touch.
        EXPECT_EQ(pane().table->selectedRows().size(), 1u) << "what shows selected is what the commands take";
        EXPECT_EQ(selectedNames(), std::vector<std::string>{"box"});
        EXPECT_EQ(pane().statusLabel->text(), oneSelected);
        ASSERT_TRUE(pane().selectionInfoView->info());
        EXPECT_EQ(pane().selectionInfoView->titleText(), QStringLiteral("box"));
    }
}

TEST_F(WindowAsUsedTest, TheNameColumnKeepsItsWidthThroughAShrinkAndGrowOfTheWindowAndACloseOfAPane)
{
    temp.mkdir("other");
    launch();
    TabGroup* group = pane().window()->tabGroup();
    const QString name = QStringLiteral("name");
    // The width is measured at a size set here, so the later return to 1080 by 700 can be compared
    // exactly, whatever size the window opened with.
    group->resize(1080, 700);
    settle();
    const int stored = pane().table->tableColumnWidth(name);

    group->resize(560, 380);
    settle();
    // Shows that the narrow window really squeezed the column; without this, getting the same
    // width back would prove nothing.
    EXPECT_LT(pane().table->tableColumnWidth(name), stored);
    group->resize(1080, 700);
    settle();
    EXPECT_EQ(pane().table->tableColumnWidth(name), stored);

    // Pinned beside a second tab, the list narrows; Close Pane on the second gives it back.
    BrowserWindowController& second
        = launched->delegate->openBrowser(FileURL::fromPath(temp / "other", true), AppDelegate::Placement::tab, &pane());
    settle();
    // The pins sit on the tabs.
    test::user::click(pane().pinButton);
    settle();
    // The first pin finds no host or waiting tab and leaves the first pane waiting. The second
    // then has a waiting tab to join, which makes the first pane its host, as the next check
    // confirms.
    test::user::click(second.pinButton);
    settle();
    ASSERT_EQ(second.host, &pane());
    EXPECT_LT(pane().table->tableColumnWidth(name), stored);
    // A click on the second pane's empty space makes it the one that the menu command acts on.
    // Without it the command could go to the host.
    test::user::click(second.table->viewport(), QPoint(4, second.table->viewport()->height() - 4));
    choose(QStringLiteral("Window"), QStringLiteral("closePaneFromMenu:"));
    settle();
    ASSERT_TRUE(pane().guests.empty());
    // The width has to come back exactly; a column that had stored its squeezed width as its own
    // would stay narrow.
    EXPECT_EQ(pane().table->tableColumnWidth(name), stored);
}

TEST_F(WindowAsUsedTest, TheAsteriskOpensEveryLevelBelowAFolderWhoseContentsArriveLater)
{
    // Four folders inside one another, each holding a single entry, so that a level that fails to
    // open hides everything beneath it.
    temp.write("work/tree/one/two/three/leaf.txt", "text");
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+2")));
    click("tree");
    ASSERT_EQ(selectedNames(), std::vector<std::string>{"tree"});
    {
        // The folders' contents come from a disk that answers late.
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        // The hold is far longer than the 50 ms waited below, so the key is handled while no
        // contents can be read. The request to open the levels must outlive that moment and carry
        // on as each folder's entries arrive.
        slow.hold({FileCall::readdir}, std::chrono::seconds(10));
        test::user::key(Qt::Key_Asterisk, Qt::ShiftModifier, pane().window()->tabGroup());
        QTest::qWait(50);
        // The release comes before settling, so that the reads can finish now and not after the
        // full hold. The block's end then takes the slow file system away, and the rest of the
        // test runs on the real one.
        slow.release();
        settle();
    }
    // Checks each level by itself, so a failure names the depth at which the opening stopped.
    for (const char* folder : {"tree", "tree/one", "tree/one/two", "tree/one/two/three"})
        EXPECT_TRUE(isOpen(folder)) << folder;
    EXPECT_GE(pane().listRow(FileURL::fromPath(work + "/tree/one/two/three/leaf.txt")), 0);

    // Alt on a triangle closes everything below, and opens it all again.
    const QModelIndex treeRow = pane().table->model()->index(pane().listRow(FileURL::fromPath(work + "/tree", true)), 0);
    const QRect cell = pane().table->visualRect(treeRow);
    // The triangle lies half an indentation to the left of the cell: with a cell at 40 and an
    // indentation of 20 it is at 30. The point serves for both clicks, since closing and opening
    // the folder moves just the rows below it.
    const QPoint triangle(cell.left() - pane().table->indentation() / 2, cell.center().y());
    test::user::click(pane().table->viewport(), triangle, Qt::LeftButton, Qt::AltModifier);
    settle();
    EXPECT_FALSE(isOpen("tree"));
    test::user::click(pane().table->viewport(), triangle, Qt::LeftButton, Qt::AltModifier);
    settle();
    for (const char* folder : {"tree", "tree/one", "tree/one/two", "tree/one/two/three"})
        EXPECT_TRUE(isOpen(folder)) << folder;

    // A link to a folder opens its own contents and is never walked into.
    std::filesystem::create_directory_symlink(work + "/tree/one", work + "/shortcut");
    // The link is made behind the window's back, so a refresh brings it into the list before it is
    // clicked.
    type(QKeySequence(QStringLiteral("Ctrl+R")));
    settle();
    click("shortcut");
    test::user::key(Qt::Key_Asterisk, Qt::ShiftModifier, pane().window()->tabGroup());
    settle();
    EXPECT_TRUE(isOpen("shortcut"));
    // The link's target contains the folder two, so an asterisk that walked through links would
    // have opened it here.
    EXPECT_FALSE(isOpen("shortcut/two"));
}

// An item that closing its folder hides is no longer selected: the status line stops counting
// it and the selection panel stops describing it, whether the folder closes by its triangle or
// by the toolbar's Collapse All Folders.
TEST_F(WindowAsUsedTest, AnItemHiddenByClosingItsFolderIsNoLongerSelected)
{
    temp.write("work/box/inner.txt", "text");
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+2")));
    settle();
    const FileURL box = FileURL::fromPath(work + "/box", true);
    const FileURL inner = FileURL::fromPath(work + "/box/inner.txt");
    // The row is looked up on each use, because opening or closing a folder shifts the rows below
    // it.
    const auto cellOf = [&](const FileURL& url) { return pane().table->rectOfRow(pane().listRow(url)); };
    // The click toggles the folder: the same helper opens it at the start of each case and closes
    // it in the first one. It needs the folder's present state to be known.
    const auto clickTriangle = [&] {
        const QRect cell = cellOf(box);
        test::user::click(pane().table->viewport(), QPoint(cell.left() - pane().table->indentation() / 2, cell.center().y()));
        settle();
    };
    const struct {
        const char* closing;
        std::function<void()> close;
    } cases[] = {
        {"its triangle", clickTriangle},
        {"Collapse All Folders", [&] {
             test::user::click(pane().treeControl->button(0));
             settle();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        // This click opens the folder because each case starts with it closed: it is closed at
        // launch, and the first case leaves it closed again.
        clickTriangle();
        ASSERT_TRUE(isOpen("box"));
        ASSERT_GE(pane().listRow(inner), 0);
        test::user::click(pane().table->viewport(), cellOf(inner).center());
        settle();
        // The selection, the count and the panel are confirmed before the folder closes, so the
        // checks afterwards show a change and not a state that was there from the start.
        ASSERT_EQ(selectedNames(), std::vector<std::string> {"inner.txt"});
        ASSERT_TRUE(pane().statusLabel->text().contains(QStringLiteral("1 selected")));
        ASSERT_TRUE(pane().selectionInfoPanel->isVisible());
        ASSERT_EQ(pane().selectionInfoView->titleText(), QStringLiteral("inner.txt"));

        c.close();
        EXPECT_FALSE(isOpen("box"));
        EXPECT_TRUE(selectedNames().empty());
        // Looks for the bare word, so a line left at "0 selected" would fail too.
        EXPECT_FALSE(pane().statusLabel->text().contains(QStringLiteral("selected"))) << pane().statusLabel->text().toStdString();
        EXPECT_FALSE(pane().selectionInfoPanel->isVisible());
    }
}

TEST_F(WindowAsUsedTest, ShowHiddenFilesChangesEveryWindowAtOnceWithItsCheckMark)
{
    temp.write("work/.secret", "text");
    launch();
    // Both windows show the same folder, so the same hidden file can be looked for in each.
    BrowserWindowController& other
        = launched->delegate->openBrowser(FileURL::fromPath(work, true), AppDelegate::Placement::window, &pane());
    settle();
    const auto shows = [](BrowserWindowController& pane, const std::string& name) {
        return std::any_of(pane.items.begin(), pane.items.end(), [&](const FileItem& item) { return item.url.lastPathComponent() == name; });
    };
    // The starting state is read, not assumed, and the test asks for its opposite afterwards. It
    // holds whether hidden files are shown at first or not.
    const bool before = shows(pane(), ".secret");
    ASSERT_EQ(shows(other, ".secret"), before);

    // The menu is chosen in the active window, and opening the other one may have made that the
    // active one, so the first is brought back to the front.
    activate(pane());
    choose(QStringLiteral("View"), QStringLiteral("toggleShowHiddenFiles"));
    settle();
    EXPECT_EQ(shows(pane(), ".secret"), !before);
    EXPECT_EQ(shows(other, ".secret"), !before) << "the other window follows at once";

    // The other window's menu shows the same setting.
    activate(other);
    QMenu* view = test::user::openMainMenu(other.window()->tabGroup(), QStringLiteral("View"));
    ASSERT_TRUE(view);
    const std::optional<test::user::MenuRow> row = test::user::menuRow(view, QStringLiteral("Show Hidden Files"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->checkable);
    // The mark must agree with what is listed: if the hidden file was not shown before, it is now,
    // and the row is checked.
    EXPECT_EQ(row->checked, !before);
    test::user::closeMenus();
}

TEST_F(WindowAsUsedTest, ASlowClickRenameWaitingWhenAMenuOpensTheWindowLosesFocusOrACommandRunsNeverOpens)
{
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+2")));
    // With this queue the slow-click delay passes when the test calls advance(), not with the
    // clock, so a slow machine cannot open the name field early.
    FakeMainQueue queue;
    pane().table->setQueue(&queue);
    // The first click just selects the file; it is the later click on the selected name that asks
    // for a rename.
    click("beta.txt");
    const QPoint beta = placeOf("beta.txt");
    BrowserWindowController& other
        = launched->delegate->openBrowser(FileURL::fromPath(temp.path(), true), AppDelegate::Placement::window, &pane());
    settle();
    activate(pane());
    // The order matters. "nothing" comes first and shows that the delay does open the field, which
    // gives the other three their meaning. "command" comes last, because the copy it makes may
    // move the rows and change the selection that the earlier rounds rely on.
    for (const char* interruption : {"nothing", "menu", "another window", "command"}) {
        SCOPED_TRACE(interruption);
        // A second, slow click on the selected name arms the rename.
        test::user::click(pane().table->viewport(), beta);
        // Each interruption must meet a rename that is really waiting, or the field would stay
        // shut for want of a request.
        ASSERT_TRUE(pane().table->pendingRename && pane().table->pendingRename->isPending());
        if (std::string(interruption) == "nothing") {
            queue.advance(FileTableView::slowClickDelay());
            EXPECT_TRUE(pane().isRenamingInline) << "left alone, the name field opens";
            // The open field is dismissed with Escape, so the next round's click meets the list
            // again and not an editor.
            type(QKeySequence(Qt::Key_Escape));
            QCoreApplication::processEvents();
            EXPECT_FALSE(pane().isRenamingInline);
        } else if (std::string(interruption) == "another window") {
            // The focus is lost before the delay runs out, so the rename has to be dropped, not
            // just hidden.
            activate(other);
            queue.advance(FileTableView::slowClickDelay());
            EXPECT_FALSE(pane().isRenamingInline);
        } else if (std::string(interruption) == "menu") {
            ASSERT_TRUE(test::user::openMainMenu(pane().window()->tabGroup(), QStringLiteral("File")));
            // The delay runs out while the menu is still open; closing the menu first would test
            // something else.
            queue.advance(FileTableView::slowClickDelay());
            EXPECT_FALSE(pane().isRenamingInline) << "no name field under the menu";
            test::user::closeMenus();
        } else {
            type(QKeySequence(QStringLiteral("Ctrl+D")));
            settle();
            queue.advance(FileTableView::slowClickDelay());
            EXPECT_FALSE(pane().isRenamingInline);
            // Shows that the shortcut reached the command, so the closed name field is not due to
            // a key that went nowhere.
            EXPECT_TRUE(std::filesystem::exists(work + "/beta copy.txt"));
        }
        QCoreApplication::processEvents();
        // The round with the other window leaves that one in front; the next click and key need
        // this pane active again.
        activate(pane());
    }
    // The queue is local while the pane lives on until the fixture is torn down, so the table must
    // let go of it before this function returns.
    pane().table->setQueue(nullptr);
}

TEST_F(WindowAsUsedTest, UndoOfNewFolderWithSelectionMovesTheItemsOutAndLeavesTheFolder)
{
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+2")));
    click("alpha.txt");
    click("beta.txt", Qt::ControlModifier);
    // The "(2)" in the row's title below depends on exactly these two being selected.
    ASSERT_EQ(selectedNames(), (std::vector<std::string>{"alpha.txt", "beta.txt"}));
    // The right click lands on one of the selected items, which must keep both selected for the
    // menu to offer a folder for two.
    rightClick(shownViewport(), placeOf("beta.txt"));
    ASSERT_TRUE(contextRow(QStringLiteral("Folder with Selection (2)")));
    // The row is inside a submenu, so the path names the New row first and then the one to choose.
    ASSERT_TRUE(test::user::chooseMenuRow(test::user::openMenu(), {QStringLiteral("New"), QStringLiteral("Folder with Selection (2)")}));
    settle();
    const std::string folder = work + "/New Folder With Items";
    ASSERT_TRUE(std::filesystem::exists(folder + "/alpha.txt"));
    ASSERT_TRUE(std::filesystem::exists(folder + "/beta.txt"));

    activate(pane());
    choose(QStringLiteral("Edit"), QStringLiteral("performUndo"));
    settle();
    EXPECT_TRUE(std::filesystem::exists(work + "/alpha.txt"));
    EXPECT_TRUE(std::filesystem::exists(work + "/beta.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the folder is not part of the undo";
    // Empty, while both files are back in place: they were moved out, not copied.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_GE(numberOf("New Folder With Items"), 0) << "and the view shows it";

    choose(QStringLiteral("Edit"), QStringLiteral("performRedo"));
    settle();
    EXPECT_TRUE(std::filesystem::exists(folder + "/alpha.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/beta.txt"));
    // Redo must move the files and not copy them, so the old place is checked besides the folder.
    EXPECT_FALSE(std::filesystem::exists(work + "/alpha.txt"));

    // And once more: Undo after Redo leaves the folder again.
    choose(QStringLiteral("Edit"), QStringLiteral("performUndo"));
    // The second undo shows that the redo recorded a step of its own that leads back to the same
    // state.
    settle();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::exists(work + "/beta.txt"));
}

// Copy as Pathname of a folder whose name is not UTF-8, from the view's menu and keys in every
// view, the sidebar row's menu and the crumb's menu: the clipboard holds the path's bytes as
// text and no file URL, so a paste into a folder copies nothing.
TEST_F(WindowAsUsedTest, CopyAsPathnameFromEveryMenuPutsThePathsBytesAsTextAlone)
{
    // The byte E9 with nothing after it is not valid UTF-8, so a path that passes through decoded
    // text on its way to the clipboard comes out changed.
    const std::string odd = temp.mkdir("work/caf\xe9");
    // Installed before launch, so the window works with it from the start. It is local, hence the
    // reset to null at the end of the test.
    FakePasteboard pasteboard;
    Pasteboard::install(&pasteboard);
    launch();
    const auto expectCopied = [&] {
        EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")).toStdString(), odd);
        // Read as text, the odd byte turns into one replacement character, while the raw data
        // compared above still has the byte itself.
        EXPECT_EQ(pasteboard.string(), QString::fromStdString(work + "/caf\uFFFD"));
        EXPECT_TRUE(pasteboard.data(QStringLiteral("text/uri-list")).isEmpty());
        EXPECT_FALSE(pasteboard.hasFileURLs());
        // Emptied after each check, so that the next one cannot pass on what an earlier copy left
        // behind.
        pasteboard.clearContents();
    };
    const auto choosePathnameRow = [](QMenu* menu) {
        ASSERT_TRUE(menu);
        QString title;
        // The row is found by its ending, as the front part of the title varies with the item.
        // With no such row the title stays empty and choosing it fails.
        for (const QString& row : test::user::menuTitles(menu))
            if (row.endsWith(QStringLiteral(" as Pathname")))
                title = row;
        ASSERT_TRUE(test::user::chooseMenuRow(menu, title)) << title.toStdString();
        test::user::deliver();
    };

    for (const char* mode : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"}) {
        SCOPED_TRACE(mode);
        type(QKeySequence(QString::fromLatin1(mode)));
        settle();
        click("caf\xe9");
        ASSERT_EQ(selectedNames(), (std::vector<std::string>{"caf\xe9"}));
        rightClick(shownViewport(), placeOf("caf\xe9"));
        choosePathnameRow(test::user::openMenu());
        expectCopied();
        // The menu has just closed and may have left no active window, so the pane is activated
        // before the shortcut is typed.
        activate(pane());
        type(QKeySequence(QStringLiteral("Ctrl+Alt+C")));
        expectCopied();
    }

    {
        SCOPED_TRACE("sidebar");
        pane().addFavorites({FileURL::fromPath(odd, true)});
        OutlineView& outline = *pane().sidebarOutline;
        int row = -1;
        // The new favourite may take a moment to get its row. The row number is kept from the try
        // that found it, and -1 means not yet.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const auto& node : pane().sidebarNodeSections.front().nodes)
                if (node->url.path() == odd)
                    row = outline.rowForItem(node.get());
            return row >= 0;
        }, 10000));
        // Scrolling comes before the rectangle is asked for, because the click needs the row's
        // place inside the visible part of the sidebar.
        outline.scrollRowToVisible(row);
        test::user::rightClick(outline.viewport(), outline.rectOfRow(row).center());
        choosePathnameRow(test::user::openMenu());
        expectCopied();
    }

    {
        SCOPED_TRACE("crumb");
        pane().navigate(FileURL::fromPath(odd, true), true);
        settle();
        const QList<PathCrumbButton*> crumbs = pane().pathBar->findChildren<PathCrumbButton*>();
        ASSERT_FALSE(crumbs.isEmpty());
        // After the navigation the last crumb stands for the odd folder itself; an earlier one
        // would copy a parent's path.
        test::user::rightClick(crumbs.back(), crumbs.back()->rect().center());
        choosePathnameRow(test::user::openMenu());
        expectCopied();
    }
    Pasteboard::install(nullptr);
}

TEST_F(WindowAsUsedTest, TheIconViewsRenameSheetSelectsTheNameWithoutItsExtension)
{
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+1")));
    click("beta.txt");
    test::user::key(Qt::Key_Return, {}, pane().window()->tabGroup());
    test::user::deliver();
    // This test leaves the launched pane's own sheet presenter in place and reads the request from
    // its record.
    ASSERT_EQ(launched->sheets.presented().size(), 1u);
    auto* field = qobject_cast<QLineEdit*>(launched->sheets.presented().front().alert.accessory.data());
    ASSERT_TRUE(field);
    // With the extension outside the selection, typing replaces "beta" and keeps ".txt".
    EXPECT_EQ(field->selectedText(), QStringLiteral("beta"));
}

TEST_F(WindowAsUsedTest, TheIconViewShowsAnItemsTagColourAndTheSwatchRowTheSelectionsColours)
{
    const std::string tagged = work + "/beta.txt";
    // Set before launch, so the first listing finds the tag. The value is written as three bytes
    // without a closing zero, and a file system that refuses user attributes stops the test here.
    ASSERT_EQ(::setxattr(tagged.c_str(), "user.xdg.tags", "Red", 3, 0), 0);
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+1")));
    settle();
    const FileItem& beta = pane().items[size_t(numberOf("beta.txt"))];
    ASSERT_TRUE(beta.tagColor);
    const QColor red = *beta.tagColor;

    // Somewhere in the painted item, the dot in the tag's colour; none in an untagged item.
    TabGroup* group = pane().window()->tabGroup();
    const QImage window = test::user::grabWindow(group);
    // Looks through the pixels of one picture of the window. The cell is first mapped from the
    // grid's viewport into the window, then scaled: on a screen of ratio 2, a cell starting at x
    // 100 starts at pixel 200.
    const auto itemShowsColour = [&](const std::string& name) {
        const QRect cell = pane().iconCollectionView->visualRect(pane().iconCollectionView->model()->index(numberOf(name), 0));
        const QRect inWindow(pane().iconCollectionView->viewport()->mapTo(group, cell.topLeft()), cell.size());
        const qreal scale = window.devicePixelRatio();
        for (int y = int(inWindow.top() * scale); y < int(inWindow.bottom() * scale); ++y)
            for (int x = int(inWindow.left() * scale); x < int(inWindow.right() * scale); ++x)
                if (window.pixelColor(x, y).rgb() == red.rgb())
                    return true;
        return false;
    };
    EXPECT_TRUE(itemShowsColour("beta.txt"));
    // The untagged file is the counter-check: it shows that the colour does not come from the icon
    // or the background.
    EXPECT_FALSE(itemShowsColour("alpha.txt"));

    // The context menu's swatches show the colour the right-clicked item has.
    rightClick(shownViewport(), placeOf("beta.txt"));
    auto* swatches = pane().contextMenu->findChild<QWidget*>(QStringLiteral("tagSwatches"));
    ASSERT_TRUE(swatches);
    QStringList checked;
    for (auto* swatch : swatches->findChildren<QPushButton*>())
        if (swatch->isChecked())
            checked << swatch->accessibleName();
    // The whole list is compared, so a second checked swatch would fail as much as a missing red
    // one.
    EXPECT_EQ(checked, QStringList{QStringLiteral("Red tag")});
    test::user::closeMenus();
}

TEST_F(WindowAsUsedTest, TheFilmstripsScrollBarLiesBelowItsItems)
{
    // With the three files of the fixture this makes 43 items, to overflow the strip and bring up
    // its scroll bar. The bar's visibility is asserted below, since without it the test would
    // prove nothing.
    for (int number = 0; number < 40; ++number)
        temp.write("work/more " + std::to_string(number) + ".txt", "text");
    launch();
    type(QKeySequence(QStringLiteral("Ctrl+4")));
    settle();
    CollectionView* strip = pane().galleryFilmstrip;
    ASSERT_TRUE(strip->isVisible());
    ASSERT_TRUE(strip->horizontalScrollBar()->isVisible());
    const QRect item = strip->visualRect(strip->model()->index(0, 0));
    // The item's whole rectangle must fit in the viewport, which ends where the scroll bar begins;
    // an item laid out for the full height would reach out below it.
    EXPECT_TRUE(strip->viewport()->rect().contains(item)) << item.bottom() << " in " << strip->viewport()->height();
}

TEST_F(WindowAsUsedTest, ALongStatusTextIsShortenedAndLeavesTheCrumbsInANarrowPane)
{
    launch();
    TabGroup* group = pane().window()->tabGroup();
    group->resize(760, 440);
    settle();
    // A long filter typed into the search field makes a long status line.
    pane().window()->makeFirstResponder(pane().searchFieldRef);
    pane().searchFieldRef->setFocus();
    test::user::type(QStringLiteral("a name that nothing in this folder has, typed on and on"), group);
    settle();
    // The label's text() still holds the full sentence while shownText() is what fits. Checking
    // the first makes sure that the filter took effect before the second is expected to be
    // shortened.
    ASSERT_TRUE(pane().statusLabel->text().contains(QStringLiteral("filtering this folder")));
    // The status text may take at most half the bar, which leaves the other half to the crumbs.
    EXPECT_LE(pane().statusLabel->width(), pane().statusLabel->parentWidget()->width() / 2);
    EXPECT_TRUE(pane().statusLabel->shownText().contains(u'…'));
    const QList<PathCrumbButton*> crumbs = pane().pathBar->findChildren<PathCrumbButton*>();
    ASSERT_FALSE(crumbs.isEmpty());
    PathCrumbButton* last = crumbs.back();
    EXPECT_EQ(last->text(), QStringLiteral("work"));
    EXPECT_TRUE(last->isVisible());
    // Being visible is not enough: the crumb of the shown folder must also have the width it asks
    // for.
    EXPECT_GE(last->width(), last->sizeHint().width());
}

TEST_F(WindowAsUsedTest, MenuAndToolbarTextsShowAsWritten)
{
    launch();
    QAction* dock = nullptr;
    // The row is found by its action, since its text is the very thing under test.
    for (QAction* row : mainMenu(QStringLiteral("View"))->actions())
        if (ActionRouter::actionOf(row) == QStringLiteral("toggleRightDock"))
            dock = row;
    ASSERT_TRUE(dock);
    // The menu draws "&&" as one "&", and takes no mnemonic from it.
    EXPECT_EQ(dock->text(), QStringLiteral("Toggle Claude && Codex"));
}

} // namespace
} // namespace qs
