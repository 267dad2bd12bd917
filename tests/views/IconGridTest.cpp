/*
 * Tests the icon grid, the gallery preview and the folder columns with their slow parts under
 * control. Thumbnail requests go from an item or the preview through ThumbnailCache to a generator
 * that merely stores them, and the image travels back when a test releases it. A counting data
 * source feeds the collection views and shows how many items they configure. Delays run on a fake
 * queue that the tests advance, while the column tests read real folders made in a temporary
 * directory. The cache's generator is shared static state, so the fixture installs it before a
 * test and removes it afterwards.
 */
#include "model/ThumbnailCache.h"
#include "platform/appkit/CollectionView.h"
#include "platform/foundation/MainQueue.h"
#include "support/TempDir.h"
#include "views/ColumnChildren.h"
#include "views/FileCollectionView.h"
#include "views/FileIconItem.h"
#include "views/GalleryPreview.h"
#include "views/ListDateFormatter.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A generator whose answers the test hands out when it likes.
class HeldGenerator : public ThumbnailGenerator {
public:
    // Stores the request and its answer under a new number and calls nothing back, so the request
    // stays pending until release(). Numbers start at 1 and rise by one, which makes next - 1 the
    // latest request.
    RequestID generate(const ThumbnailRequest& request, Answer answer) override
    {
        const RequestID id = next++;
        requests[id] = request;
        answers[id] = std::move(answer);
        return id;
    }
    // Only notes the number. The answer is kept, so a test can still release a cancelled request
    // and play an image that arrives too late.
    void cancel(RequestID request) override { cancelled.push_back(request); }
    // Runs the stored answer at once, so its effect can be checked on the next line. A number that
    // was never handed out makes at() throw.
    void release(RequestID id, QColor colour, QSize size = {4, 4})
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        answers.at(id)(image);
    }

    RequestID next = 1;
    std::map<RequestID, ThumbnailRequest> requests;
    std::map<RequestID, Answer> answers;
    std::vector<RequestID> cancelled;
};

class HeldThumbnails : public ::testing::Test {
protected:
    // The cache keeps a pointer to this fixture's generator. A derived fixture with its own SetUp
    // must call this one, and TearDown takes the pointer back before the generator is destroyed.
    void SetUp() override { ThumbnailCache::setGenerator(&generator); }
    void TearDown() override { ThumbnailCache::setGenerator(nullptr); }
    HeldGenerator generator;
};

// A collection view over a number of plain items, made by FileIconItem's factory.
class CountedSource : public CollectionViewDataSource {
public:
    int numberOfItems(CollectionView&) override { return count; }
    CollectionViewItem* itemForRepresentedObjectAt(CollectionView& view, int index) override
    {
        // Counts configurations, not items made: a reused item counts again. The scrolling test
        // compares this number before and after a jump.
        ++configured;
        // The cast holds because each view using this source registers a FileIconItem factory
        // under this identifier. That has to happen before the view loads its items.
        auto* item = static_cast<FileIconItem*>(view.makeItem(FileIconItem::identifier, index));
        item->configure(FileURL::fromPath("/photos/" + std::to_string(index) + ".jpg"), QString::number(index), false, 64, true);
        return item;
    }
    int count = 0;
    int configured = 0;
};

using FileIconItemTest = HeldThumbnails;

TEST_F(FileIconItemTest, ConfigurationFollowsTheView)
{
    struct Case {
        const char* name;
        double iconSize;
        bool showsLabel;
        int labelTop;
    };
    // The label's top follows from whether it is shown, not from the icon size: 6 at both 104 and
    // 44 points, and 0 without a label.
    const Case cases[] = {
        {"grid item", 104, true, 6},
        {"filmstrip item", 56, false, 0},
        {"small grid item", 44, true, 6},
    };
    FileIconItem item;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item.configure(FileURL::fromPath(std::string("/photos/a.jpg")), QStringLiteral("a.jpg"), false, c.iconSize, c.showsLabel);
        EXPECT_EQ(item.iconSize(), c.iconSize);
        // Outside a view nothing is cut.
        EXPECT_EQ(item.iconAlpha(), 1.0);
        EXPECT_EQ(item.showsLabel(), c.showsLabel);
        EXPECT_EQ(item.labelTop(), c.labelTop);
        EXPECT_EQ(item.label(), QStringLiteral("a.jpg"));
        // Whatever the icon size, the thumbnail asked for is 64 points.
        EXPECT_EQ(item.representedIconSize(), 64.0);
    }
    // Three configurations led to one request: the file and the thumbnail size stayed the same
    // while the first request was still unanswered.
    ASSERT_EQ(generator.requests.size(), 1u);
    EXPECT_EQ(generator.requests.begin()->second.size, 64);
}

