/*
 * Drives a real browser pane in a launched window and checks which items are selected in the four
 * view modes, and how the preview panel follows that selection. Most tests launch their own pane
 * over a temporary folder, change the selection through the controller, a view or simulated input,
 * and read it back from the pane, the view or the panel. Many steps take effect only after events
 * have run, so the tests settle or wait before they read. The preview panel is one object shared
 * by the whole process, so a test that shows it also has to end with it closed.
 */
#include "browser/PaneKeyMap.h"
#include "model/FileListNode.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/PreviewPanel.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/SelectionInfoView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace qs {
namespace {

namespace user = test::user;

// Keeps the order of the URLs, so comparing the result checks the order of a selection as well as
// its members.
std::vector<std::string> namesOf(const std::vector<FileURL>& urls)
{
    std::vector<std::string> names;
    for (const FileURL& url : urls)
        names.push_back(url.lastPathComponent());
    return names;
}

// Gives the position in pane.items of the first item with this name, or -1 if there is none. The
// tests use it as the row number a view should report.
int itemNumber(BrowserWindowController& pane, const std::string& name)
{
    for (size_t i = 0; i < pane.items.size(); ++i)
        if (pane.items[i].url.lastPathComponent() == name)
            return int(i);
    return -1;
}

// GoogleTest builds a new fixture for each test, so files one test adds do not show up in another.
class PaneSelectionTest : public ::testing::Test {
protected:
    PaneSelectionTest()
    {
        // The padding to two digits makes name order equal number order (file-02 comes before
        // file-10), so row n shows file-n and the tests can use plain row numbers.
        for (int i = 0; i < 12; ++i)
            temp.write("Docs/file-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "text");
        temp.mkdir("Empty");
    }
    // Belongs to the fixture, so it outlives the LaunchedPane that each test body keeps as a
    // local.
    test::TempDir temp;
};

// Calls the filter directly with built URLs. The fixture makes no Photos folder on disk, so the
// answer has to come from the paths alone.
TEST_F(PaneSelectionTest, NestedSelectionsOfTheListKeepOnlyTheOutermostFolder)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    const std::string docs = temp / "Docs";
    const auto at = [&](const std::string& relative, bool folder = false) { return FileURL::fromPath(docs + relative, folder); };
    struct Case {
        const char* name;
        std::vector<FileURL> selected;
        std::vector<FileURL> expected;
    };
    // An item goes when a selected folder holds it at any depth: c.png lies three levels below
    // Photos and is still dropped. The last case is the exception: the root contains everything,
    // yet both it and a.txt stay.
    const Case cases[] = {
        {"folder with two files inside", {at("/Photos", true), at("/Photos/a.png"), at("/Photos/b.png")}, {at("/Photos", true)}},
        {"only the two files", {at("/Photos/a.png"), at("/Photos/b.png")}, {at("/Photos/a.png"), at("/Photos/b.png")}},
        {"deeper items under a selected folder", {at("/Photos", true), at("/Photos/2024/May/c.png")}, {at("/Photos", true)}},
        {"a single row", {at("/Photos/a.png")}, {at("/Photos/a.png")}},
        {"items directly in the shown folder", {at("/a.txt"), at("/b.txt")}, {at("/a.txt"), at("/b.txt")}},
        {"the root and an item", {FileURL::fromPath(std::string("/"), true), at("/a.txt")},
            {FileURL::fromPath(std::string("/"), true), at("/a.txt")}},
    };
    // The vectors are compared element by element, so what is kept must also keep its order.
    for (const Case& c : cases)
        EXPECT_EQ(pane.withoutNestedSelections(c.selected), c.expected) << c.name;
}

TEST_F(PaneSelectionTest, GridSelectionsReadInDisplayOrderAndMovesClampAtTheEnds)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    for (ViewMode mode : {ViewMode::icons, ViewMode::gallery}) {
        pane.switchViewMode(mode, false);
        launched.settle();
        FileCollectionView& view = mode == ViewMode::icons ? *pane.iconCollectionView : *pane.galleryFilmstrip;
        view.selectionModel()->clearSelection();
        // Selected out of order on purpose: 5, 2, 9 must read back as 2, 5, 9.
        for (int number : {5, 2, 9})
            view.selectionModel()->select(view.model()->index(number, 0), QItemSelectionModel::Select);
        EXPECT_EQ(namesOf(pane.selectedURLs()), (std::vector<std::string> {"file-02.txt", "file-05.txt", "file-09.txt"}));

        view.selectionModel()->clearSelection();
        pane.moveFileSelection(1);
        EXPECT_EQ(view.selectionIndexPaths(), std::vector<int> {0}) << "nothing selected selects the first";
        // With the twelve files of Docs this is 11: moving down from 11 stays at 11, and moving up
        // then gives 10.
        const int last = int(pane.items.size()) - 1;
        view.selectItems({last}, false);
        pane.moveFileSelection(1);
        EXPECT_EQ(view.selectionIndexPaths(), std::vector<int> {last}) << "down from the last stays";
        pane.moveFileSelection(-1);
        EXPECT_EQ(view.selectionIndexPaths(), std::vector<int> {last - 1});
    }
}

