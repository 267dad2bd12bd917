// The window keeps answering while the disk answers late: the file-system seam holds every
// stat, statfs, folder watch, directory open and attribute read for seconds, as a hung network
// mount holds them, while the pane navigates, becomes active again, watches its folder, opens
// folders in its list, draws a list of such files and sorts it by their comments. What waits
// says so: a folder being listed, a folder opened in the list.
#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/PropertyList.h"
#include "platform/appkit/SegmentedControl.h"
#include "support/DrawnTexts.h"
#include "support/FaultyFileSystem.h"
#include "browser/EmptyStateView.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/UserInput.h"
#include "support/TempDir.h"
#include "views/FileListCell.h"
#include "views/FileTableView.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qs {
namespace {

// How long the seam holds each call: far longer than any pause the window may take.
constexpr std::chrono::milliseconds heldFor {5000};
// How long the window is driven while the disk is held.
constexpr int drivenMilliseconds = 1500;
// A window that answers takes no pause near this long; one that waits on the disk pauses
// for most of heldFor.
constexpr qint64 longestAcceptedPause = 1000;

const std::string commentAttribute = "user.com.apple.metadata:kMDItemFinderComment";

// The longest time between two turns of the event loop while it lives, seen by a timer that
// asks to run every few milliseconds.
class LoopPauseMeter {
public:
    LoopPauseMeter()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    qint64 longestPause() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

class SlowDiskTest : public ::testing::Test {
protected:
    SlowDiskTest()
    {
        for (int i = 0; i < 20; ++i) {
            const std::string file = temp.write("Slow/note " + std::to_string(i) + ".txt", "x");
            writeExtendedAttribute(file, commentAttribute, PropertyList::writeBinary(PlistValue(QStringLiteral("remember"))));
        }
        temp.mkdir("Other");
        launched = std::make_unique<test::LaunchedPane>(temp / "Slow");
    }

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(SlowDiskTest, NavigationActivationAndPaintingNeverWaitOnTheDisk)
{
    BrowserWindowController& p = launched->pane();
    ASSERT_EQ(p.allItems.size(), 20u);
    ASSERT_TRUE(p.window()->isVisible());
    const Location shown = p.location;

    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    slow.hold({FileCall::stat, FileCall::open, FileCall::getxattr}, heldFor);
    {
        LoopPauseMeter meter;
        // Drawing the comments column asks for the comment of every visible row.
        p.table->setTableColumnHidden(QStringLiteral("comments"), false);
        p.table->viewport()->grab();
        // The program becomes active again: the shown folder's volume is asked about.
        p.refreshFromDisk();
        // The folder changed on disk: whether it still exists is asked.
        p.handleDirectoryChangedOnDisk();
        // A double click on a row, then a navigation elsewhere.
        p.open(p.allItems.front());
        p.navigate(FileURL::fromPath(temp / "Other", true), true);
        QTest::qWait(drivenMilliseconds);

        EXPECT_LT(meter.longestPause(), longestAcceptedPause);
        // The disk was really held: calls waited, none of them on the main thread, and
        // the navigation is still waiting for its answer.
        EXPECT_GT(slow.heldCalls(), 0);
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
        EXPECT_EQ(p.location, shown);
        EXPECT_TRUE(launched->workspace.opened.empty());
    }

    slow.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.location == Location::folder(FileURL::fromPath(temp / "Other", true)); }));
    launched->settle();
    // The watches asked for meanwhile were added in the background once the disk answered.
    EXPECT_EQ(p.directoryWatcher.watchedURL(), FileURL::fromPath(temp / "Other", true));
    EXPECT_GE(p.directoryWatcher.fileDescriptor(), 0);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
    EXPECT_TRUE(launched->workspace.opened.empty()); // the newer navigation superseded the open
}

TEST_F(SlowDiskTest, AFolderWhoseListingWaitsSaysItIsReadingNotEmpty)
{
    launched->show(temp.path());
    BrowserWindowController& p = launched->pane();
    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    // The folder is found at once; opening it to list it waits.
    slow.hold({FileCall::open}, heldFor);

    test::user::doubleClickRow(test::shownFileView(p), test::shownIndexNamed(p, QStringLiteral("Other")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.heldCalls() > 0; }));
    QTest::qWait(200); // the window has had its turns while the disk holds the listing
    EXPECT_TRUE(p.emptyState->isVisible());
    EXPECT_EQ(p.emptyState->title()->text(), QStringLiteral("Reading…"));
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("Reading…"));
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    // The folder is empty indeed, and says so once read.
    slow.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.emptyState->title()->text() == QStringLiteral("Folder is Empty"); }));
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("0 items"));
}

TEST_F(SlowDiskTest, OpeningFoldersInTheListNeverWaitsOnTheDisk)
{
    temp.write("Slow/Inner/deep.txt", "x");
    temp.write("Slow/Inner/Deeper/bottom.txt", "x");
    launched->show(temp / "Slow", false);
    BrowserWindowController& p = launched->pane();
    const FileListNodePtr inner = p.listTree.node(FileURL::fromPath(temp / "Slow/Inner", true));
    ASSERT_TRUE(inner);

    // Each way of opening shows a folder whose entries were never read before.
    const struct {
        const char* how;
        std::function<void()> open;
        std::string lands;
    } ways[] = {
        {"a click on the folder's disclosure", [&] { p.table->expandItem(inner.get()); }, "Slow/Inner/deep.txt"},
        {"the toolbar's Open All Folders", [&] { p.treeSegmentClicked(3); }, "Slow/Inner/Deeper/bottom.txt"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const FileURL lands = FileURL::fromPath(temp / way.lands);
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        slow.hold({FileCall::stat, FileCall::open, FileCall::getxattr}, heldFor);
        {
            LoopPauseMeter meter;
            way.open();
            p.table->viewport()->grab();
            QTest::qWait(drivenMilliseconds);

            EXPECT_LT(meter.longestPause(), longestAcceptedPause);
            EXPECT_GT(slow.heldCalls(), 0);
            EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
            EXPECT_LT(p.listRow(lands), 0); // still being read
        }
        slow.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.listRow(lands) >= 0; }));
        launched->settle();
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
    }
}

