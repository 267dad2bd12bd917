/*
 * Drives the sidebar of a launched browser pane as a person or the system would: rows are
 * selected, clicked, dragged and expanded, folders change on disk, volumes come and go. Each
 * fixture test starts from the favourites Home, Desktop and Documents in a temporary home.
 * Listings and probes run in the background, so a step that sets them off is followed by settle(),
 * or by eventually() with the awaited state as its condition. Rows are found by title or by node,
 * and the results are read back from the pane's fields, the outline's geometry or the recorded
 * sheets. Tests that swap in a process-wide helper, such as volume roots, a file system or a
 * pasteboard, put the former one back when they finish.
 */
#include "platform/foundation/Defaults.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TabGroup.h"
#include "info/InfoWindowController.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/InfoWindows.h"
#include "support/UserInput.h"
#include "views/PathField.h"
#include "views/FileTableView.h"
#include "views/SelectionInfoView.h"
#include "views/PathBarCrumbs.h"
#include "model/ICloudDrive.h"
#include "search/SidebarCellView.h"
#include "search/SidebarFavorites.h"
#include "search/SmartFolder.h"
#include "search/SidebarNode.h"
#include "search/SidebarVolumeEvents.h"
#include "support/FaultyFileSystem.h"
#include "search/SidebarPaneFixture.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"

#include <QDir>
#include <QDrag>
#include <QImage>
#include <QDragMoveEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qs {
namespace {

using test::SidebarPane;
namespace fs = std::filesystem;

// Reads the titles once from top to bottom and compares their positions, so further rows may stand
// between the sections without breaking the check.
TEST_F(SidebarPane, SectionsInOrderWithProbedTriangles)
{
    std::vector<QString> titles = rowTitles();
    // The size is asserted before the next check because that one takes the first four titles by
    // iterator, which would run past the end of a shorter list.
    ASSERT_GE(titles.size(), 8u);
    EXPECT_EQ(std::vector<QString>(titles.begin(), titles.begin() + 4),
        (std::vector<QString> {QStringLiteral("Recents"), QStringLiteral("Trash"), QStringLiteral("Shared"),
            QStringLiteral("Favorites")}));
    // Gives the position of the first row with that title. A title that is not shown gives
    // titles.size(), which the Smart Folders check uses as its sign for an absent section.
    const auto at = [&](const QString& title) { return std::find(titles.begin(), titles.end(), title) - titles.begin(); };
    EXPECT_LT(at(QStringLiteral("Favorites")), at(QStringLiteral("Locations")));
    EXPECT_LT(at(QStringLiteral("Locations")), at(QStringLiteral("Computer")));
    EXPECT_LT(at(QStringLiteral("Computer")), at(QStringLiteral("Tags")));
    // Smart Folders only with smart-folder files (other tests may have saved some), after Tags.
    if (pane().sidebarSmartFolders.empty())
        EXPECT_EQ(at(QStringLiteral("Smart Folders")), std::ptrdiff_t(titles.size()));
    else
        EXPECT_LT(at(QStringLiteral("Tags")), at(QStringLiteral("Smart Folders")));
    // Every favourite with a subfolder was probed and shows its triangle.
    EXPECT_EQ(favorite(QStringLiteral("Documents"))->cachedIsExpandable, true);
    // The probe's cached answer and the answer the outline gets from its source are checked apart,
    // because the triangle is drawn from the second.
    EXPECT_TRUE(pane().sidebarSource->isExpandable(favorite(QStringLiteral("Documents"))));
}

// Whether anything is painted where the row's disclosure triangle goes: the indentation step
// before its cell, in a grab of the outline as it shows on screen.
bool drawsTriangle(OutlineView& outline, OutlineItem item)
{
    // An item that has no row, for instance one inside a closed parent, counts as drawing no
    // triangle.
    const int row = outline.rowForItem(item);
    if (row < 0)
        return false;
    // Scrolling has to come before the geometry is read: the rectangles are in viewport
    // coordinates and move with the scroll position, and a grab shows just what lies in view.
    outline.scrollRowToVisible(row);
    // The index under the middle of the row gives the cell's rectangle, whose left edge already
    // lies behind the indentation.
    const QRect cell = outline.visualRect(outline.indexAt(outline.rectOfRow(row).center()));
    // The strip is one indentation wide and ends right before the cell. With a cell starting at 40
    // and an indentation of 12 it covers x from 28 to 39.
    const QRect triangle(cell.left() - outline.indentation(), cell.top(), outline.indentation(), cell.height());
    const QImage image = outline.viewport()->grab(triangle).toImage();
    // The top left pixel stands for the background, so one differing pixel is enough to say that
    // something is painted. A strip of one plain colour, or an empty image, ends in false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// Changes a favourite's folder on disk behind the sidebar's back and waits for the painted
// triangle to follow, first for a row that was not opened yet and then for one opened and closed
// again.
TEST_F(SidebarPane, ASubfolderMadeOnDiskGivesACollapsedRowItsTriangleAndRemovingItTakesItAway)
{
    // The folder starts empty and lies beside Home, so no other favourite's tree contains it.
    temp.mkdir("Plain");
    pane().addFavorites({FileURL::fromPath(temp / "Plain", true)});
    settle();
    SidebarNode* plain = favorite(QStringLiteral("Plain"));
    ASSERT_TRUE(plain);
    // An unanswered probe and the answer "no subfolders" both pass here, since neither gives the
    // row a triangle.
    EXPECT_EQ(plain->cachedIsExpandable.value_or(false), false);
    EXPECT_FALSE(drawsTriangle(outline(), plain));

    // The row is never expanded: only its probe knows what it holds.
    const struct {
        const char* change;
        // An ASSERT inside one of these functions leaves that function alone; the loop that called
        // it goes on to its wait.
        std::function<void()> make;
        bool triangle;
    } changes[] = {
        {"none to one subfolder", [&] { temp.mkdir("Plain/Sub"); }, true},
        {"one to none", [&] { ASSERT_EQ(::rmdir((temp / "Plain/Sub").c_str()), 0); }, false},
    };
    // The order of the table matters: the second change removes the folder that the first one
    // made.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.make();
        EXPECT_TRUE(eventually([&] {
            // The node is looked up again at each poll, so the condition does not depend on a
            // pointer taken before the change.
            SidebarNode* node = favorite(QStringLiteral("Plain"));
            // A probe without an answer is read as the opposite of what is expected, so the wait
            // cannot end before the probe has spoken. While a triangle is awaited, an empty value
            // becomes false, and false == true keeps the loop waiting.
            return node->cachedIsExpandable.value_or(!change.triangle) == change.triangle
                && drawsTriangle(outline(), node) == change.triangle;
        }));
        EXPECT_EQ(pane().sidebarSource->isExpandable(favorite(QStringLiteral("Plain"))), change.triangle);
        // Reading the folder's contents for the probe must not open the row as a side effect.
        EXPECT_FALSE(outline().isItemExpanded(favorite(QStringLiteral("Plain"))));
    }

    // The same for the row once opened and closed again: the outline listed it before.
    temp.mkdir("Plain/Sub");
    // The row can be opened once the probe has found Sub, so the test waits for the triangle
    // before it calls expandItem().
    ASSERT_TRUE(eventually([&] { return drawsTriangle(outline(), favorite(QStringLiteral("Plain"))); }));
    outline().expandItem(favorite(QStringLiteral("Plain")));
    ASSERT_TRUE(eventually([&] { return outline().numberOfRows() > 0 && outline().isItemExpanded(favorite(QStringLiteral("Plain"))); }));
    outline().collapseItem(favorite(QStringLiteral("Plain")));
    // The changes run in reverse here because Plain/Sub exists at this point: it is removed first
    // and then made again.
    for (const auto* change : {&changes[1], &changes[0]}) {
        SCOPED_TRACE(std::string("opened once, ") + change->change);
        change->make();
        EXPECT_TRUE(eventually([&] { return drawsTriangle(outline(), favorite(QStringLiteral("Plain"))) == change->triangle; }));
    }
}

// Follows the link between row and folder both ways: a chosen row changes the folder, and a
// location without a row clears the selection.
TEST_F(SidebarPane, SelectingARowShowsItsFolderAndTheRowFollowsNavigation)
{
    const int row = outline().rowForItem(favorite(QStringLiteral("Desktop")));
    ASSERT_GE(row, 0);
    // The selection is made through the outline and not by calling the pane, so the pane has to
    // learn of it from the outline.
    outline().selectRows({row}, false);
    settle();
    EXPECT_EQ(pane().directory.path(), temp / "Home/Desktop");
    EXPECT_EQ(selectedTitle(), QStringLiteral("Desktop"));
    // Double click re-opens it and records it in the history.
    pane().openSidebarNode(*favorite(QStringLiteral("Desktop")));
    settle();
    // Opening the folder that is already shown must leave the pane there.
    EXPECT_EQ(pane().directory.path(), temp / "Home/Desktop");

    // A search everywhere belongs to no single folder, so there is no row that could stand for it.
    pane().runSearch({QStringLiteral("x"), SearchQuery::Criterion::name(), SearchQuery::Scope::everywhere()}, true);
    settle();
    EXPECT_TRUE(outline().selectedRows().empty());
}

// Sends real key and mouse events to the outline and checks after each one which view has the
// focus, because the keyboard and the mouse are meant to differ in this.
TEST_F(SidebarPane, ArrowKeysClicksAndDoubleClicksShowRowsAndOnlyTheMouseMovesTheFocus)
{
    showFolder("Home/Desktop");
    TabGroup* group = pane().window()->tabGroup();
    // hasFocus() is true just for a widget in the active window, so the window must be active
    // before any focus is checked.
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    outline().setFocus();
    ASSERT_TRUE(outline().hasFocus());

    // An arrow key shows the next row and leaves the focus in the sidebar.
    QTest::keyClick(&outline(), Qt::Key_Down);
    settle();
    // Documents is the row below Desktop as long as Desktop is closed; an open Desktop would put
    // Notes between them.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Documents"));
    EXPECT_EQ(pane().directory.path(), temp / "Home/Documents");
    EXPECT_TRUE(outline().hasFocus());

    // A click shows its row and hands the focus to the file view.
    const size_t entries = pane().history.entries.size();
    // The row's number is used again for the double click further down, which works because
    // nothing in between opens or closes a row above Home.
    const int homeRow = outline().rowForItem(favorite(QStringLiteral("Home")));
    QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, outline().rectOfRow(homeRow).center());
    settle();
    EXPECT_EQ(pane().directory.path(), temp / "Home");
    // The count was taken before the click, so with 3 entries the click makes 4 and the double
    // click below makes 5.
    EXPECT_EQ(pane().history.entries.size(), entries + 1);
    // The file view is asserted before its focus is read, since the next line goes through the
    // pointer.
    ASSERT_TRUE(pane().currentFileView());
    EXPECT_TRUE(pane().currentFileView()->hasFocus());