// Same rules as in the grids: a move with no selection picks the first entry, and a move past the
// end stays put.
TEST_F(PaneSelectionTest, ListAndColumnMovesStartAtTheFirstEntry)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    pane.moveFileSelection(1);
    EXPECT_EQ(pane.table->selectedRows(), std::vector<int> {0});
    const int last = pane.table->numberOfRows() - 1;
    pane.table->selectRows({last}, false);
    pane.moveFileSelection(1);
    EXPECT_EQ(pane.table->selectedRows(), std::vector<int> {last});

    // The columns take the list's selection along; here they start with none.
    pane.deselectAllViews();
    pane.switchViewMode(ViewMode::columns, false);
    launched.settle();
    ColumnBrowser& browser = *pane.columnBrowser;
    // A selected column of -1 means that no column has a selection. Without this precondition the
    // next move would not show where an empty selection starts.
    ASSERT_EQ(browser.selectedColumn(), -1);
    EXPECT_TRUE(pane.selectedURLs().empty());
    pane.moveFileSelection(1);
    EXPECT_EQ(browser.selectedColumn(), 0);
    EXPECT_EQ(browser.selectedRowIndexes(0), std::vector<int> {0});
    pane.moveFileSelection(1);
    EXPECT_EQ(browser.selectedRowIndexes(0), std::vector<int> {1});
}

TEST_F(PaneSelectionTest, SelectAllAndRestoringSelectionLeaveAnUntouchedPaneAlone)
{
    test::LaunchedPane launched(temp / "Empty");
    BrowserWindowController& pane = launched.pane();
    for (ViewMode mode : {ViewMode::list, ViewMode::icons, ViewMode::columns, ViewMode::gallery}) {
        pane.switchViewMode(mode, false);
        launched.settle();
        // Marker text: a status update would replace it, so finding it unchanged shows that
        // selecting all in an empty folder left the status line alone.
        pane.statusLabel->setText(QStringLiteral("untouched"));
        pane.perform(QStringLiteral("selectAllItems"), nullptr);
        EXPECT_EQ(pane.statusLabel->text(), QStringLiteral("untouched"));
    }

    launched.show(temp / "Docs");
    pane.switchViewMode(ViewMode::list, false);
    pane.perform(QStringLiteral("selectAllItems"), nullptr);
    EXPECT_EQ(pane.selectedURLs().size(), 12u);
    // Sets a known selection for the next step. None of the names to restore exists in the folder,
    // so row 3 must stay selected and the marker must survive.
    pane.table->selectRows({3}, false);
    pane.statusLabel->setText(QStringLiteral("untouched"));
    pane.restoreSelection({FileURL::fromPath(temp / "Docs/gone.txt")});
    EXPECT_EQ(pane.table->selectedRows(), std::vector<int> {3});
    EXPECT_EQ(pane.statusLabel->text(), QStringLiteral("untouched"));

    // A restored selection reaches every view at once.
    pane.restoreSelection({FileURL::fromPath(temp / "Docs/file-04.txt"), FileURL::fromPath(temp / "Docs/file-07.txt")});
    // Rows 4 and 7. The pane is in list mode here, so the checks below read the icon and gallery
    // views while they are not the chosen view.
    const std::vector<int> expected {itemNumber(pane, "file-04.txt"), itemNumber(pane, "file-07.txt")};
    EXPECT_EQ(pane.iconCollectionView->selectionIndexPaths(), expected);
    EXPECT_EQ(pane.galleryFilmstrip->selectionIndexPaths(), expected);
    EXPECT_EQ(namesOf(pane.selectedURLs()), (std::vector<std::string> {"file-04.txt", "file-07.txt"}));
}

