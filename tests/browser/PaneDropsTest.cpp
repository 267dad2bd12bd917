/*
 * Sends hand-made Qt drag events to the list, grid and column views of a launched pane and checks
 * which drags are taken, with which action, and what then happens on disk. A drag enters, the
 * background reading of its volumes finishes, and the move that follows gives the view's answer; a
 * drop repeats those steps first. An accepted drop only starts a transfer, so the tests process
 * events until the file has arrived and the pane is no longer busy. The last test also calls the
 * pane's drop handlers directly, to cover refusals at that level.
 */
#include "model/FileListNode.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Tasks.h"
#include "support/LaunchedPane.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "views/DropRules.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QListView>
#include <QMimeData>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The answer of a view to a drag that enters it and moves to a point.
struct DragAnswer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// One drag with fixed files and modifier keys, which can be sent over several points in turn. The
// events carry a pointer to m_data, so the object has to live for as long as they are handled.
class SentDrag {
public:
    SentDrag(const std::vector<FileURL>& urls, Qt::KeyboardModifiers modifiers)
        : m_modifiers(modifiers)
    {
        m_data.setData(UriList::mimeType, UriList::write(urls));
    }

    DragAnswer over(QWidget* viewport, const QPoint& point)
    {
        QDragEnterEvent enter(point, m_allowed, &m_data, Qt::LeftButton, m_modifiers);
        QApplication::sendEvent(viewport, &enter);
        // The volumes of the drag are read in the background while the pointer moves on.
        Tasks::shared().waitForDone();
        // Waiting ends the background work, but whatever it queued for this thread runs only when
        // events are processed, and that must happen before the move asks for an answer.
        QCoreApplication::processEvents();
        QDragMoveEvent move(point, m_allowed, &m_data, Qt::LeftButton, m_modifiers);
        QApplication::sendEvent(viewport, &move);
        // The answer is the move's and not the enter's, because only the move comes after the
        // volumes have been read.
        return {move.isAccepted(), move.dropAction()};
    }
    // The drop is sent even when the move before it was refused, so a test can check that the drop
    // handler refuses by itself. The result says whether the drop was taken, not that its transfer
    // has ended.
    bool drop(QWidget* viewport, const QPoint& point)
    {
        over(viewport, point);
        QDropEvent drop(QPointF(point), m_allowed, &m_data, Qt::LeftButton, m_modifiers);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }

private:
    QMimeData m_data;
    // Both actions are offered, so the choice between copy and move is left to the view under
    // test.
    Qt::DropActions m_allowed = Qt::CopyAction | Qt::MoveAction;
    Qt::KeyboardModifiers m_modifiers;
};

// Drops in these tests come from the view the test names.
class DragSourceOverride {
public:
    // The hook is shared by the whole program: the old one is saved before it is replaced and put
    // back by the destructor. The source is held as a bare pointer and must outlive this object.
    explicit DragSourceOverride(const QObject* source) : m_saved(DropRules::dragSourceOf)
    {
        DropRules::dragSourceOf = [source](const QDropEvent&) { return source; };
    }
    ~DragSourceOverride() { DropRules::dragSourceOf = m_saved; }

private:
    std::function<const QObject*(const QDropEvent&)> m_saved;
};