    // A double click on the shown row opens it again, as a new history entry.
    QTest::mouseDClick(outline().viewport(), Qt::LeftButton, {}, outline().rectOfRow(homeRow).center());
    settle();
    EXPECT_EQ(pane().directory.path(), temp / "Home");
    // The folder did not change, so the extra entry is what tells that the double click opened it
    // once more.
    EXPECT_EQ(pane().history.entries.size(), entries + 2);
    EXPECT_TRUE(pane().history.canGoBack());
}

// Opens a row by revealing a folder below it, adds a sibling on disk, rescans, and checks that the
// open row, the selection and the shown folder all outlive the new listing.
TEST_F(SidebarPane, ARescanKeepsTheSelectedRowAndItsOpenRows)
{
    showFolder("Home/Desktop"); // the first folder was shown: reveals may expand from now
    showRevealing("Home/Documents/Letters", QStringLiteral("Letters"));
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    ASSERT_TRUE(outline().isItemExpanded(documents));
    temp.mkdir("Home/Documents/Archive");
    pane().rescanSidebar(FileURL());
    // The pointer was taken before the rescan, so this relies on the rescan keeping the Documents
    // node and listing its children anew. Letters, Projects and the new Archive make three.
    EXPECT_TRUE(eventually([&] { return documents->cachedChildren && documents->cachedChildren->size() == 3; }));
    settle();
    EXPECT_TRUE(outline().isItemExpanded(documents));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Letters"));
    EXPECT_EQ(pane().directory.path(), temp / "Home/Documents/Letters");
}

// Reveals two folders one after the other and tells rows opened by the walk, which close when it
// moves on, from a row opened by hand, which does not.
TEST_F(SidebarPane, TheRevealWalkExpandsAlongThePathAndCollapsesWhatItOpenedBefore)
{
    showFolder("Home/Desktop"); // the first folder was shown: reveals may expand from now
    showRevealing("Home/Documents/Projects/App", QStringLiteral("App"));
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    EXPECT_TRUE(outline().isItemExpanded(documents));
    // The list holds the rows the walk opened, outermost first: Documents and Projects. App is
    // selected but not opened, so it is not among them.
    ASSERT_EQ(pane().revealedSidebarNodes.size(), 2u);
    SidebarNode* projects = pane().revealedSidebarNodes[1].get();
    EXPECT_EQ(projects->name, QStringLiteral("Projects"));
    EXPECT_TRUE(outline().isItemExpanded(projects));

    // A row expanded by hand stays open.
    SidebarNode* homeRow = favorite(QStringLiteral("Home"));
    outline().expandItem(homeRow);
    showRevealing("Home/Desktop/Notes", QStringLiteral("Notes"));
    // The walk had opened Documents itself for App, and Documents does not lie on the way to
    // Notes, so it closes again.
    EXPECT_FALSE(outline().isItemExpanded(documents));
    // Desktop is a favourite of its own and also a folder inside the open Home row. The walk goes
    // through the favourite, and it is that row which is expanded.
    EXPECT_TRUE(outline().isItemExpanded(favorite(QStringLiteral("Desktop"))));
    EXPECT_TRUE(outline().isItemExpanded(homeRow));
}

// Follows the walk through many listings, each of which has to arrive before the next level can be
// opened.
TEST_F(SidebarPane, AFolderEightLevelsDownIsRevealedAndOneMadeAfterItsParentWasListedToo)
{
    temp.mkdir("Home/Documents/l1/l2/l3/l4/l5/l6/l7/l8");
    showFolder("Home/Desktop");
    showRevealing("Home/Documents/l1/l2/l3/l4/l5/l6/l7/l8", QStringLiteral("l8"));
    // front() needs a selected row; showRevealing() has just waited for one.
    const int row = outline().selectedRows().front();
    EXPECT_EQ(outline().levelForRow(row), 9); // under the Favorites title, Documents and l1 ... l7
    // The opened rows are Documents and l1 to l7, which makes eight. l8 is the selected end of the
    // path and stays closed.
    EXPECT_EQ(pane().revealedSidebarNodes.size(), 8u);

    // l8 was listed while it had no subfolder: a folder made in it since is found by listing
    // it again.
    temp.mkdir("Home/Documents/l1/l2/l3/l4/l5/l6/l7/l8/late");
    showRevealing("Home/Documents/l1/l2/l3/l4/l5/l6/l7/l8/late", QStringLiteral("late"));
    // A folder the rows cannot lead to (hidden) is not revealed: nothing is selected.
    temp.mkdir("Home/.hidden");
    // showFolder() is used in place of showRevealing(), which would wait for a title that cannot
    // come up here.
    showFolder("Home/.hidden");
    settle();
    EXPECT_TRUE(outline().selectedRows().empty());
}

// Makes items through the pane's own commands while Documents is revealed in the sidebar, and
// checks that neither the walk nor the refresh takes the selection of the new item away.
TEST_F(SidebarPane, NewItemsAndGroupedItemsStaySelectedWhileTheWalkAndAFolderRefreshRun)
{
    temp.write("Home/Documents/one.txt");
    temp.write("Home/Documents/two.txt");
    showFolder("Home/Desktop");
    showRevealing("Home/Documents", QStringLiteral("Documents"));
    // Comparing the whole list of names also checks that nothing else is selected: an old item
    // selected beside the new one would make it differ.
    const auto selectedNames = [&] {
        std::vector<std::string> names;
        for (const FileURL& url : pane().selectedURLs())
            names.push_back(url.lastPathComponent());
        return names;
    };
    // The change on disk is noticed while the new item's listing is on its way: the refresh
    // of the folder that replaces that listing makes its selection.
    pane().createNewFolder();
    // The check is called by hand straight after the command, without running the event loop in
    // between, so that both pieces of work are under way together.
    pane().checkShownFolder();
    EXPECT_TRUE(eventually([&] { return selectedNames() == std::vector<std::string> {"untitled folder"}; }));
    pane().createNewFile(0);
    pane().checkShownFolder();
    EXPECT_TRUE(eventually([&] { return selectedNames() == std::vector<std::string> {"untitled.txt"}; }));

    pane().restoreSelection({FileURL::fromPath(temp / "Home/Documents/one.txt"), FileURL::fromPath(temp / "Home/Documents/two.txt")});
    // Both files must be selected before the command runs, as it works on the current selection
    // and takes no files of its own.
    ASSERT_EQ(pane().selectedURLs().size(), 2u);
    pane().tryToPerform(QStringLiteral("groupSelectionIntoFolder"), nullptr);
    // The new folder's name alone is not enough: waiting for busy to drop as well makes sure the
    // grouping has ended before the pane's state is checked.
    EXPECT_TRUE(eventually([&] { return !pane().busy && selectedNames() == std::vector<std::string> {"New Folder With Items"}; }));
    // The sidebar row of the shown folder stays selected, and no row was taken for a choice.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Documents"));
    // Had the sidebar's row been taken for a choice, the pane could have left this folder.
    EXPECT_EQ(pane().directory.path(), temp / "Home/Documents");
}

// Follows the ownership of a node after its parent's listing has dropped it: the outline still
// refers to it by plain pointer, so the source must keep it alive until the outline has been told.
TEST_F(SidebarPane, ARowDroppedByAListingLivesUntilTheOutlineLetsGoOfIt)
{
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    outline().expandItem(documents);
    ASSERT_TRUE(eventually([&] { return documents->cachedChildren && documents->cachedChildren->size() == 2u; }));
    // A weak pointer watches the node's lifetime without prolonging it; a shared pointer kept here
    // would make the later expired() checks fail.
    std::weak_ptr<SidebarNode> letters = documents->cachedChildren->front();
    ASSERT_EQ(letters.lock()->name, QStringLiteral("Letters"));
    // The row must exist in the outline, otherwise nothing would be left referring to the old
    // node.
    ASSERT_GE(outline().rowForItem(letters.lock().get()), 0);

    // Listed again without the outline being told: the row still shows the old node, which
    // must stay alive for it (ASan reports a use after free here otherwise).
    ASSERT_EQ(::rmdir((temp / "Home/Documents/Letters").c_str()), 0);
    // This lists the folder in the call itself: the next line already sees one child without the
    // event loop having run.
    documents->refreshChildren();
    EXPECT_EQ(documents->cachedChildren->size(), 1u);
    EXPECT_FALSE(letters.expired());
    // Grabbing the viewport makes it paint its rows, and so read the dropped node through the
    // outline.
    outline().viewport()->grab();
    // rowTitles() asks the source for the data of each row, which again goes through the old
    // node's pointer.
    EXPECT_EQ(rowTitles().size(), size_t(outline().numberOfRows()));

    // Told, the outline drops the row and the node goes.
    pane().announceSidebarChildren(documents);
    // The announcement ends the outline's hold on the row in the call itself, so the node must be
    // gone without any wait.
    EXPECT_TRUE(letters.expired());
    EXPECT_TRUE(outline().isItemExpanded(documents));
    // The front child is now Projects, and it has its row although Documents was listed anew while
    // open.
    EXPECT_GE(outline().rowForItem(documents->cachedChildren->front().get()), 0);

    // Reloads hold each shown node once: the held set does not grow with them.
    const std::size_t held = pane().sidebarSource->heldNodeCount();
    for (int round = 0; round < 3; ++round) {
        pane().announceSidebarChildren(documents);
        pane().reloadSidebar();
    }
    EXPECT_EQ(pane().sidebarSource->heldNodeCount(), held);

    // A folder removed on disk goes the same way through the folder watch.
    std::weak_ptr<SidebarNode> projects = documents->cachedChildren->front();
    // Nothing is announced by hand this time; the change has to come in through the background
    // work that eventually() gives time to.
    std::filesystem::remove_all(temp / "Home/Documents/Projects");
    EXPECT_TRUE(eventually([&] { return projects.expired(); }));
    // Projects was the last subfolder, so the answer must be a known "no". An unknown answer would
    // become true here and fail the check.
    EXPECT_FALSE(documents->cachedIsExpandable.value_or(true));
}

