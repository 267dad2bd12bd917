/*
 * Drives the preview pane with thumbnails that arrive when the test decides, to check that it
 * shows just the thumbnail of the item it shows now, and what it reads for none, several or a very
 * long name. The fixture puts a fake generator into ThumbnailCache, so requests made by the pane
 * end up in the fake's maps, keyed by path. A test calls show, hands out an answer with release,
 * then asks the pane what it shows.
 */
#include "model/ThumbnailCache.h"
#include "platform/quicklook/ThumbnailGenerator.h"
#include "views/PreviewPaneView.h"

#include <gtest/gtest.h>

#include <map>

namespace qs {
namespace {

// A generator whose answers the test hands out when it likes.
class HeldThumbnails : public ThumbnailGenerator {
public:
    RequestID generate(const ThumbnailRequest& request, Answer answer) override
    {
        // Keyed by path alone, so a second request for a path replaces the answer of the first.
        answers[request.path] = std::move(answer);
        scales[request.path] = request.scale;
        return ++lastID;
    }
    // The stored answer is kept, which lets a test release it after the cancel, as a late result
    // would come.
    void cancel(RequestID) override { ++cancelled; }
    void release(const std::string& path, QColor color)
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(color);
        // at() throws for a path that was not requested, so the test fails instead of passing
        // silently.
        answers.at(path)(image);
    }
    std::map<std::string, Answer> answers;
    std::map<std::string, double> scales;
    RequestID lastID = 0;
    int cancelled = 0;
};

FileItem previewFile(const std::string& path)
{
    FileItem item;
    item.url = FileURL::fromPath(path);
    item.name = item.url.lastPathComponentDisplay();
    item.kind = QStringLiteral("Document");
    return item;
}

class PreviewPaneTest : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailCache::setGenerator(&generator); }
    // Cleared before the fixture destroys the generator the pointer refers to.
    void TearDown() override { ThumbnailCache::setGenerator(nullptr); }
    HeldThumbnails generator;
};

TEST_F(PreviewPaneTest, ALateThumbnailOfAnItemNoLongerShownIsDropped)
{
    PreviewPaneView view;
    view.show({previewFile("/tmp/a.png")});
    EXPECT_EQ(generator.scales.at("/tmp/a.png"), 2.0);
    view.show({previewFile("/tmp/b.png")});
    EXPECT_EQ(generator.cancelled, 1);
    generator.release("/tmp/a.png", Qt::red);
    EXPECT_FALSE(view.shownThumbnail());
    generator.release("/tmp/b.png", Qt::blue);
    ASSERT_TRUE(view.shownThumbnail());
    EXPECT_EQ(view.shownThumbnail()->pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(PreviewPaneTest, ShowingTheSameItemAgainKeepsItsRequest)
{
    PreviewPaneView view;
    view.show({previewFile("/tmp/a.png")});
    view.show({previewFile("/tmp/a.png")});
    EXPECT_EQ(generator.cancelled, 0);
    generator.release("/tmp/a.png", Qt::red);
    EXPECT_TRUE(view.shownThumbnail());
}

TEST_F(PreviewPaneTest, SeveralItemsShowTheStackAndNoneShowsNothing)
{
    PreviewPaneView view;
    view.show({previewFile("/tmp/a.png")});
    view.show({previewFile("/tmp/a.png"), previewFile("/tmp/b.png")});
    EXPECT_EQ(generator.cancelled, 1);
    EXPECT_FALSE(view.shownURL());
    EXPECT_TRUE(view.showsImage());
    EXPECT_EQ(view.shownTitle(), "2 Items");
    view.show({});
    EXPECT_FALSE(view.showsImage());
    EXPECT_EQ(view.shownTitle(), "No Selection");
    EXPECT_EQ(view.detailText(), "");
}

TEST_F(PreviewPaneTest, ALongNameTakesAtMostThreeLines)
{
    PreviewPaneView view;
    view.resize(220, 600);
    view.show({previewFile("/tmp/" + std::string(400, 'w'))});
    // Two line breaks make three lines; U+2026 is the ellipsis of the shortened name.
    EXPECT_LE(view.shownTitle().count('\n'), 2);
    EXPECT_TRUE(view.shownTitle().contains(QChar(0x2026)));
}

} // namespace
} // namespace qs