TEST_F(FileIconItemTest, AReusedItemNeverShowsTheThumbnailOfItsFormerFile)
{
    FileIconItem item;
    const FileURL a = FileURL::fromPath(std::string("/photos/a.jpg"));
    const FileURL b = FileURL::fromPath(std::string("/photos/b.jpg"));
    item.configure(a, QStringLiteral("a.jpg"), false, 64, true);
    const auto requestOfA = generator.requests.begin()->first;

    // No other item waits for this file, so giving the item back must also cancel the request and
    // clear its pending mark.
    item.prepareForReuse();
    EXPECT_FALSE(item.representedURL());
    EXPECT_EQ(generator.cancelled, std::vector<ThumbnailGenerator::RequestID> {requestOfA});
    EXPECT_FALSE(ThumbnailCache::isPending(a, 64));

    item.configure(b, QStringLiteral("b.jpg"), false, 64, true);
    // A's late answer is dropped: the item shows B and waits for B's thumbnail.
    generator.release(requestOfA, Qt::red);
    EXPECT_FALSE(item.thumbnail());
    // The latest number belongs to B's request. Waiting for it also shows that A's red image was
    // not taken in the meantime.
    generator.release(generator.next - 1, Qt::blue);
    ASSERT_TRUE(item.thumbnail());
    EXPECT_EQ(item.thumbnail()->pixelColor(0, 0), QColor(Qt::blue));
    // A thumbnail that arrives after the item was configured fades in.
    EXPECT_TRUE(item.isFading());
}

TEST_F(FileIconItemTest, TwoItemsOnOneFileBothGetItsThumbnailAndOneLeavingKeepsTheOthersWait)
{
    FileIconItem first;
    FileIconItem second;
    const FileURL photo = FileURL::fromPath(std::string("/photos/shared.jpg"));
    first.configure(photo, QStringLiteral("shared.jpg"), false, 64, true);
    // An icon size of 56 still shares the request, because both items ask for a 64-point thumbnail
    // of the same file.
    second.configure(photo, QStringLiteral("shared.jpg"), false, 56, false);
    ASSERT_EQ(generator.requests.size(), 1u); // one generation per key

    // A third item joins the wait and leaves again. Its departure may withdraw its own wait only,
    // as two others still need the request.
    FileIconItem leaving;
    leaving.configure(photo, QStringLiteral("shared.jpg"), false, 64, true);
    leaving.prepareForReuse();
    EXPECT_TRUE(generator.cancelled.empty());
    EXPECT_TRUE(ThumbnailCache::isPending(photo, 64));

    // The first request of a fresh generator is number 1. One answer serves both remaining items
    // and passes over the one that left.
    generator.release(1, Qt::green);
    ASSERT_TRUE(first.thumbnail());
    ASSERT_TRUE(second.thumbnail());
    EXPECT_FALSE(leaving.thumbnail());
}

TEST_F(FileIconItemTest, APictureTooNarrowToSeeAtItsIconSizeKeepsTheFilesIcon)
{
    // A picture of 20 × 400 pixels: its thumbnail is a sliver, under four points wide in the
    // strip and the grid's smaller sizes, wide enough only in the large grid.
    struct Case {
        double iconSize;
        QSize thumbnail;
        bool shown;
    };
    // Fitted into 56 points, 6 × 128 is 6 * 56 / 128 = 2.6 points wide, and at 64 points it is 3,
    // both under four. At 104 points, 10 × 128 comes to 8.1 and is shown. The flat 128 × 6 picture
    // fails by its height in the same way, while 128 × 96 at 64 points is 48 high.
    const Case cases[] = {
        {56, {6, 128}, false},
        {64, {6, 128}, false},
        {104, {10, 128}, true},
        {56, {128, 6}, false},
        {64, {128, 96}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iconSize << " " << c.thumbnail.width() << "x" << c.thumbnail.height());
        // Each round uses the same path, so an image left from the round before could answer
        // without a new request. Then next - 1 would name a request already answered.
        ThumbnailCache::clear();
        FileIconItem item;
        item.configure(FileURL::fromPath(std::string("/photos/tall.png")), QStringLiteral("tall.png"), false, c.iconSize, true);
        generator.release(generator.next - 1, Qt::red, c.thumbnail);
        EXPECT_EQ(item.thumbnail().has_value(), c.shown);
    }
    // The list's 18-point icons: the same picture stays the file's icon there too.
    EXPECT_FALSE(ThumbnailCache::isLegibleAt(QImage(QSize(10, 128), QImage::Format_RGB32), 18));
    EXPECT_TRUE(ThumbnailCache::isLegibleAt(QImage(QSize(64, 128), QImage::Format_RGB32), 18));
    EXPECT_FALSE(ThumbnailCache::isLegibleAt(QImage(), 18));
}

