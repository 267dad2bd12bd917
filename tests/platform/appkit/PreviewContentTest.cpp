/*
 * Writes small files into a temporary folder, loads a preview of each and checks whether it comes
 * back as an image, as text or as the fallback. Besides ordinary pictures and text there are
 * pipes, damaged files, a folder and a huge sparse file, which must end in a definite result too.
 * PDF pages are drawn through a helper program whose path is a static setting, so the PDF tests
 * share a fixture that sets it first and clears it afterwards. The PNG and PDF data is generated
 * here, which lets the tests know its exact sizes and colours.
 */
#include "platform/appkit/PreviewContent.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The picture and the PDF page tested against this are twice as wide as high, so the width is what
// limits them.
const QSize panelBounds {640, 480};

std::string pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    // The buffer writes into `bytes` without owning it, and has to be open before the image can be
    // saved to it.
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
    // The factors are 640/2000 = 0.32 and 480/1000 = 0.48. The smaller one applies to both sides,
    // so the proportions hold and the height is 320.
    EXPECT_EQ(picture.image.size(), QSize(640, 320));

    temp.write("notes.txt", "first line\nsecond");
    const PreviewContent text = PreviewContent::load(FileURL::fromPath(temp / "notes.txt"), panelBounds);
    ASSERT_EQ(text.kind, PreviewContent::Kind::text);
    EXPECT_EQ(text.text, QStringLiteral("first line\nsecond"));
}

// A name without an extension says nothing of the content: text is shown as text, the kind is
// the list's "Document", and bytes that are no text keep the fallback.
TEST(PreviewContent, AFileWithoutAnExtensionIsPreviewedByItsContent)
{
    test::TempDir temp;
    temp.write("notes", "first line\nsecond");
    const PreviewContent text = PreviewContent::load(FileURL::fromPath(temp / "notes"), panelBounds);
    ASSERT_EQ(text.kind, PreviewContent::Kind::text);
    EXPECT_EQ(text.text, QStringLiteral("first line\nsecond"));
    EXPECT_EQ(text.kindText, QStringLiteral("Document"));

    // The length is given because the string would otherwise end at the leading NUL: four control
    // bytes and six letters make 10.
    temp.write("blob", std::string("\0\1\2\3binary", 10));
    const PreviewContent blob = PreviewContent::load(FileURL::fromPath(temp / "blob"), panelBounds);
    EXPECT_EQ(blob.kind, PreviewContent::Kind::fallback);
    EXPECT_EQ(blob.kindText, QStringLiteral("Document"));
}

TEST(PreviewContent, HostileFilesShowTheFallbackWithoutHangingOrAllocatingWildly)
{
    test::TempDir temp;
    // A FIFO without a writer would block a plain open.
    ASSERT_EQ(::mkfifo((temp / "pipe.txt").c_str(), 0600), 0);
    // A picture whose header claims 40,000 × 40,000 pixels: a decompression bomb.
    std::string bomb = pngBytes(4, 4);
    // A PNG starts with an 8-byte signature, then the 4-byte length and 4-byte type of the header
    // chunk, so the width lies at offset 16 and the height at 20. Both are big-endian, hence
    // htonl. At four bytes a pixel the claimed picture would need 6.4 GB.
    const uint32_t side = htonl(40000);
    bomb.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
    bomb.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
    temp.write("bomb.png", bomb);
    // Sixty bytes cover the signature and header chunk, 8 + 25 = 33, so the size can still be read
    // but the pixel data breaks off.
    temp.write("cut.png", pngBytes(300, 300).substr(0, 60));
    temp.write("broken.pdf", "%PDF-1.7\n1 0 obj <<");
    // A folder with a text file's extension: it must be recognised as a folder in spite of its
    // name.
    temp.mkdir("Folder.txt");

    struct Case {
        const char* name;
        bool isFolder;
    };
    // The last name is not created at all; even then a fallback with a kind to show is expected.
    const Case cases[] = {{"pipe.txt", false}, {"bomb.png", false}, {"cut.png", false}, {"broken.pdf", false},
        {"Folder.txt", true}, {"missing.txt", false}};
    for (const Case& c : cases) {
        const PreviewContent content = PreviewContent::load(FileURL::fromPath(temp / c.name), panelBounds);
        EXPECT_EQ(content.kind, PreviewContent::Kind::fallback) << c.name;
        EXPECT_EQ(content.isFolder, c.isFolder) << c.name;
        EXPECT_FALSE(content.kindText.isEmpty()) << c.name;
    }
    const PreviewContent pdf = PreviewContent::load(FileURL::fromPath(temp / "broken.pdf"), panelBounds);
    // Nine bytes of first line with its newline and ten after it. The size is reported although
    // nothing could be drawn.
    EXPECT_EQ(pdf.size, 19);
}

