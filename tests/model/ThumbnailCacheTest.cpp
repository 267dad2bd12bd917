#include "model/ThumbnailCache.h"

#include "model/IconCache.h"
#include "platform/foundation/Tasks.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace qs {
namespace {

using test::TempDir;

// A generator whose answers the test hands out, in any order, when it likes.
class FakeGenerator : public ThumbnailGenerator {
public:
    struct Call {
        ThumbnailRequest request;
        Answer answer;
    };

    RequestID generate(const ThumbnailRequest& request, Answer answer) override
    {
        const RequestID id = nextID_++;
        calls.emplace(id, Call {request, std::move(answer)});
        return id;
    }
    void cancel(RequestID request) override { cancelled.push_back(request); }

    // Answers request `id` (also a cancelled one: the late answer of a real generator).
    void release(RequestID id, std::optional<QImage> image)
    {
        Answer answer = calls.at(id).answer;
        answer(std::move(image));
    }
    RequestID lastID() const { return nextID_ - 1; }

    std::map<RequestID, Call> calls;
    std::vector<RequestID> cancelled;

private:
    RequestID nextID_ = 1;
};

QImage picture(QColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailCache::setGenerator(&generator); }
    void TearDown() override { ThumbnailCache::setGenerator(nullptr); }

    FakeGenerator generator;
    const FileURL photo = FileURL::fromPath(std::string("/photos/cat.jpg"));
};

TEST_F(ThumbnailCacheTest, OneGenerationPerKeyAndEveryWaiterIsCalledBack)
{
    std::vector<QImage> first;
    int secondCalls = 0;
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, 64, 2, [&](std::optional<QImage> image) { first.push_back(*image); }));
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, 64.7, 2, [&](std::optional<QImage>) { ++secondCalls; }));
    ASSERT_EQ(generator.calls.size(), 1u);
    EXPECT_EQ(generator.calls.at(1).request.path, "/photos/cat.jpg");
    EXPECT_EQ(generator.calls.at(1).request.size, 64);
    EXPECT_EQ(generator.calls.at(1).request.scale, 2);

    generator.release(1, picture(Qt::red));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(secondCalls, 1); // a second view or pane on the same file gets its image too

    const std::optional<QImage> cached = ThumbnailCache::thumbnail(photo, 64.2, 2, [](std::optional<QImage>) {
        ADD_FAILURE() << "a cached thumbnail calls no completion";
    });
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->pixelColor(0, 0), QColor(Qt::red));

    // Another integer size is another key.
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, 65, 2, {}));
    EXPECT_EQ(generator.calls.size(), 2u);
}

TEST_F(ThumbnailCacheTest, FileWithoutThumbnailIsNotAskedAgainUntilCleared)
{
    int calls = 0;
    ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage>) { ++calls; });
    generator.release(1, std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 1u);
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage>) { ++calls; }));
    EXPECT_EQ(generator.calls.size(), 1u);

    // A null image counts as none.
    const FileURL other = FileURL::fromPath(std::string("/photos/dog.jpg"));
    ThumbnailCache::thumbnail(other, 64, 1, [&](std::optional<QImage>) { ++calls; });
    generator.release(2, QImage());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 2u);

    ThumbnailCache::clear();
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 0u);
    ThumbnailCache::thumbnail(photo, 64, 1, {});
    EXPECT_EQ(generator.calls.size(), 3u);
}

TEST_F(ThumbnailCacheTest, CancelledRequestsLateAnswerChangesNothing)
{
    int firstCalls = 0;
    ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage>) { ++firstCalls; });
    ThumbnailCache::cancel(photo, 64.9);
    EXPECT_EQ(generator.cancelled, std::vector<ThumbnailGenerator::RequestID> {1});
    EXPECT_FALSE(ThumbnailCache::isPending(photo, 64));

    // The cancellation error arrives late: the file is not marked as without thumbnail.
    generator.release(1, std::nullopt);
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 0u);
    EXPECT_EQ(firstCalls, 0);

    // A new call starts a new request.
    std::vector<QImage> second;
    ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage> image) { second.push_back(*image); });
    EXPECT_EQ(generator.calls.size(), 2u);
    generator.release(2, picture(Qt::green));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].pixelColor(0, 0), QColor(Qt::green));

    // Cancelling what is not pending does nothing.
    ThumbnailCache::cancel(photo, 64);
    ThumbnailCache::cancel(FileURL::fromPath(std::string("/nothing")), 10);
    EXPECT_EQ(generator.cancelled.size(), 1u);
}

