#include "model/ThumbnailCache.h"
#include "platform/appkit/ColumnBrowser.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileCollectionView.h"
#include "views/FileIconItem.h"
#include "views/FileListCellDelegate.h"
#include "views/FileTableView.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not its
// caller.
void savePicture(const std::string& path, QColor colour)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

// The item number of a shown item by name.
int indexOf(BrowserWindowController& pane, const std::string& name)
{
    // Gives the index into the pane's items, the same number the grid and filmstrip use, or -1
    // when the name is absent.
    for (size_t i = 0; i < pane.items.size(); ++i)
        if (pane.items[i].url.lastPathComponent() == name)
            return int(i);
    return -1;
}

int rowIn(ColumnBrowser& browser, int column, const std::string& name)
{
    // The condition declares the optional, so the loop ends at the first row for which the browser
    // has no item. A column still loading may therefore give -1, which lets callers poll with
    // this.
    for (int row = 0; const std::optional<FileURL> url = browser.item(row, column); ++row)
        if (url->lastPathComponent() == name)
            return row;
    return -1;
}

class PaneGridTest : public ::testing::Test {
protected:
    // Photos ends up with five entries: two folders, two pictures and a text file. The counts and
    // index limits in the tests below rest on that number.
    PaneGridTest()
    {
        temp.mkdir("Photos/Album");
        temp.mkdir("Photos/Tool.app");
        savePicture(temp / "Photos/red.png", Qt::red);
        savePicture(temp / "Photos/green.png", Qt::green);
        temp.write("Photos/notes.txt", "text");
        temp.mkdir("Empty");
        // The cache is static and outlives a test, so it is emptied here and again in the
        // destructor; otherwise images from one test could satisfy the waits of another.
        ThumbnailCache::clear();
    }
    ~PaneGridTest() override { ThumbnailCache::clear(); }

    // Waits until every item in sight in the view shows a thumbnail or is no picture.
    static bool thumbnailsShown(FileCollectionView& view)
    {
        // Counting guards against a view that has laid out nothing yet: with no items the loop
        // would find no missing thumbnail, but 0 is not 2, so the answer stays false. The 2 stands
        // for red.png and green.png, so this fits only the Photos folder.
        int pictures = 0;
        for (const auto& [index, item] : view.visibleItems()) {
            const auto* icon = static_cast<const FileIconItem*>(item.get());
            if (icon->representedURL() && icon->representedURL()->pathExtension() == "png") {
                if (!icon->thumbnail())
                    return false;
                ++pictures;
            }
        }
        return pictures == 2;
    }

    // Constructed before the fixture's constructor body uses it, and destroyed after the panes,
    // which are locals of the test bodies.
    test::TempDir temp;
};

TEST_F(PaneGridTest, TheGridShowsTheFolderAndTwoPanesOnItBothGetThumbnails)
{
    test::LaunchedPane launched(temp / "Photos");
    BrowserWindowController& first = launched.pane();
    first.switchViewMode(ViewMode::icons, false);
    BrowserWindowController& second
        = launched.delegate->openBrowser(FileURL::fromPath(temp / "Photos", true), AppDelegate::Placement::window);
    launched.settle();
    second.switchViewMode(ViewMode::icons, false);
    for (BrowserWindowController* pane : {&first, &second}) {
        // A synchronous repaint makes the view create its visible items now, without waiting for
        // the event loop to deliver a paint.
        pane->iconCollectionView->viewport()->repaint();
        EXPECT_EQ(pane->iconCollectionView->visibleItems().size(), 5u);
    }
    // Both panes want the same two pictures, so this fails if an answer reaches only one of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailsShown(*first.iconCollectionView) && thumbnailsShown(*second.iconCollectionView); }, 20000));

    // Grid items show names and the pane's icon size; thumbnails are 64 points.
    const int album = indexOf(first, "Album");
    auto* item = static_cast<FileIconItem*>(first.iconCollectionView->itemAt(album));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label(), QStringLiteral("Album"));
    EXPECT_EQ(item->iconSize(), first.iconPoints);
    EXPECT_TRUE(item->showsLabel());

    // Drags: every index inside the items, or refused.
    CollectionView& grid = *first.iconCollectionView;
    EXPECT_TRUE(first.canDragItemsAt(grid, {}));
    // With five items the valid indexes are 0 to 4. In the next check 5 is one past the end, and a
    // single bad index refuses the whole drag even though 0 is valid.
    EXPECT_TRUE(first.canDragItemsAt(grid, {0, 4}));
    EXPECT_FALSE(first.canDragItemsAt(grid, {0, 5}));
    EXPECT_FALSE(first.canDragItemsAt(grid, {-1}));
    EXPECT_EQ(first.pasteboardWriterForItemAt(grid, album), first.items[size_t(album)].url);
    EXPECT_FALSE(first.pasteboardWriterForItemAt(grid, 5));
}