TEST_F(PaneSelectionTest, ALargeSelectionIsSummarisedWholeInEveryView)
{
    // More items than the panel summarises at once: their records reach the background read
    // without copies, by number or by URL.
    constexpr int fileCount = 1200;
    // Starting at 10000 gives all names five digits. Each file holds three bytes, which fixes the
    // total checked below.
    for (int i = 0; i < fileCount; ++i)
        temp.write("Many/file-" + std::to_string(10000 + i) + ".txt", "abc");
    // One folder beside the files makes 1,201 items and lets the subtitle show that files and
    // folders are counted apart.
    temp.mkdir("Many/Sub");
    test::LaunchedPane launched(temp / "Many");
    BrowserWindowController& pane = launched.pane();
    ASSERT_EQ(pane.items.size(), size_t(fileCount + 1));
    for (ViewMode mode : {ViewMode::list, ViewMode::icons, ViewMode::columns, ViewMode::gallery}) {
        SCOPED_TRACE(int(mode));
        pane.switchViewMode(mode, false);
        // A mode switch can carry the selection along, so it is dropped first; selectAllItems then
        // has to select everything anew in this mode.
        pane.deselectAllViews();
        launched.settle();
        pane.perform(QStringLiteral("selectAllItems"), nullptr);
        // The count shows at once; the summary is whole once its subtitle is in.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto& info = pane.selectionInfoView->info();
            return info && info->title == QStringLiteral("1,201 Items") && info->subtitle;
        }, 10000));
        // Read again after the wait, because a timeout there does not stop the test. The assertion
        // then guards the dereferences below.
        const auto& info = pane.selectionInfoView->info();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->subtitle, QStringLiteral("1,200 files, 1 folder"));
        // Found by its label, so the test does not depend on where the row stands.
        const auto size = std::find_if(info->rows.begin(), info->rows.end(), [](const SelectionInfo::Row& row) {
            return row.label == QStringLiteral("Files size");
        });
        ASSERT_NE(size, info->rows.end());
        // 3 × 1,200 = 3,600 bytes; the folder adds nothing to the files' size.
        EXPECT_EQ(size->value, SelectionInfo::exactSize(3 * fileCount));
    }
}

// The caller owns the event. QApplication::sendEvent delivers it at once and does not delete it,
// so one event on the stack can be sent several times.
QKeyEvent keyDown(int key)
{
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier);
}