// The favourite's own path is a link. Its target also lies inside Documents, so the title checked
// at the end tells the link's row from the row named Letters.
TEST_F(SidebarPane, ASymlinkedFavouriteIsSelectedForTheFolderItLeadsTo)
{
    ASSERT_EQ(::symlink((temp / "Home/Documents/Letters").c_str(), (temp / "Letters link").c_str()), 0);
    pane().addFavorites({FileURL::fromPath(temp / "Letters link", true)});
    settle();
    showFolder("Letters link");
    EXPECT_EQ(selectedTitle(), QStringLiteral("Letters link"));
}

// Checks adding, moving and storing favourites against the order of their names.
TEST_F(SidebarPane, FavouritesMoveAddAndRemove)
{
    temp.mkdir("D");
    temp.mkdir("E");
    {
        // Whether a dropped item is a folder is read in the background: a disk that does not
        // answer holds up no call of the main thread.
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        // With stat calls held, an addFavorites() that read the disk on this thread would be stuck
        // inside the call, and the count checked below would tell.
        slow.hold({FileCall::stat}, std::chrono::seconds(5));
        // D is given twice and Desktop is a favourite already, so of the four URLs two become new
        // rows: D and E.
        pane().addFavorites({FileURL::fromPath(temp / "D", true), FileURL::fromPath(temp / "D", true),
            FileURL::fromPath(temp / "Home/Desktop", true), FileURL::fromPath(temp / "E", true)});
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
        // The release has to come before settle(), which waits for the background tasks that are
        // still sitting in a held call.
        slow.release();
        settle();
    }
    EXPECT_EQ(favoriteNames(), (std::vector<QString> {QStringLiteral("Home"), QStringLiteral("Desktop"),
                                   QStringLiteral("Documents"), QStringLiteral("D"), QStringLiteral("E")}));
    // The third to the gap before the fifth: fourth.
    pane().moveFavorite({FileURL::fromPath(temp / "Home/Documents", true)}, 4);
    // The target counts the gaps of the list before the move. Documents goes from index 2 to gap
    // 4; taking it out shifts that gap to 3, so it ends up between D and E.
    EXPECT_EQ(favoriteNames(), (std::vector<QString> {QStringLiteral("Home"), QStringLiteral("Desktop"),
                                   QStringLiteral("D"), QStringLiteral("Documents"), QStringLiteral("E")}));
    pane().moveFavorite({FileURL::fromPath(temp / "Home/Documents", true)}, 0);
    EXPECT_EQ(favoriteNames().front(), QStringLiteral("Documents"));
    // Gap 5 is the one behind the last of five items. Documents comes from index 0, so it lands at
    // index 4.
    pane().moveFavorite({FileURL::fromPath(temp / "Home/Documents", true)}, 5);
    EXPECT_EQ(favoriteNames().back(), QStringLiteral("Documents"));
    // More than one URL, or no favourite: nothing.
    const auto before = favoriteNames();
    pane().moveFavorite({FileURL::fromPath(temp / "D", true), FileURL::fromPath(temp / "E", true)}, 0);
    pane().moveFavorite({FileURL::fromPath(temp / "nowhere", true)}, 0);
    // The whole order is compared, as a wrong move could leave the first and last names alone.
    EXPECT_EQ(favoriteNames(), before);

    // The URL is made without the folder flag, and the item must come out with the document symbol
    // in place of the folder one.
    temp.write("file.txt");
    pane().addFavorites({FileURL::fromPath(temp / "file.txt")});
    settle();
    EXPECT_EQ(pane().favoriteItems.back().symbol, QStringLiteral("doc"));
    // Compares the stored record, read afresh, with the pane's list in memory: each change above
    // must have been written as well.
    EXPECT_EQ(pane().loadFavorites(), pane().favoriteItems);
}

// Fills menus without showing them and compares their titles in order, with "-" standing for a
// separator.
TEST_F(SidebarPane, ContextMenusOfEachRowKind)
{
    settle();
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    EXPECT_EQ(menuTitles(documents),
        (std::vector<QString> {QStringLiteral("Open"), QStringLiteral("Get Info"),
            QStringLiteral("Copy \"Documents\" as Pathname"), QStringLiteral("Open in New Tab"),
            QStringLiteral("Open in New Window"), QStringLiteral("Expand"), QStringLiteral("-"),
            QStringLiteral("Remove from Sidebar")}));
    // Recents is no folder on disk, so the items that need a path are left out. The same goes for
    // the tag below.
    EXPECT_EQ(menuTitles(pane().recentsNode.get()), (std::vector<QString> {QStringLiteral("Open")}));
    EXPECT_EQ(menuTitles(pane().tagNodes.front().get()), (std::vector<QString> {QStringLiteral("Open")}));
    // A null node stands for no row, and its menu stays empty.
    EXPECT_TRUE(menuTitles(nullptr).empty());

    // A folder whose subfolders are not known yet has no Expand item until the probe answered.
    temp.mkdir("Fresh/Sub");
    // This node belongs to no section of the sidebar, so nothing else can have probed its folder
    // before its menu is filled.
    auto fresh = std::make_shared<SidebarNode>(QStringLiteral("Fresh"), QStringLiteral("folder"),
        FileURL::fromPath(temp / "Fresh", true), false, SidebarKind::folder(), std::nullopt);
    const auto first = menuTitles(fresh.get());
    EXPECT_EQ(std::count(first.begin(), first.end(), QStringLiteral("Expand")), 0);
    // Nothing but waiting happens between the two menus, so the difference between them comes from
    // the background answer.
    settle();
    const auto second = menuTitles(fresh.get());
    EXPECT_EQ(std::count(second.begin(), second.end(), QStringLiteral("Expand")), 1);

    // Remove from Sidebar.
    QMenu menu;
    pane().populateSidebarContextMenu(menu, documents);
    // Remove from Sidebar is the last item, as the list of titles above shows, so the last action
    // is the one to trigger.
    menu.actions().back()->trigger();
    // The check goes by names and no longer through the pointer to Documents, whose row has just
    // left the list.
    EXPECT_EQ(favoriteNames(), (std::vector<QString> {QStringLiteral("Home"), QStringLiteral("Desktop")}));
}

// Sends real right clicks to one row of each kind while Home is shown and selected, and compares
// location, selection and number of sheets after each menu.
TEST_F(SidebarPane, ARightClickOnEveryKindOfRowShowsItsMenuAndLeavesTheLocationAndTheSelectedRow)
{
    // A favourite whose folder is gone, and a folder shown in a favourite's tree.
    fs::remove_all(temp / "Home/Desktop");
    outline().expandItem(favorite(QStringLiteral("Documents")));
    ASSERT_TRUE(eventually([&] {
        const std::vector<QString> titles = rowTitles();
        return std::find(titles.begin(), titles.end(), QStringLiteral("Letters")) != titles.end();
    }));
    // Home is not among the rows clicked below, so a right click that selected its row would show
    // up as a changed title.
    showRevealing("Home", QStringLiteral("Home"));
    // This is a copy, so later changes of the pane's location do not reach it.
    const Location shown = pane().location;
    // Sheets are counted and not expected to be absent, so whatever came up before the loop does
    // not matter.
    const size_t sheets = launched.sheets.presented().size();
    const QString rows[] = {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Letters"),
        pane().recentsNode->name, pane().tagNodes.front()->name, pane().trashNode->name,
        pane().systemLocationNodes.front()->name};
    for (const QString& title : rows) {
        SCOPED_TRACE(title.toStdString());
        // The titles are read again for each row, because a row's number holds just as long as no
        // row above it comes or goes.
        const std::vector<QString> titles = rowTitles();
        const auto found = std::find(titles.begin(), titles.end(), title);
        ASSERT_NE(found, titles.end());
        const int row = int(found - titles.begin());
        // The row must be in view before its rectangle is used: a click outside the viewport would
        // not reach it.
        outline().scrollRowToVisible(row);
        test::user::rightClick(outline().viewport(), outline().rectOfRow(row).center());
        QMenu* menu = test::user::openMenu();
        ASSERT_TRUE(menu);
        // value(0) gives an empty string for an empty list, so a menu without items fails the
        // check and does not read out of range.
        EXPECT_EQ(test::user::menuTitles(menu).value(0), QStringLiteral("Open"));
        // The menu is closed before the checks, so they see the state the click leaves behind and
        // the next round opens a menu of its own.
        test::user::closeMenus();
        settle();
        EXPECT_TRUE(pane().location == shown);
        EXPECT_EQ(selectedTitle(), QStringLiteral("Home"));
        // The folder of the Desktop row is gone by now, and still a right click must not report it
        // as missing.
        EXPECT_EQ(launched.sheets.presented().size(), sheets) << "no alert";
    }
}

