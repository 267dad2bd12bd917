#include "platform/appkit/PreviewContent.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

const QSize panelBounds {640, 480};

std::string pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(PreviewContent, PicturesAreScaledToThePanelAndTextIsReadFromTheStart)
{
    test::TempDir temp;
    temp.write("big.png", pngBytes(2000, 1000));
    const PreviewContent picture = PreviewContent::load(FileURL::fromPath(temp / "big.png"), panelBounds);
    ASSERT_EQ(picture.kind, PreviewContent::Kind::image);
    EXPECT_EQ(picture.image.size(), QSize(640, 320));

    temp.write("notes.txt", "first line\nsecond");
    const PreviewContent text = PreviewContent::load(FileURL::fromPath(temp / "notes.txt"), panelBounds);
    ASSERT_EQ(text.kind, PreviewContent::Kind::text);
    EXPECT_EQ(text.text, QStringLiteral("first line\nsecond"));
}

TEST(PreviewContent, HostileFilesShowTheFallbackWithoutHangingOrAllocatingWildly)
{
    test::TempDir temp;
    // A FIFO without a writer would block a plain open.
    ASSERT_EQ(::mkfifo((temp / "pipe.txt").c_str(), 0600), 0);
    // A picture whose header claims 40,000 × 40,000 pixels: a decompression bomb.
    std::string bomb = pngBytes(4, 4);
    const uint32_t side = htonl(40000);
    bomb.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
    bomb.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
    temp.write("bomb.png", bomb);
    temp.write("cut.png", pngBytes(300, 300).substr(0, 60));
    temp.write("broken.pdf", "%PDF-1.7\n1 0 obj <<");
    temp.mkdir("Folder.txt");

    struct Case {
        const char* name;
        bool isFolder;
    };
    const Case cases[] = {{"pipe.txt", false}, {"bomb.png", false}, {"cut.png", false}, {"broken.pdf", false},
        {"Folder.txt", true}, {"missing.txt", false}};
    for (const Case& c : cases) {
        const PreviewContent content = PreviewContent::load(FileURL::fromPath(temp / c.name), panelBounds);
        EXPECT_EQ(content.kind, PreviewContent::Kind::fallback) << c.name;
        EXPECT_EQ(content.isFolder, c.isFolder) << c.name;
        EXPECT_FALSE(content.kindText.isEmpty()) << c.name;
    }
    const PreviewContent pdf = PreviewContent::load(FileURL::fromPath(temp / "broken.pdf"), panelBounds);
    EXPECT_EQ(pdf.size, 19);
}

TEST(PreviewContent, AHugeTextFileIsReadOnlyAsFarAsTheLimit)
{
    test::TempDir temp;
    const std::string path = temp / "huge.txt";
    {
        std::ofstream out(path);
        out << std::string(1000, 'x');
    }
    // Two GiB, sparse: the rest reads as NUL bytes.
    ASSERT_EQ(::truncate(path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
    const PreviewContent content = PreviewContent::load(FileURL::fromPath(path), panelBounds);
    ASSERT_EQ(content.kind, PreviewContent::Kind::text);
    EXPECT_EQ(content.text.size(), PreviewContent::textLimit);
    EXPECT_EQ(content.size, 2LL * 1024 * 1024 * 1024);
}

} // namespace
} // namespace qs