TEST_F(FileIconItemTest, SelectionColoursFollowThePalette)
{
    CollectionView view;
    CountedSource source;
    source.count = 3;
    view.setDataSource(&source);
    view.registerItem(FileIconItem::identifier, [] { return std::make_unique<FileIconItem>(); });
    view.resize(400, 300);
    view.show();
    view.reloadData();
    view.selectItems({1}, false);
    auto* item = static_cast<FileIconItem*>(view.itemAt(1));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->pillColour(), view.palette().color(QPalette::Highlight));
    // An unselected item has a fully transparent pill, not one in some other colour.
    EXPECT_EQ(static_cast<FileIconItem*>(view.itemAt(0))->pillColour().alpha(), 0);

    QPalette dark = view.palette();
    dark.setColor(QPalette::Highlight, QColor(10, 90, 200));
    // No reload follows: an item already on screen must take the new highlight from the view's
    // palette by itself.
    view.setPalette(dark);
    EXPECT_EQ(item->pillColour(), QColor(10, 90, 200));
    // rgb() leaves the alpha out, so the colour is compared here and the transparency below. The
    // tolerance allows for QColor storing alpha in rounded steps.
    EXPECT_EQ(item->backgroundColour().rgb(), QColor(10, 90, 200).rgb());
    EXPECT_NEAR(item->backgroundColour().alphaF(), FileIconItem::selectedBackgroundAlpha, 0.01);
}

TEST(CollectionView, AHundredThousandItemsCostOnlyTheItemsInSight)
{
    CollectionView view;
    CountedSource source;
    source.count = 100000;
    view.setDataSource(&source);
    view.registerItem(FileIconItem::identifier, [] { return std::make_unique<FileIconItem>(); });
    // Columns repeat every 108 + 10 = 118 points and rows every 112 + 14 = 126, figures the checks
    // below rely on.
    CollectionFlowLayout layout;
    layout.itemSize = QSize(108, 112);
    layout.interItemSpacing = 10;
    layout.lineSpacing = 14;
    layout.sectionInsets = QMargins(20, 20, 20, 20);
    view.setCollectionViewLayout(layout);
    view.resize(600, 400);
    view.show();
    view.reloadData();
    const int inSight = int(view.visibleItems().size());
    EXPECT_GT(inSight, 0);
    // About four items fit across and four rows down, so 40 leaves some slack yet is far from the
    // 100,000 items in the source.
    EXPECT_LT(inSight, 40);
    EXPECT_EQ(view.frameForItem(0).topLeft(), QPoint(20, 20));

    // Item n's cell follows from n: row n / perLine, column n % perLine.
    const int perLine = (view.viewport()->width() - 40 + 10) / 118;
    // Item perLine + 1 is the second one on the second line, so its corner is one step right and
    // one step down: (138, 146).
    const QRect cell = view.frameForItem(perLine + 1);
    EXPECT_EQ(cell, QRect(20 + 118, 20 + 126, 108, 112));
    EXPECT_EQ(view.indexPathForItem(cell.center()), perLine + 1);
    // Item 0 covers x from 20 to 127 and the next starts at 138, so x = 133 hits neither.
    EXPECT_FALSE(view.indexPathForItem(QPoint(20 + 108 + 5, 30))); // between two cells

    // Scrolling to the end reuses records: none is made for the items passed over.
    const int before = source.configured;
    view.scrollToItem(99999);
    QApplication::processEvents();
    // Configuring the items passed over would add tens of thousands to the count. The limit leaves
    // room for two screens' worth.
    EXPECT_LT(source.configured - before, 2 * inSight);
    EXPECT_TRUE(view.itemAt(99999));
    EXPECT_FALSE(view.itemAt(0));
    // One more line than before is allowed, since a scroll position can cut through a line at the
    // top and another at the bottom.
    EXPECT_LE(int(view.visibleItems().size()), inSight + perLine);

    // Select All is one range, not 100,000 selections.
    view.selectAll();
    // A QItemSelection is a list of ranges, so its size counts ranges and not the items within
    // them.
    EXPECT_EQ(view.selectionModel()->selection().size(), 1);
    EXPECT_EQ(view.selectionIndexPaths().size(), 100000u);
    EXPECT_TRUE(view.itemAt(99999)->isSelected());
}