// Triggers the items of a folder row's menu and looks at what reaches the pasteboard and the info
// windows.
TEST_F(SidebarPane, AFolderRowsGetInfoAndCopyAsPathnameActOnItsFolder)
{
    settle();
    FakePasteboard pasteboard;
    // The pasteboard is a local object installed by address, so it must be uninstalled before this
    // test returns.
    Pasteboard::install(&pasteboard);
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    // Fills a new menu for whatever node `documents` points at, since it is captured by reference.
    // A title that is not in the menu triggers nothing, and the check that follows the call then
    // fails.
    const auto trigger = [&](const QString& title) {
        QMenu menu;
        pane().populateSidebarContextMenu(menu, documents);
        for (QAction* item : menu.actions())
            if (item->text() == title) {
                EXPECT_TRUE(item->isEnabled()) << title.toStdString();
                item->trigger();
            }
    };

    trigger(QStringLiteral("Copy \"Documents\" as Pathname"));
    EXPECT_EQ(pasteboard.string(), QString::fromStdString(home + "/Documents"));
    EXPECT_FALSE(pasteboard.hasFileURLs()) << "an ordinary path goes as text alone";

    // A folder whose name is not UTF-8: the plain text holds the path's bytes, and no URI list
    // goes beside it (a paste into a folder would copy the folder).
    const std::string odd = temp.mkdir("Home/caf\xe9");
    pane().addFavorites({FileURL::fromPath(odd, true)});
    SidebarNode* oddRow = nullptr;
    // The row is searched by the bytes of its path, because its name as shown may differ from the
    // name on disk.
    ASSERT_TRUE(eventually([&] {
        for (const auto& node : pane().sidebarNodeSections.front().nodes)
            if (node->url.path() == odd)
                oddRow = node.get();
        return oddRow != nullptr;
    }));
    SidebarNode* const documentsRow = documents;
    // Pointing the captured variable at the other row makes trigger() work on that one; it is set
    // back further down for Get Info.
    documents = oddRow;
    trigger(QStringLiteral("Copy \"") + oddRow->name + QStringLiteral("\" as Pathname"));
    // The bytes are compared, not the decoded string, as decoding would replace the odd byte.
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")).toStdString(), odd);
    EXPECT_TRUE(pasteboard.data(QStringLiteral("text/uri-list")).isEmpty());
    EXPECT_FALSE(pasteboard.hasFileURLs());
    // The fake is taken out before Get Info runs, which does not need it.
    Pasteboard::install(nullptr);
    documents = documentsRow;

    trigger(QStringLiteral("Get Info"));
    // Info windows are filed under a key made from their selection, so building the same key from
    // the path finds the right one.
    const std::string key = InfoWindowController::selectionKey({FileURL::fromPath(home + "/Documents", true)});
    EXPECT_TRUE(eventually([&] { return InfoWindowController::open().count(key) > 0; }));
    EXPECT_EQ(InfoWindowController::open().size(), 1u);
    // The open windows are kept outside the fixture, so one left behind would be counted by a
    // later test that checks their number.
    test::closeInfoWindows();
}

// Opens a second window on the same favourites and follows a change from one pane to the other and
// through the stored record.
TEST_F(SidebarPane, FavouritesChangedInOnePaneReachTheOthersWithoutAWriteBack)
{
    BrowserWindowController& other = launched.delegate->openBrowser(
        FileURL::fromPath(temp / "Home", true), AppDelegate::Placement::window);
    settle();
    std::vector<SidebarItem> fewer = pane().favoriteItems;
    // The first item is Home, so Desktop and Documents remain.
    fewer.erase(fewer.begin());
    pane().setFavoriteItems(fewer);
    // There is no wait before this check: the other pane must have the new list by the time
    // setFavoriteItems() returns.
    EXPECT_EQ(other.favoriteItems, fewer);
    EXPECT_EQ(other.sidebarNodeSections.front().nodes.size(), 2u);
    EXPECT_EQ(pane().loadFavorites(), fewer);

    // A refresh takes over a changed record and never writes it back: the element without a
    // path that loading drops stays in the record.
    DefaultsArray record = *Defaults::standard().arrayValue(SidebarFavorites::favoritesKey);
    record.push_back(DefaultsDictionary {{QStringLiteral("name"), "No path"}, {QStringLiteral("symbol"), "folder"}});
    // The record held Desktop and Documents; with the element without a path added and Desktop
    // taken out, two elements remain, of which one can be loaded.
    record.erase(record.begin());
    Defaults::standard().set(SidebarFavorites::favoritesKey, record);
    EXPECT_TRUE(other.reloadFavoritesFromDefaults());
    EXPECT_EQ(other.favoriteItems.size(), 1u);
    // A count of 1 would mean that the pane had stored its shorter list over the record.
    EXPECT_EQ(Defaults::standard().arrayValue(SidebarFavorites::favoritesKey)->size(), 2u);
    // Equal lists change nothing.
    const SidebarNode* kept = other.sidebarNodeSections.front().nodes.front().get();
    EXPECT_FALSE(other.reloadFavoritesFromDefaults());
    EXPECT_EQ(other.sidebarNodeSections.front().nodes.front().get(), kept);
    // Coming to the front, every pane takes the record over.
    launched.delegate->applicationDidBecomeActive();
    // The first pane still held the two items it had set itself, and takes over the edited record
    // here.
    EXPECT_EQ(pane().favoriteItems, other.favoriteItems);
    EXPECT_EQ(Defaults::standard().arrayValue(SidebarFavorites::favoritesKey)->size(), 2u);
}

// Needs no pane: the changes are worked out from two lists of volumes, one from before and one
// from after.
TEST(SidebarVolumeChanges, MountsUnmountsAndRenamesByMountPoint)
{
    const auto volume = [](const char* path, const char* name) {
        return VolumeEntry {FileURL::fromPath(std::string(path), true), QString::fromUtf8(name)};
    };
    // Entries are matched by mount point. Data is in both lists under another name, which is a
    // rename; Old is missing afterwards; Data2 is new, and the start it shares with Data must not
    // match the two.
    const auto changes = SidebarVolumeEvents::changes({volume("/media/a/Data", "Data"), volume("/mnt/Old", "Old")},
        {volume("/media/a/Data", "Backup"), volume("/media/a/Data2", "Data2")});
    // The order is fixed too: what went, then what came, then what was renamed.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], std::make_pair(SidebarVolumeEvents::didUnmount, FileURL::fromPath(std::string("/mnt/Old"), true)));
    EXPECT_EQ(changes[1], std::make_pair(SidebarVolumeEvents::didMount, FileURL::fromPath(std::string("/media/a/Data2"), true)));
    EXPECT_EQ(changes[2], std::make_pair(SidebarVolumeEvents::didRename, FileURL::fromPath(std::string("/media/a/Data"), true)));
}

// Feeds the pane a mount table of its own, so a volume can come and go without anything being
// mounted.
TEST_F(SidebarPane, AMountAddsItsLocationsRowAndAnUnmountRemovesItMovingThePaneOffWithASheet)
{
    // The roots are shared by the whole process, so they are kept here and put back at the end.
    const std::vector<std::string> oldRoots = MountedVolumes::volumeRoots();
    // With the temporary folder as a root, a mount point directly below it is taken for a volume
    // of the user.
    MountedVolumes::setVolumeRoots({temp.path() + "/"});
    temp.mkdir("Data/inside");
    // Replaces the pane's source of mounts with one that reads the given text and answers with
    // default resource values, so the disk is not asked about a device that does not exist.
    const auto mountTable = [&](const std::string& text) {
        pane().sidebarMountSource = MountedVolumes(MountedVolumes::tableText(text),
            [](const MountEntry&) { return std::optional<VolumeResourceValues>(VolumeResourceValues {}); });
    };
    // Section 1 is Locations; section 0 holds the favourites.
    const auto locations = [&] {
        std::vector<QString> names;
        for (const auto& node : pane().sidebarNodeSections[1].nodes)
            names.push_back(node->name);
        return names;
    };
    // One line in the format of Linux's mountinfo: the fifth field is the mount point, and the
    // file system type follows the lone dash. The path is joined first, as / binds tighter than +.
    mountTable("601 28 8:33 / " + temp / "Data" + " rw,relatime shared:320 - ext4 /dev/sdz1 rw\n");
    // The table has to be in place before the notification goes out, since the pane reads its
    // source in answer to it.
    NotificationCenter::defaultCenter().post(SidebarVolumeEvents::didMount);
    settle();
    EXPECT_EQ(locations().back(), QStringLiteral("Data"));
    ASSERT_EQ(pane().volumeNodes.size(), 1u);
    const std::vector<QString> menu = menuTitles(pane().volumeNodes.begin()->second.get());
    EXPECT_EQ(menu.back(), QStringLiteral("Eject \u201CData\u201D"));

    showFolder("Data/inside");
    // Nothing was really mounted, so the shown folder would still exist after the unmount;
    // removing it makes the path as unreachable as it would be on a drive that went.
    ASSERT_EQ(::rmdir((temp / "Data/inside").c_str()), 0);
    mountTable("");
    NotificationCenter::defaultCenter().post(SidebarVolumeEvents::didUnmount);
    settle();
    // The volume had been the last row, so Computer being last again means that its row went.
    EXPECT_EQ(locations().back(), QStringLiteral("Computer"));
    EXPECT_TRUE(pane().volumeNodes.empty());
    ASSERT_FALSE(launched.sheets.presented().empty());
    EXPECT_EQ(launched.sheets.presented().back().alert.messageText, QStringLiteral("A location is no longer available"));
    // The pane must have left the folder, wherever it went instead.
    EXPECT_NE(pane().directory.path(), temp / "Data/inside");
    MountedVolumes::setVolumeRoots(oldRoots);
}

// The mount table tells which volume went: a pane at its root, or in a folder whose name is
// still found below the bare mount point, shows no leftover folder as if the drive had been
// emptied, but Home, saying the drive is not connected. A pane elsewhere stays.
TEST_F(SidebarPane, AVolumeUnmountedElsewhereTakesAPaneAtItsRootOrBelowHomeWithItsNote)
{
    temp.mkdir("Data/inside");
    const std::string data = temp / "Data";
    // The first two folders are on the volume; the third lies elsewhere and checks that a pane
    // there is left alone.
    for (const std::string shown : {"Data", "Data/inside", "Home/Desktop"}) {
        SCOPED_TRACE(shown);
        // The sheets add up over the rounds, so each round compares with the number it started
        // from.
        const size_t sheetsBefore = launched.sheets.presented().size();
        showFolder(shown);
        // The notification carries the mount point as bytes. The folders stay on disk, so this
        // value is what tells the pane that the volume is gone.
        NotificationCenter::defaultCenter().post(SidebarVolumeEvents::didUnmount, nullptr,
            {{QStringLiteral("url"), QByteArray::fromStdString(data)}});
        settle();
        if (shown == "Home/Desktop") {
            EXPECT_EQ(pane().directory.path(), temp / shown);
            EXPECT_EQ(launched.sheets.presented().size(), sheetsBefore);
            continue;
        }
        // The pane goes to the account's own home folder, not to the fixture's Home inside the
        // temporary folder.
        EXPECT_EQ(pane().directory.path(), QDir::homePath().toStdString());
        ASSERT_EQ(launched.sheets.presented().size(), sheetsBefore + 1);
        const Alert& said = launched.sheets.presented().back().alert;
        EXPECT_EQ(said.messageText, QStringLiteral("A location is no longer available"));
        EXPECT_TRUE(said.informativeText.endsWith(QStringLiteral(" is on a drive that is not connected. Showing Home instead.")))
            << said.informativeText.toStdString();
        // The message must name the folder that was shown, which in the second round is
        // Data/inside and not the mount point.
        EXPECT_TRUE(said.informativeText.contains(QString::fromStdString(temp / shown))) << said.informativeText.toStdString();
        // The sheet is answered so that the next round starts with a window that has no sheet
        // waiting.
        launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0));
        settle();
    }
}

