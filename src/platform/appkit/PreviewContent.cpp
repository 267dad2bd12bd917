#include "platform/appkit/PreviewContent.h"

#include "platform/files/ContentTypes.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

namespace {

// Closes the descriptor when the read is done.
struct PreviewFileDescriptor {
    int fd = -1;
    ~PreviewFileDescriptor()
    {
        if (fd >= 0)
            FileSystem::current().close(fd);
    }
};

bool looksLikeText(const QMimeType& type)
{
    return type.inherits(QStringLiteral("text/plain"));
}

QImage readPreviewImage(int fd, const QSize& bounds)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    QImageReader reader(&file);
    reader.setAllocationLimit(PreviewContent::imageAllocationLimitMiB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && bounds.isValid() && (size.width() > bounds.width() || size.height() > bounds.height()))
        // Formats that decode at a smaller scale (JPEG) do it here; the others scale after.
        reader.setScaledSize(size.scaled(bounds, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && bounds.isValid() && (image.width() > bounds.width() || image.height() > bounds.height()))
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The file's first bytes, as many as a text preview shows.
QByteArray readPreviewHead(int fd)
{
    QByteArray bytes(int(PreviewContent::textLimit), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = FileSystem::current().read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.truncate(int(filled));
    return bytes;
}

QString decodedText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QString& configuredPdfHelper()
{
    static QString path;
    return path;
}

// The document's bytes, read from the start; empty when it cannot be read whole.
QByteArray readPdfBytes(int fd, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t got = FileSystem::current().read(fd, bytes.data() + filled, size_t(size - filled));
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// The first page of a PDF drawn by the helper process to fit the bounds; a null image when the
// helper cannot be started, fails, crashes or runs out of time.
QImage readPdfPage(int fd, qint64 size, const QSize& bounds)
{
    if (size <= 0 || size > PreviewContent::pdfSizeLimit || !bounds.isValid())
        return {};
    const QByteArray document = readPdfBytes(fd, size);
    if (document.isEmpty())
        return {};
    QProcess helper;
    helper.setProgram(PreviewContent::pdfHelperPath());
    helper.setArguments({QString::number(bounds.width()), QString::number(bounds.height())});
    helper.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: only async-signal-safe calls.
    helper.setChildProcessModifier([] {
        const rlimit memory {PreviewContent::pdfHelperMemoryLimit, PreviewContent::pdfHelperMemoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit cpu {PreviewContent::pdfHelperCpuSeconds, PreviewContent::pdfHelperCpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    helper.start(QIODevice::ReadWrite);
    if (!helper.waitForStarted(PreviewContent::pdfHelperTimeLimitMs))
        return {};
    helper.write(document);
    helper.closeWriteChannel();
    if (!helper.waitForFinished(PreviewContent::pdfHelperTimeLimitMs)) {
        helper.kill();
        helper.waitForFinished(-1);
        return {};
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return {};
    QByteArray picture = helper.readAllStandardOutput();
    QBuffer buffer(&picture);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(PreviewContent::imageAllocationLimitMiB);
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > bounds.width() || image.height() > bounds.height()))
        return {};
    return image;
}

} // namespace

void PreviewContent::setPdfHelperPath(const QString& path)
{
    configuredPdfHelper() = path;
}

QString PreviewContent::pdfHelperPath()
{
    if (!configuredPdfHelper().isEmpty())
        return configuredPdfHelper();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillery-pdf-preview");
}

PreviewContent PreviewContent::load(const FileURL& url, const QSize& bounds)
{
    PreviewContent content;
    content.url = url;
    // O_NONBLOCK: a FIFO or a device opens without waiting for a writer, and is then refused.
    PreviewFileDescriptor file {LongPath::at(url.path(), [](int dirFd, const char* relative) {
        return FileSystem::current().openAt(dirFd, relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    })};
    struct stat status {};
    if (file.fd < 0 || FileSystem::current().fstat(file.fd, &status) != 0) {
        content.kindText = QStringLiteral("Document");
        return content;
    }
    content.isFolder = S_ISDIR(status.st_mode);
    if (!S_ISREG(status.st_mode)) {
        content.kindText = content.isFolder ? QStringLiteral("Folder")
                                            : ContentTypes::specialFileKind(status.st_mode).value_or(QStringLiteral("Document"));
        return content;
    }
    content.size = status.st_size;
    // Regular files are read blocking from here on.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);

    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(url.displayString(), QMimeDatabase::MatchExtension);
    content.mimeType = type.name();
    // The kind is the name's, as in the list: a name the database has no type for is a
    // "Document" (its fallback type's description is "unknown").
    content.kindText = type.isDefault() || type.comment().isEmpty() ? QStringLiteral("Document") : type.comment();

    if (type.name().startsWith(QLatin1String("image/"))) {
        QImage image = readPreviewImage(file.fd, bounds);
        if (!image.isNull()) {
            content.kind = Kind::image;
            content.image = std::move(image);
        }
        return content;
    }
    if (type.name() == QLatin1String("application/pdf")) {
        QImage page = readPdfPage(file.fd, status.st_size, bounds);
        if (!page.isNull()) {
            content.kind = Kind::image;
            content.image = std::move(page);
        }
        return content;
    }
    if (looksLikeText(type)) {
        content.kind = Kind::text;
        content.text = decodedText(readPreviewHead(file.fd));
        return content;
    }
    // A name that tells nothing (a README, notes without an extension) leaves the content to
    // the database, which judges the first bytes as the desktop does.
    if (type.isDefault()) {
        QByteArray head = readPreviewHead(file.fd);
        if (looksLikeText(database.mimeTypeForData(head))) {
            content.kind = Kind::text;
            content.text = decodedText(head);
        }
    }
    return content;
}

} // namespace qs