TEST_F(ThumbnailCacheTest, LateAnswerOfACancelledRequestDoesNotTakeTheNewRequestsPlace)
{
    std::vector<QString> delivered;
    ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage>) { delivered.push_back("old"); });
    ThumbnailCache::cancel(photo, 64);
    ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage> image) {
        delivered.push_back(image->pixelColor(0, 0) == QColor(Qt::blue) ? "new" : "wrong image");
    });
    ASSERT_EQ(generator.calls.size(), 2u);

    // The old request answers first, once with an image and once with a failure: both are
    // dropped, and the new request stays pending with its completion.
    generator.release(1, picture(Qt::yellow));
    generator.release(1, std::nullopt);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(ThumbnailCache::isPending(photo, 64));
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 0u);
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, 64, 1, {}));

    generator.release(2, picture(Qt::blue));
    EXPECT_EQ(delivered, std::vector<QString> {"new"});
    // A second answer of the same request is ignored too.
    generator.release(2, picture(Qt::yellow));
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(ThumbnailCache::thumbnail(photo, 64, 1, {})->pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(ThumbnailCacheTest, AnswersReleasedInAnyOrderReachTheirOwnCallers)
{
    std::map<std::string, QColor> delivered;
    const std::vector<std::string> names {"/a.png", "/b.png", "/c.png"};
    for (const std::string& name : names)
        ThumbnailCache::thumbnail(FileURL::fromPath(name), 32, 1,
            [&, name](std::optional<QImage> image) { delivered[name] = image->pixelColor(0, 0); });
    generator.release(3, picture(Qt::blue));
    generator.release(1, picture(Qt::red));
    generator.release(2, picture(Qt::green));
    EXPECT_EQ(delivered, (std::map<std::string, QColor> {{"/a.png", Qt::red}, {"/b.png", Qt::green}, {"/c.png", Qt::blue}}));
}

TEST_F(ThumbnailCacheTest, ClearDropsPendingAnswers)
{
    int calls = 0;
    ThumbnailCache::thumbnail(photo, 64, 1, [&](std::optional<QImage>) { ++calls; });
    ThumbnailCache::thumbnail(FileURL::fromPath(std::string("/b.png")), 64, 1, [&](std::optional<QImage>) { ++calls; });
    ThumbnailCache::clear();
    EXPECT_EQ(generator.cancelled.size(), 2u);
    generator.release(1, picture(Qt::red));
    generator.release(2, std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 0u);
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, 64, 1, {}));
    EXPECT_EQ(generator.calls.size(), 3u);
}

TEST_F(ThumbnailCacheTest, NegativeSetIsEmptiedOnlyPastItsLimit)
{
    for (std::size_t i = 0; i < ThumbnailCache::withoutThumbnailLimit; ++i) {
        ThumbnailCache::thumbnail(FileURL::fromPath("/f" + std::to_string(i)), 16, 1, {});
        generator.release(generator.lastID(), std::nullopt);
    }
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), ThumbnailCache::withoutThumbnailLimit);
    ThumbnailCache::thumbnail(FileURL::fromPath(std::string("/one-more")), 16, 1, {});
    generator.release(generator.lastID(), std::nullopt);
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 1u);
}

TEST_F(ThumbnailCacheTest, SizeThatIsNoNumberAsksForNothing)
{
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, std::nan(""), 1, {}));
    EXPECT_FALSE(ThumbnailCache::thumbnail(photo, INFINITY, 1, {}));
    EXPECT_TRUE(generator.calls.empty());
}