// A pane in the middle of an operation refuses to eject: it shows a sheet and stays in its folder.
TEST_F(SidebarPane, EjectWhileBusyShowsTheBusySheetAndMovesNoPane)
{
    showFolder("Home/Desktop");
    // The flag is set by hand for the length of the call, which stands in for a running operation.
    // It is cleared before the checks, so nothing later finds the pane busy.
    pane().busy = true;
    pane().ejectVolume(FileURL::fromPath(temp / "Home", true), QStringLiteral("Home"));
    pane().busy = false;
    ASSERT_FALSE(launched.sheets.presented().empty());
    EXPECT_EQ(launched.sheets.presented().back().alert.messageText, QStringLiteral("Wait for the operation to finish"));
    EXPECT_EQ(pane().directory.path(), temp / "Home/Desktop");
}

// Opens panes on the volume, beside it and in a search of it, and replaces the ejector with one
// that records the moment of the eject and holds back its answer.
TEST_F(SidebarPane, EjectStepsEveryPaneOffTheVolumeBeforeTheEjectAndAnswersLater)
{
    temp.mkdir("Data/inside");
    // Data2 begins with the same letters as Data, so a plain comparison of path beginnings would
    // wrongly count it as part of the volume.
    temp.mkdir("Data2");
    AppDelegate& app = *launched.delegate;
    BrowserWindowController& second = app.openBrowser(FileURL::fromPath(temp / "Data", true), AppDelegate::Placement::window);
    BrowserWindowController& other = app.openBrowser(FileURL::fromPath(temp / "Data2", true), AppDelegate::Placement::window);
    BrowserWindowController& searching = app.openBrowser(FileURL::fromPath(temp / "Data", true), AppDelegate::Placement::window);
    settle();
    showFolder("Data/inside");
    // This pane shows results from the volume, not a folder on it, and is expected to keep its
    // search.
    searching.runSearch({QStringLiteral("x"), SearchQuery::Criterion::name(),
                            SearchQuery::Scope::folder(FileURL::fromPath(temp / "Data", true))},
        true);
    settle();

    // What each pane watches when the eject is asked for: the panes on the volume have let go
    // of it and are on their way home.
    std::vector<std::string> watchedAtEject;
    std::function<void(std::optional<Error>)> answer;
    int ejects = 0;
    // Everything is captured by reference, so the ejector must not be called after this test's
    // variables are gone.
    pane().volumeEjector = [&](const FileURL&, QObject*, std::function<void(std::optional<Error>)> completion) {
        ++ejects;
        for (BrowserWindowController* shown : {&pane(), &second, &other})
            watchedAtEject.push_back(shown->directoryWatcher.isWatching() ? shown->directoryWatcher.watchedURL()->path() : "");
        // The completion is kept without being called, which leaves the eject pending until the
        // test answers it.
        answer = std::move(completion);
    };
    pane().ejectVolume(FileURL::fromPath(temp / "Data", true), QStringLiteral("Data"));
    // Within this test the name stands for the account's home folder and hides the fixture's
    // member of the same name.
    const std::string home = QDir::homePath().toStdString();
    // There is no settle() after the call, so the two empty entries show that the watches ended
    // before the ejector ran, not at some later point.
    EXPECT_EQ(watchedAtEject, (std::vector<std::string> {"", "", temp / "Data2"}));
    EXPECT_EQ(searching.location.kind(), Location::Kind::search);
    // The answer comes later; meanwhile the window works and a second eject is refused, in
    // this pane and in another.
    pane().ejectVolume(FileURL::fromPath(temp / "Data", true), QStringLiteral("Data"));
    // The other pane gets the same ejector, so an eject that was let through there would raise the
    // same counter.
    other.volumeEjector = pane().volumeEjector;
    other.ejectVolume(FileURL::fromPath(temp / "Data", true), QStringLiteral("Data"));
    EXPECT_EQ(ejects, 1);
    settle();
    // An empty function would throw when called, so it is asserted first.
    ASSERT_TRUE(answer);
    answer(Error(Error::posixDomain, 16, QStringLiteral("busy")));
    ASSERT_FALSE(launched.sheets.presented().empty());
    EXPECT_EQ(launched.sheets.presented().back().alert.messageText, QStringLiteral("\u201CData\u201D was not ejected"));
    settle();
    // A refused eject does not bring the panes back: they had left the volume before the answer
    // came.
    for (BrowserWindowController* moved : {&pane(), &second})
        EXPECT_EQ(moved->directory.path(), home);
    EXPECT_EQ(other.directory.path(), temp / "Data2");
}

// Puts three files that cannot be read as queries into the folder of saved searches and checks
// that the reload ends without listing them.
TEST_F(SidebarPane, AFifoAHugeSparseFileAndAnUnreadableQueryAmongTheSmartFoldersAreLeftOut)
{
    const std::string folder = SmartFolder::savedSearchesFolder().path();
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/Pipe.savedSearch";
    const std::string sparse = folder + "/Huge.savedSearch";
    const std::string broken = folder + "/Broken.savedSearch";
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that simply
    // opened this file would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int descriptor = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(descriptor, 0);
    // Gives the file a length of 2 GiB (2 shifted left by 30 bits, 2,147,483,648 bytes) without
    // writing any data, so it takes up next to no space.
    ASSERT_EQ(::ftruncate(descriptor, off_t(2) << 30), 0);
    ::close(descriptor);
    {
        // The stream is a temporary that is closed at the end of its statement, so the text is on
        // disk before the reload.
        std::ofstream(broken) << "not a property list";
    }
    pane().reloadSidebar();
    settle();
    for (const auto& [file, smartFolder] : pane().sidebarSmartFolders)
        EXPECT_TRUE(file.path() != fifo && file.path() != sparse && file.path() != broken) << file.path();
    // The folder of saved searches serves other tests as well, so the files are removed by hand.
    for (const std::string& path : {fifo, sparse, broken})
        ::unlink(path.c_str());
}

// Links a saved search into the folder and opens it with a click, following it from the row to the
// result in the file view.
TEST_F(SidebarPane, ASmartFolderLinkedIntoPlaceIsListedAndOpens)
{
    temp.write("Home/Documents/banana.txt");
    const SearchQuery byName {QStringLiteral("banana"), SearchQuery::Criterion::name(),
        SearchQuery::Scope::folder(FileURL::fromPath(temp / "Home/Documents", true))};
    // The file lies outside the folder of saved searches, so the link is the one way it can be
    // found there.
    const std::string kept = temp.write("Kept/Bananas.savedSearch", SmartFolder::data(byName).toStdString());
    const std::string folder = SmartFolder::savedSearchesFolder().path();
    std::filesystem::create_directories(folder);
    const std::string link = folder + "/Linked Bananas.savedSearch";
    // The link has a name of its own, which lets the test tell whether the row is named after the
    // link or after the file.
    ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
    pane().reloadSidebar();
    settle();
    const std::vector<QString> titles = rowTitles();
    const auto found = std::find(titles.begin(), titles.end(), QStringLiteral("Linked Bananas"));
    ASSERT_NE(found, titles.end());
    const int row = int(found - titles.begin());
    TabGroup* group = pane().window()->tabGroup();
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    // The list can be longer than the sidebar, and the row is near its end; the check below makes
    // sure the click will hit it.
    outline().scrollRowToVisible(row);
    ASSERT_TRUE(outline().viewport()->rect().contains(outline().rectOfRow(row).center()));
    QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, outline().rectOfRow(row).center());
    settle();
    // A search may still deliver results after settle(), so the test waits for the hit itself.
    EXPECT_TRUE(eventually([&] { return pane().items.size() == 1; }));
    EXPECT_EQ(pane().location.kind(), Location::Kind::saved);
    // The title is the link's name without its ending, not Bananas, the name of the file it leads
    // to.
    EXPECT_EQ(pane().window()->title(), QStringLiteral("Linked Bananas"));
    ASSERT_EQ(pane().items.size(), 1u);
    EXPECT_EQ(pane().items[0].url.lastPathComponent(), "banana.txt");
    ::unlink(link.c_str());
}

// Holds the disk while a row is expanded, to show that the listing does not run inside the call.
TEST_F(SidebarPane, ExpandingARowListsItsFolderInTheBackgroundWhateverTheDiskDoes)
{
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    // The probe has answered already, but the children have not been listed. Without this state
    // the expansion would have nothing to fetch and the test would show nothing.
    ASSERT_EQ(documents->cachedIsExpandable, true);
    ASSERT_FALSE(documents->cachedChildren);
    {
        // A disk that does not answer (a hung network or user-space mount): expanding answers
        // at once, and no call of the main thread waits on it.
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        // Both kinds of call are held, so neither opening the folder nor asking about its entries
        // can finish before the release.
        slow.hold({FileCall::open, FileCall::stat}, std::chrono::seconds(5));
        outline().expandItem(documents);
        // The children are still missing, which shows that the call came back before the listing
        // did.
        EXPECT_FALSE(documents->cachedChildren);
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
        slow.release();
        settle();
    }
    ASSERT_TRUE(documents->cachedChildren);
    // The two children are Letters and Projects; App lies a level deeper and does not count.
    EXPECT_EQ(documents->cachedChildren->size(), 2u);
    EXPECT_TRUE(outline().isItemExpanded(documents));
    EXPECT_GE(outline().rowForItem(documents->cachedChildren->front().get()), 0);
}

