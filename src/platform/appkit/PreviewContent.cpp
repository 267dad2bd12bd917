#include "platform/appkit/PreviewContent.h"

#include "platform/files/FileSystem.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <fcntl.h>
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

QString readPreviewText(int fd)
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
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

} // namespace

PreviewContent PreviewContent::load(const FileURL& url, const QSize& bounds)
{
    PreviewContent content;
    content.url = url;
    // O_NONBLOCK: a FIFO or a device opens without waiting for a writer, and is then refused.
    PreviewFileDescriptor file {FileSystem::current().openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat status {};
    if (file.fd < 0 || FileSystem::current().fstat(file.fd, &status) != 0) {
        content.kindText = QStringLiteral("Document");
        return content;
    }
    content.isFolder = S_ISDIR(status.st_mode);
    if (!S_ISREG(status.st_mode)) {
        content.kindText = content.isFolder ? QStringLiteral("Folder") : QStringLiteral("Document");
        return content;
    }
    content.size = status.st_size;
    // Regular files are read blocking from here on.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);

    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(url.displayString(), QMimeDatabase::MatchExtension);
    content.mimeType = type.name();
    content.kindText = type.comment().isEmpty() ? QStringLiteral("Document") : type.comment();

    if (type.name().startsWith(QLatin1String("image/"))) {
        QImage image = readPreviewImage(file.fd, bounds);
        if (!image.isNull()) {
            content.kind = Kind::image;
            content.image = std::move(image);
        }
        return content;
    }
    if (looksLikeText(type)) {
        content.kind = Kind::text;
        content.text = readPreviewText(file.fd);
    }
    return content;
}

} // namespace qs
