#pragma once

#include "platform/foundation/FileURL.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace qs {

// What the preview panel shows of one file, read in the background. Only regular files are
// read, opened without blocking and never executed or handed to another program: an image
// decoded by QImageReader to the panel's size (within an allocation limit), the first page of
// a PDF as an image (drawn by our own helper process, which gets the document's bytes and runs
// under memory and time limits), the start of a text file as plain text, and for anything else
// (or anything that fails) a large icon with the name, the kind and the size.
struct PreviewContent {
    enum class Kind { image, text, fallback };

    // Text previews read at most this much of the file: enough to fill the panel many times.
    static constexpr qint64 textLimit = 256 * 1024;
    // A picture may take at most this much memory while it is decoded (MiB); a decompression
    // bomb is refused rather than allocated.
    static constexpr int imageAllocationLimitMiB = 256;

    // A PDF larger than this is not handed to the helper: a preview is not worth reading
    // more of the disk than this.
    static constexpr qint64 pdfSizeLimit = 64 * 1024 * 1024;
    // The helper's limits: its address space, the processor time it may use, and how long it
    // may take before it is stopped. A damaged document that makes the renderer loop or
    // allocate without end meets one of them.
    static constexpr quint64 pdfHelperMemoryLimit = 1024ull * 1024 * 1024;
    static constexpr int pdfHelperCpuSeconds = 10;
    static constexpr int pdfHelperTimeLimitMs = 10000;

    Kind kind = Kind::fallback;
    FileURL url;
    QImage image;
    QString text;
    // The fallback's facts: the MIME type (for the icon and the kind) and the size in bytes,
    // when the file could be read at all.
    QString mimeType;
    QString kindText;
    std::int64_t size = -1;
    bool isFolder = false;

    // Reads the preview of the file, the picture scaled to fit `bounds`. Any thread; reads
    // the disk.
    static PreviewContent load(const FileURL& url, const QSize& bounds);

    // The PDF helper program: quillery-pdf-preview beside the running program unless set.
    // Set it before any load runs (tests use the one of their build).
    static void setPdfHelperPath(const QString& path);
    static QString pdfHelperPath();
};

} // namespace qs