// Covers the first use of a Trash that does not exist yet, and then one whose folder cannot be
// opened.
TEST_F(SidebarPane, OpeningTheTrashRowMakesItsFoldersInTheBackgroundAndARefusalShowsTheTrashSheet)
{
    ASSERT_FALSE(std::filesystem::exists(trash.folder()));
    const int row = outline().rowForItem(pane().trashNode.get());
    ASSERT_GE(row, 0);
    {
        // The disk does not answer: picking the row answers at once; the Trash shows later.
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        // Making the folders and opening them are both held, so the pane cannot have reached the
        // Trash when the next checks run.
        slow.hold({FileCall::mkdir, FileCall::open}, std::chrono::seconds(5));
        outline().selectRows({row}, false);
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
        EXPECT_NE(pane().directory.path(), trash.files());
        slow.release();
        settle();
    }
    EXPECT_EQ(pane().directory.path(), trash.files());
    for (const std::string& folder : {trash.files(), trash.info()}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask keeps the permission bits together with the set-id and sticky bits and drops
        // the file type. What remains must be 0700: full access for the owner and none for others.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    // The Trash is shown in the pane itself, so nothing may have been handed to the workspace to
    // open.
    EXPECT_TRUE(launched.workspace.opened.empty());

    // A Trash that refuses its listing shows the Trash's own sheet; the pane stays where it was.
    showFolder("Home/Desktop");
    ASSERT_EQ(selectedTitle(), QStringLiteral("Desktop"));
    {
        test::FaultyFileSystem refusing;
        test::ScopedFileSystem installed(refusing);
        refusing.fail(FileCall::open, 1, EACCES, true);
        // The row's number from the start is still right: the Trash stands above Favorites, so
        // rows opened there cannot move it.
        outline().selectRows({row}, false);
        settle();
    }
    ASSERT_FALSE(launched.sheets.presented().empty());
    EXPECT_EQ(launched.sheets.presented().back().alert.messageText, QStringLiteral("Maplecot Quillery can't see your Trash"));
    EXPECT_TRUE(launched.workspace.opened.empty());
    EXPECT_EQ(pane().directory.path(), temp / "Home/Desktop");
    // The failed attempt had selected the Trash row, so the selection must have been set back to
    // the folder that is still shown.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Desktop"));
}

// Makes and removes the folder behind the row, with a reload after each step, as the row is there
// just while the folder exists.
TEST_F(SidebarPane, TheICloudDriveRowFollowsItsFolderReadInTheBackground)
{
    const auto locationNames = [&] {
        std::vector<QString> names;
        for (const auto& node : pane().sidebarNodeSections[1].nodes)
            names.push_back(node->name);
        return names;
    };
    const std::string cloud = ICloudDrive::documentsURL().path();
    // The folder must be missing at the start, or the first list of names would say nothing about
    // its absence.
    ASSERT_FALSE(std::filesystem::exists(cloud));
    EXPECT_EQ(locationNames().front(), QStringLiteral("Computer"));
    std::filesystem::create_directories(cloud);
    pane().reloadSidebar();
    settle();
    const std::vector<QString> shown = locationNames();
    ASSERT_GE(shown.size(), 2u);
    // The row comes directly after Computer, which keeps the first place.
    EXPECT_EQ(shown[1], QStringLiteral("iCloud Drive"));
    std::filesystem::remove_all(cloud);
    pane().reloadSidebar();
    settle();
    const std::vector<QString> after = locationNames();
    EXPECT_EQ(std::count(after.begin(), after.end(), QStringLiteral("iCloud Drive")), 0);
}

// Takes cells straight from the source to check their parts, then clicks the eject button in the
// outline itself.
TEST_F(SidebarPane, CellsShowTheEjectButtonOnlyForVolumesAndKeepTagColours)
{
    const std::vector<std::string> oldRoots = MountedVolumes::volumeRoots();
    MountedVolumes::setVolumeRoots({temp.path() + "/"});
    temp.mkdir("Data");
    // The table names a volume inside the temporary folder, as in the mount test above; the type
    // and device in it are never touched, because the callback answers in place of the disk.
    pane().sidebarMountSource = MountedVolumes(
        MountedVolumes::tableText("601 28 8:33 / " + temp / "Data" + " rw,relatime shared:320 - ext4 /dev/sdz1 rw\n"),
        [](const MountEntry&) { return std::optional<VolumeResourceValues>(VolumeResourceValues {}); });
    NotificationCenter::defaultCenter().post(SidebarVolumeEvents::didMount);
    settle();
    ASSERT_EQ(pane().volumeNodes.size(), 1u);
    SidebarNode* volume = pane().volumeNodes.begin()->second.get();

    // The cast gives null for a view of another class, which is why it is asserted before use.
    auto* cell = qobject_cast<SidebarCellView*>(pane().sidebarSource->viewFor(volume));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->ejectButton->isHidden());
    // The label ends 24 before the cell's right edge where there is an eject button, and 4 before
    // it where there is none.
    EXPECT_EQ(cell->labelTrailing, -24);
    cell = qobject_cast<SidebarCellView*>(pane().sidebarSource->viewFor(favorite(QStringLiteral("Desktop"))));
    EXPECT_TRUE(cell->ejectButton->isHidden());
    EXPECT_EQ(cell->labelTrailing, -4);
    // Without a volume there is nothing to eject, so the callback is left empty.
    EXPECT_FALSE(cell->onEject);
    // A tag keeps its colour when its row is drawn selected; other icons take the text colour.
    const QColor cyan = cell->iconColor();
    cell->setEmphasized(true);
    // A plain folder icon must change its colour with the selection; the tag below must not.
    EXPECT_NE(cell->iconColor(), cyan);
    SidebarNode* tag = pane().tagNodes.front().get();
    cell = qobject_cast<SidebarCellView*>(pane().sidebarSource->viewFor(tag));
    cell->setEmphasized(true);
    EXPECT_EQ(cell->iconColor(), *tag->tint);
    cell->setEmphasized(false);
    // A section header is looked up by the address of its title, so the function must give back a
    // reference to the one string the outline uses.
    auto* header = qobject_cast<SidebarHeaderCellView*>(
        pane().sidebarSource->viewFor(&BrowserWindowController::favoritesSectionTitle()));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->label->text(), QStringLiteral("Favorites"));

    // A click on the eject button ejects the volume without selecting its row.
    std::vector<FileURL> ejected;
    // The completion is not called, so no result sheet or later step follows the click.
    pane().volumeEjector = [&](const FileURL& url, QObject*, std::function<void(std::optional<Error>)>) {
        ejected.push_back(url);
    };
    const int row = outline().rowForItem(volume);
    ASSERT_GE(row, 0);
    outline().scrollRowToVisible(row);
    // The button's place is worked out from the row's rectangle, which is why scrolling comes
    // first.
    const QPoint eject = SidebarCellView::ejectRect(outline().rectOfRow(row)).center();
    QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, eject);
    settle();
    ASSERT_EQ(ejected.size(), 1u);
    EXPECT_EQ(ejected.front().path(), volume->url.path());
    // Had the click gone through to the row, the volume would be selected now.
    EXPECT_NE(selectedTitle(), QStringLiteral("Data"));
    MountedVolumes::setVolumeRoots(oldRoots);
}

// The box of the pixels of a window's grab, inside `area`, that differ clearly from the colour at
// `background`: what is drawn there.
QRect inkBox(const QImage& shot, const QRect& area, QPoint background)
{
    // The colour at one point stands for the whole background, so the point must lie on a plain
    // part of the same row.
    const QColor plain = shot.pixelColor(background);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            // Lightness runs from 0 to 255, and a difference of 60 or less counts as background.
            // On a background of 230, a pixel of 120 is ink (110 apart), while a faint edge of 190
            // is not (40 apart).
            if (std::abs(colour.lightness() - plain.lightness()) > 60)
                box |= QRect(x, y, 1, 1);
        }
    // If nothing differs, the box is still the null rectangle it started as, which callers can
    // test with isEmpty().
    return box;
}

