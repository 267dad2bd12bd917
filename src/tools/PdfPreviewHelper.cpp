// Draws the first page of a PDF for the preview panel, in a process of its own: a damaged or
// hostile document can crash this process or run into its memory and time limits, never the
// application. The helper touches no file: the document comes on standard input, the picture
// leaves on standard output.
//
// Usage: quillery-pdf-preview WIDTH HEIGHT
//   reads the whole PDF from standard input, and writes the first page as a PNG that fits
//   WIDTH × HEIGHT pixels (aspect kept) to standard output.
// Exit status: 0 when the picture was written; 1 for bad arguments, or a document that cannot
// be read or drawn (damaged, locked, no pages).
#include <poppler-qt6.h>

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The largest picture the helper draws, on each side: beyond any panel.
constexpr int largestSide = 4096;
// Resolutions outside this range are clamped: a page of a few points would otherwise ask for
// an enormous resolution, a page of many metres for almost none.
constexpr double lowestResolution = 1.0;
constexpr double highestResolution = 1200.0;

int sideArgument(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > largestSide)
        return 0;
    return int(value);
}

QImage firstPage(const QByteArray& document, int width, int height)
{
    const std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(document);
    if (!pdf || pdf->isLocked() || pdf->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = pdf->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    // A point is 1/72 inch: the resolution that makes the page fit the box.
    const double scale = std::min(width / points.width(), height / points.height());
    const double resolution = std::clamp(72.0 * scale, lowestResolution, highestResolution);
    pdf->setRenderHint(Poppler::Document::Antialiasing);
    pdf->setRenderHint(Poppler::Document::TextAntialiasing);
    QImage image = page->renderToImage(resolution, resolution);
    if (!image.isNull() && (image.width() > width || image.height() > height))
        image = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    const int width = sideArgument(argv[1]);
    const int height = sideArgument(argv[2]);
    if (width == 0 || height == 0)
        return 1;

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QByteArray document = input.readAll();
    const QImage image = firstPage(document, width, height);
    if (image.isNull())
        return 1;

    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly) || !image.save(&output, "PNG"))
        return 1;
    output.close();
    return 0;
}