TEST_F(PaneGridTest, SpringLoadingOpensOnlyFoldersOfAFolderLocation)
{
    test::LaunchedPane launched(temp / "Photos");
    BrowserWindowController& p = launched.pane();
    p.switchViewMode(ViewMode::icons, false);
    p.iconCollectionView->viewport()->repaint();
    CollectionView& grid = *p.iconCollectionView;
    // Looks the item up by name and takes the middle of its frame, in the coordinates the
    // spring-loading check expects.
    const auto centreOf = [&](const std::string& name) { return grid.frameForItem(indexOf(p, name)).center(); };
    struct Case {
        std::string name;
        bool springs;
    };
    // Tool.app is a directory on disk but counts as a package, so it must not spring open like
    // Album.
    for (const Case& c : {Case {"Album", true}, Case {"Tool.app", false}, Case {"notes.txt", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.isCollectionFolderAtSpringPoint(grid, centreOf(c.name)), c.springs);
    }
    // Two pixels inside the bottom right corner is still within the viewport but over no item.
    EXPECT_FALSE(p.isCollectionFolderAtSpringPoint(grid, grid.viewport()->rect().bottomRight() - QPoint(2, 2)));

    // The filmstrip answers for its own items.
    p.switchViewMode(ViewMode::gallery, false);
    // The strip was just switched to, so it is repainted before its item frames are read.
    p.galleryFilmstrip->viewport()->repaint();
    const QPoint albumInStrip = p.galleryFilmstrip->frameForItem(indexOf(p, "Album")).center();
    EXPECT_TRUE(p.isCollectionFolderAtSpringPoint(*p.galleryFilmstrip, albumInStrip));

    // Springing open is a recorded navigation: Photos was entry one and Album becomes entry two.
    p.springLoadCollection(*p.galleryFilmstrip, albumInStrip);
    launched.settle();
    EXPECT_EQ(p.location, Location::folder(FileURL::fromPath(temp / "Photos/Album", true)));
    EXPECT_EQ(p.history.entries.size(), 2u);

    // Recents never springs open, even over a folder.
    launched.show(temp / "Photos");
    p.finishNavigation(Location::recents(), true);
    // Both lists are replaced so that the Recents location holds one real folder. The refusal
    // below must then come from the location and not from the kind of item.
    p.items = p.allItems = FileItemList(std::vector<FileItem> {FileItem(FileURL::fromPath(temp / "Photos/Album", true))});
    p.reloadFileViews();
    p.galleryFilmstrip->viewport()->repaint();
    EXPECT_FALSE(p.isCollectionFolderAtSpringPoint(*p.galleryFilmstrip, p.galleryFilmstrip->frameForItem(0).center()));
}

TEST_F(PaneGridTest, TheGalleryShowsItsCurrentItemOrTheCount)
{
    test::LaunchedPane launched(temp / "Photos");
    BrowserWindowController& p = launched.pane();
    p.switchViewMode(ViewMode::gallery, false);
    // Nothing selected: the first item (a folder: its date alone).
    EXPECT_EQ(p.galleryNameLabel->text(), QStringLiteral("Album"));
    // The separator stands between parts of the info line, so a folder with its date alone has
    // none, while the picture selected below must have one.
    EXPECT_FALSE(p.galleryInfoLabel->text().contains(QStringLiteral(" · ")));

    const int red = indexOf(p, "red.png");
    p.galleryFilmstrip->selectItems({red}, true);
    EXPECT_EQ(p.galleryNameLabel->text(), QStringLiteral("red.png"));
    EXPECT_TRUE(p.galleryInfoLabel->text().contains(QStringLiteral(" · ")));
    // The large preview arrives after the delay and shows in place of the icon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ThumbnailCache::cachedImage(p.items[size_t(red)].url, 920).has_value(); }, 20000));
    // No request may remain outstanding once the preview has arrived.
    EXPECT_FALSE(p.galleryPreview.galleryPreviewRequestURL());

    // Filmstrip items: 56-point icons without labels.
    p.galleryFilmstrip->viewport()->repaint();
    auto* item = static_cast<FileIconItem*>(p.galleryFilmstrip->itemAt(red));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->iconSize(), 56);
    EXPECT_FALSE(item->showsLabel());

    // An empty folder leaves no current item to fall back on, so the name is blank and the info
    // line gives the count.
    launched.show(temp / "Empty");
    EXPECT_EQ(p.galleryNameLabel->text(), QString());
    EXPECT_EQ(p.galleryInfoLabel->text(), QStringLiteral("0 items"));
}