// Measures the laid-out sidebar: first the rows' width and height, then the pixels of the eject
// symbol.
TEST_F(SidebarPane, TheSidebarFitsItsWidthWithTallTitlesAndAWholeEjectSymbol)
{
    const std::vector<std::string> oldRoots = MountedVolumes::volumeRoots();
    MountedVolumes::setVolumeRoots({temp.path() + "/"});
    temp.mkdir("Data");
    pane().sidebarMountSource = MountedVolumes(
        MountedVolumes::tableText("601 28 8:33 / " + temp / "Data" + " rw,relatime shared:320 - ext4 /dev/sdz1 rw\n"),
        [](const MountEntry&) { return std::optional<VolumeResourceValues>(VolumeResourceValues {}); });
    NotificationCenter::defaultCenter().post(SidebarVolumeEvents::didMount);
    settle();
    ASSERT_EQ(pane().volumeNodes.size(), 1u);
    TabGroup* window = pane().window()->tabGroup();
    // Sizes and scroll bars are settled by the layout of a shown window, so the test waits until
    // it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();

    // No sideways scrolling: the rows are as wide as the viewport.
    EXPECT_EQ(outline().horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(outline().horizontalScrollBar()->isVisible());
    const int desktop = outline().rowForItem(favorite(QStringLiteral("Desktop")));
    // right() is the last column inside the rectangle. In a viewport 200 wide that is 199 at most,
    // hence the 1 taken off.
    EXPECT_LE(outline().rectOfRow(desktop).right(), outline().viewport()->width() - 1);

    // Section titles are 30 points high, the rows under them 26.
    for (const auto& section : pane().sidebarNodeSections) {
        // The outline identifies a section by a pointer to its title without a type, so it is cast
        // back to read the text.
        const auto* title = static_cast<const QString*>(section.title);
        SCOPED_TRACE(title->toStdString());
        EXPECT_EQ(outline().rectOfRow(outline().rowForItem(title)).height(), 30);
    }
    EXPECT_EQ(outline().rectOfRow(desktop).height(), 26);

    // The eject symbol is drawn whole inside the volume's row, clear of the scroll bar.
    const int volume = outline().rowForItem(pane().volumeNodes.begin()->second.get());
    ASSERT_GE(volume, 0);
    // Scrolled into view first, so that the rectangles below lie inside the viewport and the
    // symbol is in the grab.
    outline().scrollRowToVisible(volume);
    settle();
    const QRect row = outline().rectOfRow(volume);
    const QRect eject = SidebarCellView::ejectRect(row);
    EXPECT_TRUE(row.contains(eject));
    EXPECT_TRUE(outline().viewport()->rect().contains(eject));
    // The whole window is grabbed and not just the viewport, so anything painted over the row,
    // such as a scroll bar, is in the picture too.
    const QImage shot = window->grab().toImage();
    // The rectangles are in viewport coordinates and the picture is in the window's, so everything
    // is shifted by the viewport's place in the window.
    const QPoint offset = outline().viewport()->mapTo(window, QPoint(0, 0));
    // The search area is 3 wider on each side and 4 higher above and below than the button's
    // place, otherwise ink outside that place could not be found. The background is taken 6 to the
    // left of it.
    const QRect drawn = inkBox(shot, eject.adjusted(-3, -4, 3, 4).translated(offset), eject.topLeft() + offset - QPoint(6, 0));
    ASSERT_FALSE(drawn.isEmpty()) << "no eject symbol";
    EXPECT_TRUE(eject.translated(offset).contains(drawn)) << "the symbol runs out of its place";
    // A few stray pixels would pass the checks above, so the ink must also have the size of a real
    // symbol.
    EXPECT_GT(drawn.width(), 5);
    EXPECT_GT(drawn.height(), 5);
    MountedVolumes::setVolumeRoots(oldRoots);
}

// Rows keep a step between levels that shows which lies inside which. A revealed row shows
// its icon and the start of its name at any depth; rows too deep for the sidebar at that step
// widen it, and a sideways bar brings back the outer rows and their triangles.
TEST_F(SidebarPane, ARevealedRowShowsTheStartOfItsNameAtAnyDepth)
{
    // The name starts behind the icon and the gap that follows it, measured from the cell's left
    // edge.
    const int nameStart = SidebarCellView::iconSize + SidebarCellView::iconToLabel;
    const struct {
        int depth;
        bool scrollsSideways;
    } cases[] = {{2, false}, {14, true}, {3, false}};
    // The deep case stands between two shallow ones, so the last round also checks that the
    // sideways bar goes away again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        std::string deep = "Home/Documents/depth" + std::to_string(c.depth);
        // For a depth of 2 this gives Home/Documents/depth2/level0/level1, and the row waited for
        // is level1.
        for (int level = 0; level < c.depth; ++level)
            deep += "/level" + std::to_string(level);
        temp.mkdir(deep);
        // Each depth has its own branch below Documents, so the rows of one round are not on the
        // path of the next.
        showRevealing(deep, QStringLiteral("level") + QString::number(c.depth - 1));
        settle();
        EXPECT_GE(outline().indentation(), 12);
        QScrollBar* bar = outline().horizontalScrollBar();
        const QRect cell = outline().rectOfRow(outline().selectedRows().front());
        EXPECT_GE(cell.left(), 0);
        // At least 30 pixels of the name must fit between its start and the viewport's right edge.
        EXPECT_LE(cell.left() + nameStart + 30, outline().viewport()->width());
        EXPECT_EQ(bar->maximum() > 0, c.scrollsSideways);
        EXPECT_EQ(bar->isVisible(), c.scrollsSideways);
        // Back to the left edge through the bar, a click left of its handle at a time: the
        // outermost triangles show again.
        for (int click = 0; click < 10 && bar->value() > 0; ++click) {
            // The style needs a description of the bar to say where its parts are. It is filled by
            // hand because the bar's own function for this is protected.
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = Qt::Horizontal;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            // The handle moves with each click, so the option is built again from the current
            // value each time round.
            option.sliderPosition = option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.subControls = QStyle::SC_All;
            // The sub page is the stretch between the left end of the track and the handle; a
            // click there moves the view one page to the left.
            const QRect before = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubPage, bar);
            ASSERT_FALSE(before.isEmpty());
            test::user::click(bar, before.center());
            settle();
        }
        EXPECT_EQ(bar->value(), 0);
        // drawsTriangle() scrolls to the row by itself, so this also checks that the outer row can
        // be brought back into view.
        EXPECT_TRUE(drawsTriangle(outline(), favorite(QStringLiteral("Documents"))));
    }
}

// Reveals a deep folder in a small window while the selection panel is shown, where the room for
// the rows is tight.
TEST_F(SidebarPane, AFolderTypedIntoThePathFieldIsRevealedInsideTheSidebarOnceThePanelShows)
{
    std::string deep = "Home/Documents";
    // Eight levels, level0 to level7, so the last one is the title waited for below.
    for (int level = 0; level < 8; ++level)
        deep += "/level" + std::to_string(level);
    temp.mkdir(deep);
    temp.write("Home/one.txt", "1");
    temp.write("Home/two.txt", "2");
    TabGroup* window = pane().window()->tabGroup();
    // A low window leaves few rows in view, so a row placed without regard to the panel would end
    // up outside.
    window->resize(760, 440);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    launched.show(home);
    settle();
    // Two files selected: the panel shows their count, a short summary.
    pane().window()->makeFirstResponder(pane().table);
    // The key goes to whichever widget has the focus, so the table is made first responder before
    // it.
    test::user::key(Qt::Key_A, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(pane().selectionInfoPanel->isVisible());

    // Click the bar's background and type the path.
    QWidget* bar = pane().pathBar;
    // Two pixels from the right end and half way down, the click lands behind the crumbs and not
    // on one of them.
    test::user::click(bar, QPoint(bar->width() - 2, bar->height() / 2));
    ASSERT_FALSE(pane().pathField->isHidden());
    // The folder holds nothing to propose.
    test::user::type(QString::fromStdString(temp / deep) + "/");
    // The field reads the folder in the background while the path is typed. Return is pressed once
    // that has ended and no proposal is open, so it applies to the typed path.
    ASSERT_TRUE(eventually([&] { return !pane().pathField->isReadingFolder() && !pane().pathField->proposalsShowing(); }));
    test::user::key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return selectedTitle() == QStringLiteral("level7"); })) << pane().pathField->text().toStdString() << " " << pane().directory.path();
    settle();
    ASSERT_TRUE(pane().selectionInfoPanel->isVisible());
    // The panel now describes the folder in place of the two files, so its content has changed
    // since the row was first revealed.
    ASSERT_EQ(pane().selectionInfoView->titleText(), QStringLiteral("level7"));

    const QRect row = outline().rectOfRow(outline().selectedRows().front());
    // The whole rectangle must be in view, not just a part of the row, after the panel has taken
    // its final height.
    EXPECT_TRUE(outline().viewport()->rect().contains(row)) << row.top() << "-" << row.bottom() << " in " << outline().viewport()->height();
}

// A selected row that its parent's collapse hides is no longer selected, and the selection
// panel that described it goes (nothing is selected in the file list either).
TEST_F(SidebarPane, CollapsingTheParentOfTheSelectedRowHidesThePanelThatDescribedIt)
{
    TabGroup* window = pane().window()->tabGroup();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    ASSERT_TRUE(documents);
    // Where the row's triangle is painted: the indentation step before its cell.
    const auto clickTriangle = [&] {
        // The cell's place is read again for each click, as rows may have moved since the last
        // one.
        const QRect cell = outline().rectOfRow(outline().rowForItem(documents));
        // Half an indentation left of the cell is the middle of the triangle's step: with a cell
        // at 40 and a step of 12 that is x = 34.
        test::user::click(outline().viewport(), QPoint(cell.left() - outline().indentation() / 2, cell.center().y()));
        settle();
    };
    clickTriangle();
    // The row opens before its children are listed, so the wait asks for the row Letters as well
    // and not just for the open state.
    ASSERT_TRUE(eventually([&] {
        const std::vector<QString> shown = rowTitles();
        return outline().isItemExpanded(documents) && std::count(shown.begin(), shown.end(), QStringLiteral("Letters")) == 1;
    }));
    const auto titles = rowTitles();
    const int letters = int(std::find(titles.begin(), titles.end(), QStringLiteral("Letters")) - titles.begin());
    test::user::click(outline().viewport(), outline().rectOfRow(letters).center());
    // The click has to show the folder before the collapse, or there would be no selected row to
    // hide.
    ASSERT_TRUE(eventually([&] { return pane().directory.path() == FileURL::fromPath(temp / "Home/Documents/Letters", true).path(); }));
    settle();
    ASSERT_EQ(selectedTitle(), QStringLiteral("Letters"));
    // With no file selected, what the panel shows can come from the sidebar's row alone.
    ASSERT_TRUE(pane().selectedURLs().empty());
    ASSERT_TRUE(pane().selectionInfoPanel->isVisible());
    ASSERT_EQ(pane().selectionInfoView->titleText(), QStringLiteral("Letters"));

    clickTriangle();
    EXPECT_FALSE(outline().isItemExpanded(documents));
    EXPECT_EQ(selectedTitle(), QString());
    // The selection model is asked too, since a hidden row could still be selected in it while the
    // pane reports none.
    EXPECT_TRUE(outline().selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(pane().selectionInfoPanel->isVisible());
    // The pane still shows the folder.
    EXPECT_EQ(pane().directory.path(), FileURL::fromPath(temp / "Home/Documents/Letters", true).path());
}

// Sends drag events to the viewport by hand and compares what the outline accepts with what the
// indicator shows.
TEST_F(SidebarPane, TheDropIndicatorFollowsTheDecision)
{
    // The indicator is a private child widget, so it is found by its object name.
    auto* indicator = outline().viewport()->findChild<QWidget*>(QStringLiteral("sidebarDropIndicator"));
    ASSERT_TRUE(indicator);
    QMimeData data;
    temp.mkdir("Dropped");
    data.setData(UriList::mimeType, UriList::write({FileURL::fromPath(temp / "Dropped", true)}));
    // Sends an enter and then a move at the middle of the item's row, in the order Qt delivers
    // them, and returns whether the move was accepted. sendEvent() returns after the event was
    // handled, so the answer is ready at once.
    const auto hover = [&](OutlineItem item) {
        const QPoint point = outline().rectOfRow(outline().rowForItem(item)).center();
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline().viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline().viewport(), &move);
        return move.isAccepted();
    };
    // From elsewhere onto a favourite: the whole section is the target.
    EXPECT_TRUE(hover(favorite(QStringLiteral("Desktop"))));
    EXPECT_TRUE(indicator->isVisible());
    // Onto a tag: refused, and nothing is shown.
    EXPECT_FALSE(hover(pane().tagNodes.front().get()));
    EXPECT_FALSE(indicator->isVisible());
    // An accepted row brings the indicator back, so that the leave event has something to hide.
    EXPECT_TRUE(hover(favorite(QStringLiteral("Home"))));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(outline().viewport(), &leave);
    EXPECT_FALSE(indicator->isVisible());
}