TEST(ThumbnailCachePreviewService, ImagesAreScaledOnThePoolAndOtherFilesHaveNone)
{
    TempDir dir;
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const std::string png = dir / "wide.png";
    ASSERT_TRUE(wide.save(QString::fromStdString(png)));
    const std::string text = dir.write("notes.txt", "not a picture");
    ThumbnailCache::setGenerator(nullptr);

    std::optional<QImage> arrived;
    EXPECT_FALSE(ThumbnailCache::thumbnail(FileURL::fromPath(png), 64, 2, [&](std::optional<QImage> image) {
        arrived = image;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.has_value(); }, 10000));
    EXPECT_EQ(arrived->size(), QSize(128, 64));

    ThumbnailCache::thumbnail(FileURL::fromPath(text), 64, 2, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ThumbnailCache::isPending(FileURL::fromPath(text), 64); }, 10000));
    EXPECT_EQ(ThumbnailCache::withoutThumbnailCount(), 1u);

    // A small image is never enlarged.
    ThumbnailRequest request {png, 1000, 1};
    EXPECT_EQ(ImageThumbnailGenerator::readThumbnail(request)->size(), QSize(400, 200));
    ThumbnailCache::clear();
}

TEST(ThumbnailReader, PaletteAndOneBitPicturesKeepTheirColoursAtEverySize)
{
    // A 200 x 100 red picture stored with a palette of one bit per pixel, and one of 256 colours.
    QImage mono(200, 100, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    QImage indexed = mono.convertToFormat(QImage::Format_Indexed8);
    for (const QImage& picture : {mono, indexed}) {
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(picture.save(&buffer, "PNG"));
        }
        for (const double pixels : {32.0, 64.0, 96.0, 150.0}) {
            SCOPED_TRACE(pixels);
            const std::optional<QImage> thumbnail = ImageThumbnailGenerator::readThumbnail(png, pixels);
            ASSERT_TRUE(thumbnail);
            EXPECT_EQ(thumbnail->width(), int(pixels));
            for (int y = 0; y < thumbnail->height(); ++y)
                for (int x = 0; x < thumbnail->width(); ++x)
                    ASSERT_EQ(thumbnail->pixelColor(x, y).rgb(), qRgb(255, 0, 0)) << x << "," << y;
        }
    }
}

TEST(ThumbnailReader, HostileFilesGiveNoThumbnailAndHoldNoThread)
{
    TempDir dir;
    const std::string fifo = dir / "x.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir.write("empty.jpg", "");
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&buffer, "JPEG"));
    }
    const std::string truncated = dir.write("truncated.jpg", jpeg.left(jpeg.size() / 3).toStdString());
    // A PNG whose header claims 30,000 x 30,000 pixels: the decode would take 3.6 GB.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(small.save(&buffer, "PNG"));
    }
    const auto putBigEndian = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    putBigEndian(16, 30000); // IHDR width
    putBigEndian(20, 30000); // IHDR height
    // The chunk's CRC covers its type and data, so the header reads as sound.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    putBigEndian(29, ~crc);
    EXPECT_EQ(QImageReader(QString::fromStdString(dir.write("probe.png", png.toStdString()))).size(), QSize(30000, 30000));
    const std::string bomb = dir.write("bomb.png", png.toStdString());
    const std::string folder = dir.mkdir("x.jpg");
    const std::string loop = dir / "loop.jpg";
    ::symlink(loop.c_str(), loop.c_str());

    for (const std::string& path : {fifo, empty, truncated, bomb, folder, loop}) {
        SCOPED_TRACE(path);
        const std::optional<QImage> image = ImageThumbnailGenerator::readThumbnail(ThumbnailRequest {path, 64, 2});
        // A truncated JPEG may give a partial picture, never more than the box.
        if (path == truncated && image)
            EXPECT_LE(image->width(), 128);
        else
            EXPECT_FALSE(image.has_value());
    }
    const std::string whole = dir.write("whole.jpg", jpeg.toStdString());
    const std::optional<QImage> good = ImageThumbnailGenerator::readThumbnail(ThumbnailRequest {whole, 64, 2});
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), QSize(128, 85));
}