TEST_F(PaneGridTest, ColumnsOpenThroughALinkStopAtAPackageAndDoubleClickOpens)
{
    temp.mkdir("Real/Sub/Deeper");
    temp.mkdir("Real/Tool.app");
    temp.write("Real/Sub/file.txt", "x");
    temp.mkdir("Top");
    // The columns are opened through Top/link, while the files are created under Real, so the test
    // can tell the link's path from its target's.
    fs::create_directory_symlink(temp / "Real", temp / "Top/link");
    test::LaunchedPane launched(temp / "Top");
    BrowserWindowController& p = launched.pane();
    p.switchViewMode(ViewMode::columns, false);
    ColumnBrowser& browser = *p.columnBrowser;
    ASSERT_EQ(browser.columnCount(), 1);
    // The root column comes from the pane's own listing; the children cache fills only when a
    // further column opens.
    EXPECT_TRUE(p.columnChildrenCache.empty());

    browser.selectRow(rowIn(browser, 0, "link"), 0);
    ASSERT_EQ(browser.columnCount(), 2);
    // The column exists as soon as the row is selected, but its rows come later, so they are read
    // only after loading ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isColumnLoading(1); }, 20000));
    EXPECT_EQ(browser.item(0, 1)->lastPathComponent(), "Sub"); // the link's column lists its target, folders first
    EXPECT_TRUE(p.columnChildrenCache.contains(*browser.parentForItems(1)));

    browser.selectRow(rowIn(browser, 1, "Sub"), 1);
    ASSERT_EQ(browser.columnCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isColumnLoading(2); }, 20000));
    EXPECT_EQ(browser.item(0, 2)->lastPathComponent(), "Deeper");
    // The selection is the item in the deepest selected column, so link, still selected in column
    // 0, is not part of it.
    EXPECT_EQ(p.selectedURLs(), std::vector<FileURL> {*browser.item(rowIn(browser, 1, "Sub"), 1)});

    // A file added on disk shows in the open column, which keeps its rows meanwhile.
    temp.write("Real/Sub/added.txt", "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowIn(browser, 2, "added.txt") >= 0; }, 20000));
    EXPECT_EQ(browser.columnCount(), 3);

    // A package is a leaf: no column opens past it.
    browser.selectRow(rowIn(browser, 1, "Tool.app"), 1);
    EXPECT_EQ(browser.columnCount(), 2);

    // A double click opens the clicked folder in the pane.
    browser.selectRow(rowIn(browser, 1, "Sub"), 1);
    // The call takes no row, so the selection made just before tells it what to open. The
    // resulting path runs through Real, not Top/link.
    p.columnBrowserDoubleClicked();
    launched.settle();
    EXPECT_EQ(p.directory.path(), temp / "Real/Sub");

    // The grid's double click opens too.
    p.switchViewMode(ViewMode::icons, false);
    p.iconCollectionView->viewport()->repaint();
    p.collectionViewDoubleClicked(p.iconCollectionView, p.iconCollectionView->frameForItem(indexOf(p, "Deeper")).center());
    launched.settle();
    EXPECT_EQ(p.directory.path(), temp / "Real/Sub/Deeper");
}