TEST(CollectionView, DropTargetsAreOnOrBeforeAnItem)
{
    CollectionView view;
    CountedSource source;
    source.count = 5;
    view.setDataSource(&source);
    view.registerItem(FileIconItem::identifier, [] { return std::make_unique<FileIconItem>(); });
    CollectionFlowLayout layout;
    layout.itemSize = QSize(72, 72);
    layout.interItemSpacing = 8;
    layout.lineSpacing = 8;
    layout.sectionInsets = QMargins(14, 10, 14, 10);
    // The items run in one row: the view's height of 92 is 10 + 72 + 10. Item n starts at x = 14 +
    // 80 * n, so item 2 covers 174 to 245 and item 3 starts at 254.
    layout.scrollDirection = Qt::Horizontal;
    view.setCollectionViewLayout(layout);
    view.resize(600, 92);
    view.show();
    view.reloadData();
    const auto on = view.dropTarget(view.frameForItem(2).center());
    ASSERT_TRUE(on);
    EXPECT_EQ(on->kind, CollectionView::DropTarget::Kind::onItem);
    EXPECT_EQ(on->index, 2);
    // x = 250 lies in the eight-point gap between items 2 and 3. The target is named by the item
    // that follows the gap.
    const auto between = view.dropTarget(QPoint(view.frameForItem(3).left() - 4, 40));
    ASSERT_TRUE(between);
    EXPECT_EQ(between->kind, CollectionView::DropTarget::Kind::beforeItem);
    EXPECT_EQ(between->index, 3);
    // The last item ends at x = 405. A point beyond it gives an index equal to the item count,
    // meaning after them all.
    const auto after = view.dropTarget(QPoint(590, 40));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->index, 5);
}

class GalleryPreviewTest : public HeldThumbnails {
protected:
    void SetUp() override
    {
        // The held generator must be in place before the preview can load anything, and this
        // override would otherwise leave it out.
        HeldThumbnails::SetUp();
        preview.setQueue(&clock);
        // A fixed scale keeps the requests the same on any screen.
        preview.scale = [] { return 2.0; };
        // One pixel is enough to tell the images apart, as release() fills each with a single
        // colour.
        preview.onShowImage = [this](const QImage& image) { shown.push_back(image.pixelColor(0, 0)); };
        preview.onShowIcon = [this](const FileURL& url, bool) { icons.push_back(url); };
    }
    FileURL photo(int n) const { return FileURL::fromPath("/photos/" + std::to_string(n) + ".jpg"); }

    // Declared before the preview, which keeps a pointer to it: members are destroyed in reverse
    // order, so the queue outlives the preview.
    FakeMainQueue clock;
    GalleryPreview preview;
    std::vector<QColor> shown;
    std::vector<FileURL> icons;
};

TEST_F(GalleryPreviewTest, SteppingQuicklyAsksOnlyForTheLastItemsPreview)
{
    // Each load puts off the request by replacing the one scheduled before it. The icons do not
    // wait, so five of them are shown while nothing has been requested.
    for (int n = 1; n <= 5; ++n) {
        preview.load(photo(n), false);
        clock.advance(0.02);
    }
    EXPECT_TRUE(generator.requests.empty());
    EXPECT_EQ(icons.size(), 5u); // each shows its icon at once
    clock.advance(GalleryPreview::requestDelay);
    ASSERT_EQ(generator.requests.size(), 1u);
    EXPECT_EQ(generator.requests.begin()->second.path, "/photos/5.jpg");
    // The size is in points and the scale travels beside it; 920 is not multiplied by 2 here.
    EXPECT_EQ(generator.requests.begin()->second.size, 920);
    EXPECT_EQ(generator.requests.begin()->second.scale, 2);
    EXPECT_EQ(preview.galleryPreviewRequestURL(), photo(5));
    generator.release(1, Qt::magenta);
    EXPECT_EQ(shown, std::vector<QColor> {Qt::magenta});
    // The request's URL stays set until the image has come, then it is cleared.
    EXPECT_FALSE(preview.galleryPreviewRequestURL());
}