// A one-page PDF of 200 × 100 points whose left half is filled red, with an exact
// cross-reference table.
std::string onePagePdf()
{
    const std::string content = "1 0 0 rg 0 0 100 100 re f\n";
    // An object's number is its position here plus one, and references such as "2 0 R" rely on
    // that, so reordering the entries means renumbering them.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the start of "1 0 obj" and its
        // successors, as the table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t table = pdf.size();
    // The table counts one entry more than there are objects, five for four, because entry 0 is
    // the head of the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        // A table entry is exactly 20 bytes: ten digits, a blank, five digits, a blank, "n", a
        // blank and the newline. The 21st byte is for the NUL that snprintf adds.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // A reader starts from the end of the document: the number after startxref leads it to the
    // table, and /Root to the catalog.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// The helper built beside the tests.
class PdfPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link names the running test program. One parent is its folder, the next is the
        // folder above, from which the helper lies in src.
        const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/quillery-pdf-preview";
        // A fatal failure here skips the test body, so a helper that was not built is reported as
        // such and not as a wrong preview.
        ASSERT_TRUE(fs::exists(helper));
        PreviewContent::setPdfHelperPath(QString::fromStdString(helper.string()));
    }
    // The path is static and would otherwise carry over into later tests of the same process.
    void TearDown() override { PreviewContent::setPdfHelperPath(QString()); }
};

TEST_F(PdfPreview, TheFirstPageIsDrawnToFitThePanel)
{
    test::TempDir temp;
    temp.write("page.pdf", onePagePdf());
    const PreviewContent content = PreviewContent::load(FileURL::fromPath(temp / "page.pdf"), panelBounds);
    ASSERT_EQ(content.kind, PreviewContent::Kind::image);
    EXPECT_EQ(content.image.size(), QSize(640, 320));
    // The page is enlarged 3.2 times, so its red half ends at x = 320. One point is taken well
    // inside each half, away from the blended edge, and the part the page leaves unpainted must be
    // white.
    EXPECT_EQ(QColor(content.image.pixel(100, 160)), QColor(Qt::red));
    EXPECT_EQ(QColor(content.image.pixel(500, 160)), QColor(Qt::white));
    EXPECT_EQ(content.mimeType, QStringLiteral("application/pdf"));
}

TEST_F(PdfPreview, ADamagedDocumentOrAFailingHelperShowsTheFallback)
{
    test::TempDir temp;
    const std::string pdf = onePagePdf();
    // Cut before the third object, the document has lost its page, its cross-reference table and
    // its trailer.
    temp.write("cut.pdf", pdf.substr(0, pdf.find("3 0 obj")));
    temp.write("empty.pdf", "");
    temp.write("page.pdf", pdf);
    for (const char* name : {"cut.pdf", "empty.pdf"}) {
        const PreviewContent content = PreviewContent::load(FileURL::fromPath(temp / name), panelBounds);
        EXPECT_EQ(content.kind, PreviewContent::Kind::fallback) << name;
        EXPECT_FALSE(content.kindText.isEmpty()) << name;
    }

    // A helper that crashes, and one that is not there.
    const std::string crashing = temp.write("crashing-helper", "#!/bin/sh\nkill -SEGV $$\n");
    ASSERT_EQ(::chmod(crashing.c_str(), 0755), 0);
    for (const std::string& helper : {crashing, temp / "no-helper"}) {
        PreviewContent::setPdfHelperPath(QString::fromStdString(helper));
        const PreviewContent content = PreviewContent::load(FileURL::fromPath(temp / "page.pdf"), panelBounds);
        EXPECT_EQ(content.kind, PreviewContent::Kind::fallback) << helper;
        // The document is intact here, so the fallback is due to the helper alone, and the file's
        // size is still known.
        EXPECT_EQ(content.size, qint64(pdf.size())) << helper;
    }
}

TEST(PreviewContent, AHugeTextFileIsReadOnlyAsFarAsTheLimit)
{
    test::TempDir temp;
    const std::string path = temp / "huge.txt";
    {
        // The inner block closes the stream, so the text has reached the file before it is
        // extended and loaded.
        std::ofstream out(path);
        out << std::string(1000, 'x');
    }
    // Two GiB, sparse: the rest reads as NUL bytes.
    ASSERT_EQ(::truncate(path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
    const PreviewContent content = PreviewContent::load(FileURL::fromPath(path), panelBounds);
    ASSERT_EQ(content.kind, PreviewContent::Kind::text);
    // Filling the text up to the limit takes no more than the start of the file, while the size
    // below is that of the whole. It is 2,147,483,648, one more than a 32-bit int holds, hence the
    // LL.
    EXPECT_EQ(content.text.size(), PreviewContent::textLimit);
    EXPECT_EQ(content.size, 2LL * 1024 * 1024 * 1024);
}

} // namespace
} // namespace qs