// Polls for at least ten seconds (2000 rounds of 5 ms) and processes events in each round, since
// work that finishes on this thread could not advance during a plain sleep. The condition is
// checked once more after the last round.
bool waitFor(const std::function<bool()>& condition)
{
    for (int round = 0; round < 2000; ++round) {
        if (condition())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return condition();
}

// Scans down at x = 30 for the first pixel of the row and steps 2 pixels further in: a row
// starting at y = 24 gives (30, 26). The row must be in view, or the result is the null point (0,
// 0).
QPoint listRowPoint(FileTableView& table, int row)
{
    for (int y = 1; y < table.viewport()->height(); ++y)
        if (table.rowAt(QPoint(30, y)) == row)
            return QPoint(30, y + 2);
    return {};
}

// Asks for rows until the pane has no item to give, so no row count is needed; -1 when the name is
// not listed.
int listRowNamed(BrowserWindowController& pane, const std::string& name)
{
    for (int row = 0; const std::optional<FileItem> item = pane.listItem(row); ++row)
        if (item->url.lastPathComponent() == name)
            return row;
    return -1;
}

// Gives an index into pane.items, the number the grid's frameForItem is called with here, or -1
// when the name is absent.
int itemNamed(BrowserWindowController& pane, const std::string& name)
{
    for (size_t i = 0; i < pane.items.size(); ++i)
        if (pane.items[i].url.lastPathComponent() == name)
            return int(i);
    return -1;
}

// The files are written in the constructor, so they exist before a test launches its pane on Docs.
// Outside lies in the same temporary folder and supplies the files that come from elsewhere.
class PaneDropsTest : public ::testing::Test {
protected:
    PaneDropsTest()
    {
        temp.write("Docs/a.txt", "a");
        temp.write("Docs/b.txt", "b");
        temp.mkdir("Docs/Sub");
        temp.write("Outside/in.txt", "incoming");
        temp.write("Outside/two.txt", "second");
    }
    FileURL url(const std::string& relative, bool folder = false) const { return FileURL::fromPath(temp / relative, folder); }
    QPoint background(QAbstractItemView& view) const
    {
        // Five pixels in from the bottom right corner, which is empty as long as the few items do
        // not fill the view. It is worked out on each call because the viewport's size can differ.
        return QPoint(view.viewport()->width() - 5, view.viewport()->height() - 5);
    }

    test::TempDir temp;
};

// a.txt already lies in Docs, so moving it there would change nothing, while a copy with Ctrl is
// real work. The file row is tried with that same copy, which shows that the row causes the
// refusal and not the action.
TEST_F(PaneDropsTest, TheListRefusesAMoveBackIntoTheItemsFolderAndFileRowsButTakesCopiesAndFolders)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    FileTableView& table = *pane.table;
    DragSourceOverride fromList(&table);
    const std::vector<FileURL> own {url("Docs/a.txt")};

    SentDrag move(own, {});
    EXPECT_FALSE(move.over(table.viewport(), background(table)).accepted);
    SentDrag copy(own, Qt::ControlModifier);
    const DragAnswer copied = copy.over(table.viewport(), background(table));
    EXPECT_TRUE(copied.accepted);
    EXPECT_EQ(copied.action, Qt::CopyAction);

    const QPoint fileRow = listRowPoint(table, listRowNamed(pane, "b.txt"));
    EXPECT_FALSE(copy.over(table.viewport(), fileRow).accepted);
    EXPECT_FALSE(copy.drop(table.viewport(), fileRow));

    const QPoint folderRow = listRowPoint(table, listRowNamed(pane, "Sub"));
    const DragAnswer intoSub = move.over(table.viewport(), folderRow);
    EXPECT_TRUE(intoSub.accepted);
    EXPECT_EQ(intoSub.action, Qt::MoveAction);
    ASSERT_TRUE(move.drop(table.viewport(), folderRow));
    // The file can appear before the transfer has ended, so the wait also covers the busy state;
    // only then is the source checked.
    EXPECT_TRUE(waitFor([&] { return fs::exists(temp / "Docs/Sub/a.txt") && !pane.busy; }));
    EXPECT_FALSE(fs::exists(temp / "Docs/a.txt"));
}

// The pane shows the dragged folder itself, so the background stands for the folder and the row
// Deeper for its subfolder. Ctrl asks for a copy, so the refusal is not just the one for moves.
TEST_F(PaneDropsTest, AFolderDroppedIntoItselfOrItsOwnSubfolderIsRefused)
{
    temp.mkdir("Docs/Sub/Deeper");
    test::LaunchedPane launched(temp / "Docs/Sub");
    BrowserWindowController& pane = launched.pane();
    FileTableView& table = *pane.table;
    SentDrag drag({url("Docs/Sub", true)}, Qt::ControlModifier);
    EXPECT_FALSE(drag.over(table.viewport(), background(table)).accepted);
    EXPECT_FALSE(drag.over(table.viewport(), listRowPoint(table, listRowNamed(pane, "Deeper"))).accepted);
}