TEST_F(PaneGridTest, AColumnOnAHeldDiskShowsItsBusyMarkAndTheWindowGoesOn)
{
    temp.write("Photos/Album/inside.txt", "x");
    test::LaunchedPane launched(temp / "Photos");
    BrowserWindowController& p = launched.pane();
    p.switchViewMode(ViewMode::columns, false);
    ColumnBrowser& browser = *p.columnBrowser;
    {
        test::FaultyFileSystem slow;
        // Declared after slow and so destroyed before it, which keeps slow alive for as long as it
        // is installed.
        test::ScopedFileSystem installed(slow);
        // The hold of 20 seconds outlasts the 10 second wait below, so the column can still be
        // checked as loading once a call is known to be held.
        slow.hold({FileCall::open}, std::chrono::seconds(20));
        browser.selectRow(rowIn(browser, 0, "Album"), 0);
        ASSERT_EQ(browser.columnCount(), 2);
        EXPECT_TRUE(browser.isColumnLoading(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.heldCalls() > 0; }, 10000));
        EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0); // the folder is read off the main thread
        EXPECT_TRUE(browser.isColumnLoading(1));
        // Released by hand, since waiting out the hold could take longer than the 10 seconds
        // allowed for loading.
        slow.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isColumnLoading(1); }, 10000));
    }
    EXPECT_EQ(browser.item(0, 1)->lastPathComponent(), "inside.txt");
}

// A generator that never answers: every request stays queued until withdrawn.
class SilentGenerator : public ThumbnailGenerator {
public:
    // The answer callback is dropped without being called. Numbers start at 1 because the counter
    // is raised before it is returned.
    RequestID generate(const ThumbnailRequest&, Answer) override { return ++made; }
    void cancel(RequestID) override { ++cancelled; }
    RequestID made = 0;
    int cancelled = 0;
};

TEST_F(PaneGridTest, ListRowsThatScrollAwayWithdrawTheirThumbnails)
{
    // Numbers from 1000 to 1299 have equal width, so sorting by name and by number agree and
    // 1000.png is at the top. The contents need not be a picture, as the generator never reads
    // them.
    for (int n = 0; n < 300; ++n)
        temp.write("Many/" + std::to_string(1000 + n) + ".png", "not decoded");
    // Declared outside the inner block so that it outlives the pane, whose rows may still withdraw
    // requests while it closes.
    SilentGenerator generator;
    ThumbnailCache::setGenerator(&generator);
    {
        test::LaunchedPane launched(temp / "Many");
        BrowserWindowController& p = launched.pane();
        p.table->viewport()->repaint();
        // Drawing a row is what starts its wait. The bounds below show that some rows asked, but
        // far fewer than the 300 in the folder.
        const std::size_t inSight = p.table->cellDelegate()->thumbnailWaitCount();
        ASSERT_GT(inSight, 0u);
        ASSERT_LT(inSight, 100u);

        // Jumps straight to the end, so with 300 rows no row seen at the top remains in sight.
        p.table->verticalScrollBar()->setValue(p.table->verticalScrollBar()->maximum());
        p.table->viewport()->repaint();
        // The top rows' waits are gone; only the rows now in sight wait.
        EXPECT_GE(generator.cancelled, int(inSight));
        // Allows two more rows than before, since the number of partly visible rows can differ at
        // the bottom: 20 waits at the top permit up to 22 here.
        EXPECT_LE(p.table->cellDelegate()->thumbnailWaitCount(), inSight + 2);
        for (const std::string name : {"1000.png", "1001.png"})
            EXPECT_FALSE(ThumbnailCache::isPending(FileURL::fromPath(temp / ("Many/" + name)), FileListCellDelegate::thumbnailSize));
    }
    // The generator is a local, so the cache must let go of its pointer before the test returns.
    ThumbnailCache::setGenerator(nullptr);
}

} // namespace
} // namespace qs
