// Feeds arbitrary bytes through the thumbnail reader, as a picture downloaded from anywhere
// would reach it: whatever the bytes claim, the reader returns nothing or an image inside
// the box, within its allocation limit.

#include "platform/quicklook/ThumbnailGenerator.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Image plugins (JPEG among them) are found through the application's library paths.
    static int argc = 1;
    static char name[] = "fuzz_ThumbnailReader";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr double box = 128;
    const std::optional<QImage> image = qs::ImageThumbnailGenerator::readThumbnail(bytes, box);
    if (image && (image->width() > box || image->height() > box)) {
        std::fprintf(stderr, "a thumbnail came out larger than its box\n");
        std::abort();
    }
    return 0;
}