TEST_F(PaneSelectionTest, QuickLookFollowsTheSelectionAndAnswersItsKeysByViewMode)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    QWidget* window = pane.window()->contentView();
    // Counted from here, so that only the beep for Space without a selection is measured.
    const int beeps = launched.beeps.count;
    user::key(Qt::Key_Space, {}, window);
    launched.settle();
    EXPECT_EQ(launched.beeps.count, beeps + 1);
    // sharedIfMade can return null, and that too counts as no visible panel.
    EXPECT_FALSE(PreviewPanel::sharedIfMade() && PreviewPanel::sharedIfMade()->isPanelVisible());

    user::clickRow(pane.table, pane.table->model()->index(1, 0));
    user::key(Qt::Key_Space, {}, window);
    launched.settle();
    PreviewPanel& panel = PreviewPanel::shared();
    ASSERT_TRUE(panel.isPanelVisible());
    EXPECT_EQ(panel.controllerOwner(), &pane);
    ASSERT_EQ(namesOf(pane.selectedURLs()), std::vector<std::string> {"file-01.txt"});
    // The panel's items are the selected URLs by index: with one file selected, index 0 gives it
    // and index 1 gives nothing.
    EXPECT_EQ(pane.previewItemAt(0), pane.selectedURLs().front());
    EXPECT_EQ(pane.previewItemAt(1), std::nullopt);

    // Up and Down move the selection in every view, Left and Right only in icons and gallery;
    // the panel shows what is selected after each key.
    struct Case {
        int modeKey;
        int key;
        // Expected change of the item number after the key; 0 means that the view leaves the
        // selection alone.
        int step;
    };
    // The cases build on each other. From file-01, Down gives 2, Left and Right in the same view
    // keep 2, Up gives 1, Left gives 0 and Right gives 1. The selection never reaches the last
    // item, so clamping there cannot hide a missing step.
    const Case cases[] = {{Qt::Key_2, Qt::Key_Down, 1}, {Qt::Key_2, Qt::Key_Left, 0}, {Qt::Key_2, Qt::Key_Right, 0},
        {Qt::Key_3, Qt::Key_Up, -1}, {Qt::Key_1, Qt::Key_Left, -1}, {Qt::Key_4, Qt::Key_Right, 1}};
    for (const Case& c : cases) {
        // Taken before the mode switch, because the item is looked up by name in the new view.
        const QString selected = QString::fromStdString(pane.selectedURLs().front().lastPathComponent());
        user::key(c.modeKey, Qt::ControlModifier, window);
        launched.settle();
        // The user clicks the item where the new view shows it.
        QAbstractItemView* view = test::shownFileView(pane, selected);
        ASSERT_NE(view, nullptr) << c.modeKey;
        user::clickRow(view, test::indexNamed(view, selected, &pane));
        launched.settle();
        // Stops the test before front() is called on an empty selection.
        ASSERT_EQ(pane.selectedURLs().size(), 1u) << c.modeKey;
        const int before = itemNumber(pane, pane.selectedURLs().front().lastPathComponent());
        user::key(c.key, {}, window);
        launched.settle();
        ASSERT_EQ(pane.selectedURLs().size(), 1u) << c.modeKey << " " << c.key;
        EXPECT_EQ(itemNumber(pane, pane.selectedURLs().front().lastPathComponent()), before + c.step) << c.modeKey << " " << c.key;
        EXPECT_TRUE(panel.isPanelVisible()) << c.modeKey << " " << c.key;
        EXPECT_EQ(pane.previewItemAt(0), pane.selectedURLs().front()) << c.modeKey << " " << c.key;
    }

    // Escape closes the panel; Space opens it again and closes it.
    user::key(Qt::Key_Escape, {}, window);
    launched.settle();
    EXPECT_FALSE(panel.isPanelVisible());
    user::key(Qt::Key_Space, {}, window);
    launched.settle();
    EXPECT_TRUE(panel.isPanelVisible());
    user::key(Qt::Key_Space, {}, window);
    launched.settle();
    EXPECT_FALSE(panel.isPanelVisible());
}

// Space on a selected row opens Quick Look over the middle of its window; where the window
// hangs over an edge of the screen, the panel is moved inside the screen.
TEST_F(PaneSelectionTest, QuickLookOpensOverTheMiddleOfItsWindowAndInsideTheScreen)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    QWidget* frame = test::frameOf(pane);
    QWidget* window = pane.window()->contentView();
    ASSERT_TRUE(frame->screen());
    // The available geometry leaves out areas the desktop reserves, such as a task bar, so the
    // panel is held to the usable part of the screen.
    const QRect room = frame->screen()->availableGeometry();
    // The smallest window, which fits on the screen.
    frame->resize(frame->minimumSize());
    launched.settle();
    const QSize size = frame->frameGeometry().size();
    // The centred case needs a window that fits; otherwise its middle position would hang over an
    // edge too.
    ASSERT_TRUE(room.width() >= size.width() && room.height() >= size.height());
    enum class Placed { centeredOnTheWindow, inTheBottomRightCorner, inTheTopLeftCorner };
    // For an 800 × 600 window, the corner cases leave only about 200 × 150 of it on the screen.
    // The window's centre then lies outside the screen, so a panel centred on it would overflow
    // two edges and has to be moved into the corner.
    const struct {
        const char* window;
        QPoint topLeft;
        Placed placed;
    } cases[] = {
        {"in the middle of the screen", room.center() - QPoint(size.width() / 2, size.height() / 2),
         Placed::centeredOnTheWindow},
        {"over the bottom right corner", room.bottomRight() - QPoint(size.width() / 4, size.height() / 4),
         Placed::inTheBottomRightCorner},
        {"over the top left corner", room.topLeft() - QPoint(size.width() * 3 / 4, size.height() * 3 / 4),
         Placed::inTheTopLeftCorner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        frame->move(c.topLeft);
        launched.settle();
        user::clickRow(pane.table, pane.table->model()->index(1, 0));
        user::key(Qt::Key_Space, {}, window);
        launched.settle();
        PreviewPanel& panel = PreviewPanel::shared();
        ASSERT_TRUE(panel.isPanelVisible());
        const QRect placed = panel.frameGeometry();
        EXPECT_TRUE(room.contains(placed)) << placed.x() << "," << placed.y();
        switch (c.placed) {
        // The horizontal and vertical offsets are added: 2 and 2 pass, 3 and 2 do not.
        case Placed::centeredOnTheWindow:
            // Within the panel's frame, which the window system adds once it shows.
            EXPECT_LE((placed.center() - frame->frameGeometry().center()).manhattanLength(), 4)
                << placed.x() << "," << placed.y();
            break;
        case Placed::inTheBottomRightCorner:
            EXPECT_EQ(placed.bottomRight(), room.bottomRight());
            break;
        case Placed::inTheTopLeftCorner:
            EXPECT_EQ(placed.topLeft(), room.topLeft());
            break;
        }
        // The panel has to be closed in each round, because Space would otherwise close it in the
        // next one instead of opening it at the new place.
        user::key(Qt::Key_Escape, {}, window);
        launched.settle();
        ASSERT_FALSE(panel.isPanelVisible());
    }
}