TEST_F(PaneDropsTest, FilesDroppedFromElsewhereArriveThroughTheTransfer)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    FileTableView& table = *pane.table;
    SentDrag drag({url("Outside/in.txt")}, Qt::ControlModifier);
    ASSERT_TRUE(drag.drop(table.viewport(), background(table)));
    EXPECT_TRUE(waitFor([&] { return fs::exists(temp / "Docs/in.txt") && !pane.busy; }));
    EXPECT_TRUE(fs::exists(temp / "Outside/in.txt"));
    EXPECT_EQ(test::readFile(temp / "Docs/in.txt"), "incoming");
}

TEST_F(PaneDropsTest, ADropThatLandsBeforeTheVolumeIsKnownMovesOnTheSameVolumeAndCopiesAcross)
{
    struct stat here {}, shm {};
    // The copying case needs a second volume. It runs only when both stat calls succeed and the
    // device numbers differ; otherwise the moving case runs alone.
    const bool otherVolume = ::stat(temp.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev;
    std::optional<test::TempDir> across;
    if (otherVolume)
        across.emplace("/dev/shm");
    struct Case {
        std::string folder; // where the dropped file lies
        bool moves;
    };
    std::vector<Case> cases {{temp / "Outside", true}};
    if (across)
        cases.push_back({across->path(), false});
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    FileTableView& table = *pane.table;
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.folder);
        // Both cases drop into Docs, so the index keeps the names apart: held0.txt, then
        // held1.txt.
        const std::string name = "held" + std::to_string(index) + ".txt";
        std::ofstream(c.folder + "/" + name) << "held";
        QMimeData data;
        data.setData(UriList::mimeType, UriList::write({FileURL::fromPath(c.folder + "/" + name)}));
        {
            // The source's folder answers late: the drop lands before its volume is known.
            test::FaultyFileSystem slow;
            // Declared after the file system it installs, so it is destroyed first and the checks
            // after this block no longer go through the slow one.
            test::ScopedFileSystem installed(slow);
            slow.holdPath(c.folder, std::chrono::seconds(20));
            const QPoint point = background(table);
            const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
            // The events are sent one by one here because SentDrag waits for the background work
            // between enter and move, and that work is being held.
            QDragEnterEvent enter(point, allowed, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(table.viewport(), &enter);
            QDragMoveEvent move(point, allowed, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(table.viewport(), &move);
            QDropEvent drop(QPointF(point), allowed, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(table.viewport(), &drop);
            EXPECT_TRUE(drop.isAccepted()) << "taken at once";
            // The drop is accepted, yet neither folder has changed: the choice between move and
            // copy waits for the volume, which can be read after the release.
            EXPECT_TRUE(fs::exists(c.folder + "/" + name));
            EXPECT_FALSE(fs::exists(temp / ("Docs/" + name)));
            slow.release();
            EXPECT_TRUE(waitFor([&] { return fs::exists(temp / ("Docs/" + name)) && !pane.busy; }));
        }
        launched.settle();
        // A move must leave no source behind and a copy must keep it, so the file's existence is
        // compared with the opposite of moves.
        EXPECT_EQ(fs::exists(c.folder + "/" + name), !c.moves) << (c.moves ? "moved" : "copied");
        EXPECT_EQ(test::readFile(temp / ("Docs/" + name)), "held");
    }
}

TEST_F(PaneDropsTest, TheGridTakesDropsOnFoldersAndPutsDropsOnFilesInTheShownFolder)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    pane.switchViewMode(ViewMode::icons, false);
    launched.settle();
    FileCollectionView& grid = *pane.iconCollectionView;
    {
        // Scoped to this block, so the drag from Outside further down does not claim to come from
        // the grid.
        DragSourceOverride fromGrid(&grid);
        SentDrag move({url("Docs/a.txt")}, {});
        EXPECT_FALSE(move.over(grid.viewport(), background(grid)).accepted);
        const QPoint sub = grid.frameForItem(itemNamed(pane, "Sub")).center();
        const DragAnswer intoSub = move.over(grid.viewport(), sub);
        EXPECT_TRUE(intoSub.accepted);
        EXPECT_EQ(intoSub.action, Qt::MoveAction);
    }
    SentDrag incoming({url("Outside/in.txt")}, {});
    const QPoint file = grid.frameForItem(itemNamed(pane, "b.txt")).center();
    // Unlike the list, the grid takes a drop on a file and puts it in Docs. Without a modifier on
    // the same volume it is a move, so the source disappears.
    ASSERT_TRUE(incoming.drop(grid.viewport(), file));
    EXPECT_TRUE(waitFor([&] { return fs::exists(temp / "Docs/in.txt") && !pane.busy; }));
    EXPECT_FALSE(fs::exists(temp / "Outside/in.txt"));
}

TEST_F(PaneDropsTest, AColumnFileRowTakesTheDropIntoTheColumnsFolder)
{
    // Gives Sub's column one file row to drop on.
    temp.write("Docs/Sub/inner.txt", "inner");
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    pane.switchViewMode(ViewMode::columns, false);
    launched.settle();
    ColumnBrowser& browser = *pane.columnBrowser;
    int sub = -1;
    for (int row = 0; const std::optional<FileURL> item = browser.item(row, 0); ++row)
        if (item->lastPathComponent() == "Sub")
            sub = row;
    ASSERT_GE(sub, 0);
    browser.selectRow(sub, 0);
    // Selecting Sub opens its column, but its items may come later, so the wait asks for the first
    // item as well as the column.
    ASSERT_TRUE(waitFor([&] { launched.settle(); return browser.columnCount() > 1 && browser.item(0, 1); }));
    QListView* column = browser.columnView(1);
    // A known height puts the point (5, 250) inside the viewport and below the single row, so the
    // column's background is tested too.
    column->resize(200, 300);
    const QPoint innerRow = column->visualRect(column->model()->index(0, 0)).center();

    // Files already in the column are refused as a move, whoever drags them.
    SentDrag back({url("Docs/Sub/inner.txt")}, {});
    EXPECT_FALSE(back.over(column->viewport(), innerRow).accepted);
    EXPECT_EQ(back.over(column->viewport(), QPoint(5, 250)).accepted, false);

    SentDrag incoming({url("Outside/two.txt")}, Qt::ControlModifier);
    ASSERT_TRUE(incoming.drop(column->viewport(), innerRow));
    EXPECT_TRUE(waitFor([&] { return fs::exists(temp / "Docs/Sub/two.txt") && !pane.busy; }));
}

TEST_F(PaneDropsTest, QueriesAndABusyPaneRefuseDrops)
{
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();
    FileTableView& table = *pane.table;
    SentDrag drag({url("Outside/in.txt")}, Qt::ControlModifier);
    ASSERT_TRUE(drag.over(table.viewport(), background(table)).accepted);

    pane.setBusy(true);
    EXPECT_FALSE(drag.over(table.viewport(), background(table)).accepted);
    const int beeps = launched.beeps.count;
    // Refused drag events stop at the view, so the handlers are called directly to test their own
    // check of the busy state.
    DragInfo info;
    info.urls = std::make_shared<std::vector<FileURL>>(std::vector<FileURL> {url("Outside/in.txt")});
    EXPECT_FALSE(pane.acceptListDrop(info, nullptr));
    const CollectionView::DropTarget intoFolder {CollectionView::DropTarget::Kind::beforeItem, 0};
    EXPECT_FALSE(pane.acceptCollectionDrop(*pane.iconCollectionView, info, intoFolder));
    EXPECT_FALSE(pane.acceptCollectionDrop(*pane.galleryFilmstrip, info, intoFolder));
    if (pane.columnBrowser) {
        EXPECT_FALSE(pane.acceptColumnDrop(info, ColumnBrowser::DropProposal {}));
    }
    // One beep for each refused handler: the list, the icon grid and the filmstrip make 3, and the
    // column browser a fourth if it has been created. The count was taken after the refused drag,
    // so only these calls add to it.
    EXPECT_EQ(launched.beeps.count, beeps + (pane.columnBrowser ? 4 : 3));
    // Cleared so that the refusals below come from the location alone.
    pane.setBusy(false);

    const Location queries[] = {Location::recents(), Location::search({}), Location::saved({})};
    for (const Location& query : queries) {
        // Only the field is set, without navigating, so the table and the drag stay as they were
        // when the drag was accepted at the start.
        pane.location = query;
        EXPECT_FALSE(drag.over(table.viewport(), background(table)).accepted);
        EXPECT_EQ(pane.validateListDrop(info, nullptr), DragOperation::none);
    }
    EXPECT_FALSE(fs::exists(temp / "Docs/in.txt"));
}

} // namespace
} // namespace qs