TEST(ThumbnailReader, ACancelledQueuedRequestIsNeverDecodedAndTheNewestComesFirst)
{
    TempDir dir;
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    std::vector<std::string> paths;
    for (int n = 0; n < 40; ++n) {
        paths.push_back(dir / ("p" + std::to_string(n) + ".png"));
        ASSERT_TRUE(picture.save(QString::fromStdString(paths.back())));
    }
    ImageThumbnailGenerator generator;
    std::vector<std::string> answered;
    std::vector<ThumbnailGenerator::RequestID> ids;
    for (const std::string& path : paths)
        ids.push_back(generator.generate(ThumbnailRequest {path, 16, 1}, [&answered, path](std::optional<QImage>) {
            answered.push_back(path);
        }));
    // Everything still queued is withdrawn but the newest; none of it answers.
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        generator.cancel(ids[i]);
    EXPECT_LE(generator.queuedCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.empty() && generator.queuedCount() == 0; }, 10000));
    EXPECT_EQ(answered, std::vector<std::string> {paths.back()});
}

TEST(IconCache, AlwaysAnIconAndTheSameOneForAPath)
{
    TempDir dir;
    const std::string text = dir.write("readme.txt", "hello");
    const std::string unknown = dir.write("blob", std::string("\x89PNG\r\n\x1a\n", 8));
    for (const std::string& path : {dir.path(), text, unknown, dir / "missing.doc"}) {
        const QIcon icon = IconCache::icon(FileURL::fromPath(path));
        EXPECT_FALSE(icon.isNull()) << path;
        EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << path;
    }
    EXPECT_EQ(IconCache::icon(FileURL::fromPath(text)).cacheKey(), IconCache::icon(FileURL::fromPath(text)).cacheKey());
}

TEST(IconCache, AnIconIsKeptPerTypeUnderOnePath)
{
    TempDir dir;
    const FileURL item = FileURL::fromPath(dir.write("item.txt", "hello"));
    const qint64 asDocument = IconCache::icon(item, FileIcons::ItemType::document).cacheKey();
    // The same path, now a folder by its record, whatever the disk still holds.
    const qint64 asFolder = IconCache::icon(item, FileIcons::ItemType::folder).cacheKey();
    EXPECT_NE(asDocument, asFolder);
    EXPECT_EQ(asDocument, FileIcons::icon(FileIcons::ItemType::document, QStringLiteral("text/plain")).cacheKey());
    EXPECT_EQ(IconCache::icon(item.asDirectory()).cacheKey(), asFolder);
    EXPECT_EQ(IconCache::icon(item).cacheKey(), asDocument);
    EXPECT_FALSE(IconCache::isReading(item)) << "the name alone gives the type";
}

TEST(IconCache, ADocumentKnownOnlyByItsBytesGetsItsIconFromTheBackground)
{
    IconCache::removeAll();
    TempDir dir;
    const FileURL blob = FileURL::fromPath(dir.write("blob", std::string("\x89PNG\r\n\x1a\n", 8)));
    const qint64 generic = FileIcons::icon(FileIcons::ItemType::document).cacheKey();
    // The same icon when the theme has no picture of its own for PNG images (the style's file
    // icon, decoded once, serves both): the change is then announced all the same.
    const qint64 png = FileIcons::icon(FileIcons::ItemType::document, QStringLiteral("image/png")).cacheKey();

    int changes = 0;
    EXPECT_EQ(IconCache::icon(blob, [&] { ++changes; }).cacheKey(), generic);
    EXPECT_EQ(IconCache::icon(blob, [&] { ++changes; }).cacheKey(), generic) << "one read for both";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IconCache::isReading(blob); }, 10000));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(IconCache::icon(blob).cacheKey(), png);

    // Forgotten while its bytes are read: the answer is dropped and the next request reads again.
    IconCache::removeAll();
    IconCache::icon(blob, [&] { ++changes; });
    IconCache::removeAll();
    Tasks::shared().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(IconCache::icon(blob).cacheKey(), generic);
    EXPECT_TRUE(IconCache::isReading(blob));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IconCache::isReading(blob); }, 10000));
}

} // namespace
} // namespace qs