// Where the disclosure triangle of a list row is painted, in the list's viewport.
QPoint trianglePoint(const FileTableView& list, const QModelIndex& index)
{
    const QRect cell = list.visualRect(index);
    return QPoint(cell.left() - list.indentation() / 2, cell.center().y());
}

// How many times the list draws the text.
int drawnCount(FileTableView& list, const QString& text)
{
    const auto texts = test::drawnTexts(*list.viewport());
    return int(std::count_if(texts.begin(), texts.end(), [&](const test::DrawnText& drawn) { return drawn.text == text; }));
}

TEST_F(SlowDiskTest, AFolderOpenedInTheListSaysItsEntriesAreBeingRead)
{
    // A folder the shown one never watched, so that no change of its own re-reads it meanwhile.
    temp.write("Tree/Inner/deep.txt", "x");
    temp.mkdir("Tree/Hollow");
    temp.mkdir("Tree/Shut/Below");
    launched->show(temp / "Tree", false);
    BrowserWindowController& p = launched->pane();
    FileTableView& list = *p.table;
    const QString reading = QStringLiteral("Reading…");
    const auto rowBelow = [&](const QString& name) { return list.indexBelow(test::shownIndexNamed(p, name)); };
    const auto nameBelow = [&](const QString& name) { return rowBelow(name).data(Qt::DisplayRole).toString(); };

    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    // Held until released below, however long the steps between take on a busy machine.
    for (const char* folder : {"Tree/Inner", "Tree/Hollow"})
        slow.holdPath(temp / folder, std::chrono::seconds(60));
    for (const QString& name : {QStringLiteral("Inner"), QStringLiteral("Hollow")})
        test::user::click(list.viewport(), trianglePoint(list, test::shownIndexNamed(p, name)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.heldCalls() >= 2; }));
    QTest::qWait(200); // the window has had its turns while the disk holds both folders

    // Each open folder shows one faint row with an hourglass where its entries will be.
    EXPECT_EQ(drawnCount(list, reading), 2);
    for (const QString& name : {QStringLiteral("Inner"), QStringLiteral("Hollow")}) {
        SCOPED_TRACE(name.toStdString());
        const QModelIndex row = rowBelow(name);
        EXPECT_EQ(row.data(Qt::DisplayRole).toString(), reading);
        EXPECT_EQ(row.data(FileListCell::SymbolRole).toString(), QStringLiteral("hourglass"));
        EXPECT_LT(row.data(FileListCell::OpacityRole).toDouble(), 1.0);
    }

    // The row is no file: a click on it selects nothing, and Select All takes the files alone.
    test::user::click(list.viewport(), list.visualRect(rowBelow(QStringLiteral("Inner"))).center());
    EXPECT_TRUE(p.selectedURLs().empty());
    test::user::key(Qt::Key_A, Qt::ControlModifier);
    const std::vector<FileURL> selected = p.selectedURLs();
    EXPECT_EQ(selected.size(), p.allItems.size());
    EXPECT_TRUE(std::none_of(selected.begin(), selected.end(), [](const FileURL& url) { return url.path().empty(); }));

    // Opening the other folders meanwhile leaves the reads under way to arrive all the same.
    test::user::click(p.treeControl->button(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return nameBelow(QStringLiteral("Shut")) == QStringLiteral("Below"); }));
    EXPECT_EQ(nameBelow(QStringLiteral("Inner")), reading);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    // The entries replace the row; an empty folder shows nothing below it.
    slow.release();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return nameBelow(QStringLiteral("Inner")) == QStringLiteral("deep.txt")
            && nameBelow(QStringLiteral("Hollow")) == QStringLiteral("Inner");
    }));
    launched->settle();
    EXPECT_EQ(drawnCount(list, reading), 0);
    EXPECT_TRUE(p.listTree.isConsistent());
}

TEST_F(SlowDiskTest, SortingByCommentsReadsThemInTheBackground)
{
    BrowserWindowController& p = launched->pane();
    writeExtendedAttribute(temp / "Slow/note 7.txt", commentAttribute, PropertyList::writeBinary(PlistValue(QStringLiteral("first"))));
    const auto firstShown = [&] { return p.items.front().name.toStdString(); };
    ASSERT_EQ(firstShown(), "note 0.txt");

    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    slow.hold({FileCall::getxattr}, heldFor);
    {
        LoopPauseMeter meter;
        p.table->setSortDescriptors({SortDescriptor {QStringLiteral("comments"), true}});
        QTest::qWait(drivenMilliseconds);
        EXPECT_LT(meter.longestPause(), longestAcceptedPause);
        EXPECT_GT(slow.heldCalls(), 0);
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
        EXPECT_EQ(firstShown(), "note 0.txt"); // sorted when the comments arrive
    }

    slow.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstShown() == "note 7.txt"; }));
    // Turning the order round sorts by the comments already read, at once.
    p.table->setSortDescriptors({SortDescriptor {QStringLiteral("comments"), false}});
    EXPECT_EQ(p.items[p.items.size() - 1].name.toStdString(), "note 7.txt");
    launched->settle();
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
}

} // namespace
} // namespace qs