TEST_F(SidebarPane, AFavouriteDragsAsItsURL)
{
    // Both signs mean something in a URL: %23 would be read as #, and # would begin a fragment.
    // Written correctly, % becomes %25 and # becomes %23, and the path comes back unchanged.
    temp.mkdir("Odd %23 #name");
    pane().addFavorites({FileURL::fromPath(temp / "Odd %23 #name", true)});
    settle();
    SidebarNode* odd = favorite(QStringLiteral("Odd %23 #name"));
    ASSERT_TRUE(odd);
    // The caller owns the data that dragData() returns, so it is put into a unique_ptr at once.
    std::unique_ptr<QMimeData> dragged(pane().sidebarSource->dragData({odd}));
    ASSERT_TRUE(dragged);
    const std::vector<FileURL> carried = UriList::read(dragged->data(UriList::mimeType));
    ASSERT_EQ(carried.size(), 1u);
    // The path is compared after a round through the URI list, which is where a sign escaped twice
    // or not at all would show.
    EXPECT_EQ(carried.front().path(), odd->url.path());
    // The start-up disk and the Trash stay where they are.
    EXPECT_FALSE(pane().sidebarSource->dragData({pane().sidebarNodeSections[1].nodes.front().get()}));
    // For a row that cannot be dragged the source returns null, and no drag begins.
    EXPECT_FALSE(pane().sidebarSource->dragData({pane().trashNode.get()}));
}

// A press on a favourite that becomes a drag opens nothing: the pane stays where it is, the
// sidebar keeps the row of the shown folder, and the drag carries the favourite pictured as its
// row is drawn. A press released on the row is a click and opens it.
TEST_F(SidebarPane, APressOnAFavouriteThatBecomesADragOpensNothingAndDragsThatRow)
{
    pane().window()->tabGroup()->resize(900, 640);
    settle();
    // The pane starts at Home, so a press that opened Desktop would change both the folder and the
    // selected title.
    ASSERT_EQ(selectedTitle(), QStringLiteral("Home"));
    const int desktop = outline().rowForItem(favorite(QStringLiteral("Desktop")));
    ASSERT_GE(desktop, 0);
    QWidget* viewport = outline().viewport();
    const QRect row = outline().rectOfRow(desktop);
    std::vector<FileURL> carried;
    QImage picture;
    // Stands in for the real drag, which would block in its own event loop. The URLs and the
    // picture are copied out here because the drag object is passed by reference and may not
    // outlive the call.
    outline().execDrag = [&](QDrag& drag, Qt::DropActions) {
        carried = UriList::read(drag.mimeData()->data(UriList::mimeType));
        picture = drag.pixmap().toImage();
    };
    // The row is photographed before the press, so a pressed or selected look cannot get into the
    // comparison.
    const QImage drawnRow = test::user::grabWindow(viewport).copy(QRect(test::user::inWindow(viewport, row.topLeft()), row.size()));

    const QPoint start = row.center();
    test::user::press(viewport, start);
    // Four moves of 6 across and 4 down end 24 and 16 from the start, 40 in all, well past the
    // distance at which Qt takes a press for a drag.
    for (int step = 1; step <= 4; ++step)
        test::user::move(viewport, start + QPoint(step * 6, step * 4), Qt::LeftButton);
    test::user::release(viewport, start + QPoint(24, 16));
    settle();

    // An empty list means that the hook above was not called with a favourite's URL.
    ASSERT_EQ(carried.size(), 1u) << "no drag started";
    EXPECT_EQ(carried.front().path(), favorite(QStringLiteral("Desktop"))->url.path());
    EXPECT_EQ(pane().directory.path(), home) << "the press opened the favourite";
    EXPECT_EQ(selectedTitle(), QStringLiteral("Home"));
    // The picture is the Desktop row: where it is opaque (the icon and the name), it has the
    // colours the sidebar shows there.
    ASSERT_EQ(picture.size(), drawnRow.size());
    // Counts the fully opaque pixels of the picture and those among them that match the row.
    // Half-transparent edges are left out, as their colour depends on what lies beneath.
    int opaque = 0;
    int alike = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor ink = picture.pixelColor(x, y); ink.alpha() == 255) {
                ++opaque;
                const QColor shown = drawnRow.pixelColor(x, y);
                // The differences of the three colour channels are added up and must stay below
                // 24: 5 + 6 + 7 = 18 matches, 10 + 10 + 10 = 30 does not.
                if (std::abs(ink.red() - shown.red()) + std::abs(ink.green() - shown.green()) + std::abs(ink.blue() - shown.blue()) < 24)
                    ++alike;
            }
    // Without a least number of opaque pixels, an almost empty picture could pass the comparison
    // by chance.
    ASSERT_GT(opaque, 20);
    // More than nine in ten must match; of 300 opaque pixels that is at least 271.
    EXPECT_GT(alike, opaque * 9 / 10);

    // A click opens it.
    test::user::click(viewport, start);
    settle();
    EXPECT_EQ(pane().directory.path(), home + "/Desktop");
    EXPECT_EQ(selectedTitle(), QStringLiteral("Desktop"));
}

// Takes two folder names that are not valid UTF-8 through a drop, a menu, the stored record and a
// click, and compares the paths as bytes each time.
TEST_F(SidebarPane, FoldersWhoseNamesAreNotTextAreKeptByteForByteFromADropAndFromThePathBar)
{
    const std::string dropped = temp / "dropped \xff\xfe";
    // The escape \xe9 ends at the letter t, which is no hexadecimal digit, so the name holds the
    // single byte E9 twice.
    const std::string crumb = temp / "Home/crumb \xe9t\xe9";
    ASSERT_EQ(::mkdir(dropped.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(crumb.c_str(), 0755), 0);
    // Compares paths and not names, because std::string keeps the bytes while a shown name may
    // have lost them.
    const auto favoritePaths = [](const std::vector<SidebarItem>& items) {
        std::vector<std::string> paths;
        for (const SidebarItem& item : items)
            paths.push_back(item.url.path());
        return paths;
    };

    // Dropped from elsewhere onto the Favorites section.
    QMimeData data;
    data.setData(UriList::mimeType, UriList::write({FileURL::fromPath(dropped, true)}));
    const QPoint point = outline().rectOfRow(outline().rowForItem(favorite(QStringLiteral("Home")))).center();
    // The enter event must be accepted before the drop is sent, as in a real drag.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(outline().viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(outline().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The dropped folder is added in the background, so this wait also fixes the order: it stands
    // before the one added from the menu below.
    settle();

    // Added from the shown folder's crumb with the crumb's menu.
    showFolder("Home/crumb \xe9t\xe9");
    // The last crumb is the one of the shown folder; those before it are its parents.
    const QList<PathCrumbButton*> crumbs = pane().pathBar->findChildren<PathCrumbButton*>();
    ASSERT_FALSE(crumbs.isEmpty());
    test::user::rightClick(crumbs.back(), crumbs.back()->rect().center());
    QMenu* menu = test::user::openMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::user::chooseMenuRow(menu, QStringLiteral("Add to Sidebar")));
    settle();

    // New favourites go to the end in the order they were added, behind the three of the fixture.
    const std::vector<std::string> expected {temp / "Home", temp / "Home/Desktop", temp / "Home/Documents", dropped, crumb};
    EXPECT_EQ(favoritePaths(pane().favoriteItems), expected);
    // Another window coming to the front reads the record again, and so does the next launch.
    launched.delegate->applicationDidBecomeActive();
    settle();
    EXPECT_EQ(favoritePaths(pane().favoriteItems), expected);
    // Reads the stored record directly, which shows that the bytes survived being written and not
    // just being kept in memory.
    EXPECT_EQ(favoritePaths(pane().loadFavorites()), expected);
    // Clicking the row shows the folder itself.
    outline().selectRows({outline().rowForItem(pane().sidebarNodeSections.front().nodes.back().get())}, false);
    settle();
    // The folder is reached again from the row's stored path, so a byte lost on the way would lead
    // to a folder that does not exist.
    EXPECT_EQ(pane().directory.path(), crumb);
}

TEST_F(SidebarPane, FavouritesRecordedAsPlainPathsAreReadAsBefore)
{
    // A record written before paths were kept in the URL's percent form.
    const auto record = [&](const char* name, const std::string& path) {
        // Builds an element with a bare path, in the same form as the fixture's own records.
        return DefaultsValue(DefaultsDictionary {{QStringLiteral("name"), name},
            {QStringLiteral("path"), QString::fromStdString(path)}, {QStringLiteral("symbol"), "folder"}});
    };
    Defaults::standard().set(SidebarFavorites::favoritesKey,
        DefaultsArray {record("Odd %41 name", temp / "Home/Odd %41 name"), record("Desktop", temp / "Home/Desktop")});
    const std::vector<SidebarItem> loaded = pane().loadFavorites();
    ASSERT_EQ(loaded.size(), 2u);
    // The path must be taken literally. Read as a URL, %41 would become the letter A and lead to
    // "Odd A name".
    EXPECT_EQ(loaded[0].url.path(), temp / "Home/Odd %41 name");
    // Written again, it is the percent form, and it reads back the same.
    BrowserWindowController::persistFavorites(loaded);
    // The array is copied out of the defaults, so the element read from it below stays valid.
    const DefaultsArray written = *Defaults::standard().arrayValue(SidebarFavorites::favoritesKey);
    const QString path = *written[0].get<DefaultsDictionary>()->at(QStringLiteral("path")).get<QString>();
    EXPECT_TRUE(path.startsWith(QStringLiteral("file:///"))) << path.toStdString();
    // Both forms must load to equal items, so rewriting an old record changes no favourite.
    EXPECT_EQ(pane().loadFavorites(), loaded);
}

} // namespace
} // namespace qs