TEST_F(GalleryPreviewTest, ALateImageOfAnEarlierItemIsDroppedAndACachedOneShowsAtOnce)
{
    preview.load(photo(1), false);
    clock.advance(GalleryPreview::requestDelay);
    ASSERT_EQ(generator.requests.size(), 1u);
    preview.load(photo(2), false);
    // The earlier item's request is withdrawn; its image, arriving anyway, is not shown.
    EXPECT_EQ(generator.cancelled, std::vector<ThumbnailGenerator::RequestID> {1});
    generator.release(1, Qt::red);
    EXPECT_TRUE(shown.empty());

    // The second item's delay counts from its own load, so it needs a full wait after the first
    // item's request was sent.
    clock.advance(GalleryPreview::requestDelay);
    generator.release(2, Qt::blue);
    EXPECT_EQ(shown, std::vector<QColor> {Qt::blue});

    // Back to the second item: its 920-point image is in the cache and shows without waiting.
    preview.load(photo(3), false);
    preview.load(photo(2), false);
    EXPECT_EQ(shown, (std::vector<QColor> {Qt::blue, Qt::blue}));
    EXPECT_FALSE(preview.galleryPreviewWorkItem());
    // Long enough for a leftover request to go out. The count staying at 2 shows that the third
    // item was never asked for.
    clock.advance(1);
    EXPECT_EQ(generator.requests.size(), 2u);

    // An empty gallery drops what was scheduled.
    preview.load(photo(4), false);
    preview.clear();
    clock.advance(1);
    EXPECT_EQ(generator.requests.size(), 2u);
}

TEST(GalleryInfoLine, FolderDateFileSizeAndDateMissingDate)
{
    FileItem folder;
    folder.isDirectory = true;
    folder.modificationDate = 800000000.0;
    FileItem file;
    file.size = 2048;
    file.modificationDate = 800000000.0;
    FileItem undated;
    undated.size = 0;
    // The expected text comes from the same formatter, so the test does not depend on the locale
    // or time zone.
    const QString date = ListDateFormatter::string(800000000.0);
    // A folder shows its date alone, with no size. A file shows both, and a missing date becomes a
    // dash after the size.
    EXPECT_EQ(GalleryPreview::infoLine(folder), date);
    EXPECT_EQ(GalleryPreview::infoLine(file), QStringLiteral("2 KB · ") + date);
    EXPECT_TRUE(GalleryPreview::infoLine(undated).endsWith(QStringLiteral(" · —")));
    EXPECT_EQ(GalleryPreview::emptyInfoLine(0), QStringLiteral("0 items"));
    EXPECT_EQ(GalleryPreview::emptyInfoLine(12), QStringLiteral("12 items"));
}