TEST_F(PaneSelectionTest, ThePanelTellsAClickIntoItFromOtherInput)
{
    // A plain widget unrelated to the panel: the panel has to notice input that goes elsewhere in
    // the application.
    QWidget target;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Called for its effect: the panel must exist before the events are sent.
    PreviewPanel::shared();
    QApplication::sendEvent(&target, &press);
    EXPECT_TRUE(PreviewPanel::lastInputWasMouseDown());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&target, &key);
    EXPECT_FALSE(PreviewPanel::lastInputWasMouseDown());
}

TEST_F(PaneSelectionTest, ThePanelStepsByItselfInTheListGivesBackTheKeyUnlessClickedAndClosesWithItsPane)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    // Three rows give the panel the indexes 0 to 2. Two steps right reach 2 and one step left
    // returns to 1, while the table keeps all three rows selected.
    pane.table->selectRows({1, 2, 3}, false);
    pane.perform(QStringLiteral("toggleQuickLookPreview"), nullptr);
    launched.settle();
    PreviewPanel& panel = PreviewPanel::shared();
    ASSERT_TRUE(panel.isPanelVisible());

    // The list leaves Left and Right to the panel, which steps through its items.
    QKeyEvent right = keyDown(Qt::Key_Right);
    QApplication::sendEvent(&panel, &right);
    QApplication::sendEvent(&panel, &right);
    EXPECT_EQ(panel.currentIndex(), 2);
    QKeyEvent left = keyDown(Qt::Key_Left);
    QApplication::sendEvent(&panel, &left);
    EXPECT_EQ(panel.currentIndex(), 1);
    EXPECT_EQ(pane.table->selectedRows(), (std::vector<int> {1, 2, 3}));

    // The panel becoming key after keyboard input hands the keyboard back to the pane's
    // window; after a click into it, it keeps the keyboard.
    QWidget elsewhere;
    elsewhere.show();
    // Succeeds only when the other window is active and the pane's window is not key. Without
    // that, the checks below could pass on a state left from before.
    const auto takeKeyElsewhere = [&] {
        elsewhere.activateWindow();
        return QTest::qWaitForWindowActive(&elsewhere) && !pane.window()->isKeyWindow();
    };
    ASSERT_TRUE(takeKeyElsewhere());
    // Makes a key press the latest input. The signal is then emitted by hand, so the test does not
    // depend on the window system activating the panel.
    QApplication::sendEvent(&elsewhere, &right);
    emit panel.didBecomeKey();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.window()->isKeyWindow(); }, 5000));

    ASSERT_TRUE(takeKeyElsewhere());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&elsewhere, &press);
    emit panel.didBecomeKey();
    // There is no event to wait for when nothing should happen, so several rounds of event
    // processing give a delayed handover the chance to show itself.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    EXPECT_FALSE(pane.window()->isKeyWindow());

    // A pane that goes away takes its panel with it.
    pane.tearDown();
    EXPECT_FALSE(panel.isPanelVisible());
    EXPECT_EQ(panel.controllerOwner(), nullptr);
}

} // namespace
} // namespace qs