TEST(ColumnChildren, LeavesAndOrderFromTheListing)
{
    test::TempDir temp;
    temp.mkdir("Top/Zeta");
    temp.mkdir("Top/alpha");
    temp.mkdir("Top/Tool.app");
    temp.write("Top/file10.txt", "x");
    temp.write("Top/file9.txt", "x");
    temp.write("Top/.hidden", "x");
    // One link leads to a folder and the other to nothing. The first must be listed and opened
    // like a folder, the second treated as a file.
    fs::create_directory_symlink(temp / "Top/Zeta", temp / "Top/to-zeta");
    fs::create_symlink(temp / "Top/missing", temp / "Top/broken");
    const FileURL top = FileURL::fromPath(temp / "Top", true);

    const std::vector<FileURL> shown = ColumnChildren::read(top, false, CancellationToken::none());
    std::vector<std::string> names;
    std::map<std::string, bool> leaf;
    for (const FileURL& url : shown) {
        names.push_back(url.lastPathComponent());
        leaf[url.lastPathComponent()] = ColumnChildren::isLeaf(url);
    }
    // Folders come first, and the package sorts among them although it is a leaf. Case is ignored,
    // so alpha precedes Zeta, and digits compare as numbers, so file9 precedes file10.
    EXPECT_EQ(names, (std::vector<std::string> {"alpha", "to-zeta", "Tool.app", "Zeta", "broken", "file9.txt", "file10.txt"}));
    EXPECT_EQ(leaf, (std::map<std::string, bool> {{"alpha", false}, {"to-zeta", false}, {"Tool.app", true}, {"Zeta", false},
                        {"broken", true}, {"file9.txt", true}, {"file10.txt", true}}));

    // Hidden files only when asked; a link's column lists its target.
    EXPECT_EQ(ColumnChildren::read(top, true, CancellationToken::none()).size(), 8u);
    temp.write("Top/Zeta/inside.txt", "x");
    const std::vector<FileURL> throughLink
        = ColumnChildren::read(FileURL::fromPath(temp / "Top/to-zeta", true), false, CancellationToken::none());
    ASSERT_EQ(throughLink.size(), 1u);
    EXPECT_EQ(throughLink[0].lastPathComponent(), "inside.txt");

    // A name that is not UTF-8 keeps its bytes, so the row opens its own file.
    const std::string latin1 = std::string("caf") + char(0xe9) + ".txt";
    temp.write("Top/Zeta/" + latin1, "x");
    const std::vector<FileURL> zeta = ColumnChildren::read(FileURL::fromPath(temp / "Top/Zeta", true), false, CancellationToken::none());
    EXPECT_TRUE(std::any_of(zeta.begin(), zeta.end(), [&](const FileURL& url) { return url.lastPathComponent() == latin1; }));

    // A folder that cannot be read is empty, without a failure.
    EXPECT_TRUE(ColumnChildren::read(FileURL::fromPath(temp / "Top/nothing", true), false, CancellationToken::none()).empty());
}

TEST(ColumnChildren, TheSixtyFifthFolderEmptiesTheCache)
{
    ColumnChildren::Cache cache;
    // Fills the cache exactly to its limit of 64, which must not yet remove anything.
    for (int n = 0; n < 64; ++n)
        ColumnChildren::store(cache, FileURL::fromPath("/f" + std::to_string(n), true), {});
    EXPECT_EQ(cache.size(), 64u);
    const FileURL sixtyFifth = FileURL::fromPath(std::string("/f64"), true);
    // The cache is emptied as a whole before the new entry goes in, so one entry remains. Dropping
    // just the oldest would leave 64.
    ColumnChildren::store(cache, sixtyFifth, {FileURL::fromPath(std::string("/f64/a"))});
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->first, sixtyFifth);
}

TEST(FileCollectionViewSpring, RestingOnAFolderSpringsItOpenMovingOffCancels)
{
    FileCollectionView view;
    FakeMainQueue clock;
    view.setQueue(&clock);
    // The flag stands in for what lies under the pointer. Sending the same point again with
    // another value acts like a move between a folder and a file.
    bool folder = true;
    int sprung = 0;
    view.isFolderAtSpringPoint = [&](const QPoint&) { return folder; };
    view.onSpringLoad = [&](const QPoint&) { ++sprung; };
    CountedSource source;
    source.count = 4;
    view.setDataSource(&source);
    view.registerItem(FileIconItem::identifier, [] { return std::make_unique<FileIconItem>(); });
    view.resize(500, 300);
    view.show();
    view.reloadData();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    const QPoint point = view.frameForItem(0).center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    // Entering over a folder starts the wait by itself, with no move needed.
    EXPECT_TRUE(view.pendingSpringLoad && view.pendingSpringLoad->isPending());
    // Moving onto a file stops the wait.
    folder = false;
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    clock.advance(1);
    EXPECT_EQ(sprung, 0);
    folder = true;
    QApplication::sendEvent(view.viewport(), &move);
    // The wait starts afresh with the last move, and the second spent over the file does not
    // count. Nothing happens at 0.49 and the folder springs once by 0.51, which puts the delay at
    // about half a second.
    clock.advance(0.49);
    EXPECT_EQ(sprung, 0);
    clock.advance(0.02);
    EXPECT_EQ(sprung, 1);
}

} // namespace
} // namespace qs
