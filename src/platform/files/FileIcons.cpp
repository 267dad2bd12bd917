#include "platform/files/FileIcons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::FileIcons {

namespace {

// Enough of a file's start for the MIME database's content rules (its magic numbers).
constexpr size_t sniffedBytes = 512;

QIcon styleIcon(QStyle::StandardPixmap which)
{
    if (QStyle* style = QApplication::style())
        return style->standardIcon(which);
    return {};
}

QIcon resolveIcon(const QStringList& themeNames, QStyle::StandardPixmap fallback)
{
    for (const QString& name : themeNames)
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    QIcon icon = styleIcon(fallback);
    if (icon.isNull()) // no widget style at all: a blank icon is still an icon
        icon.addPixmap(QPixmap(16, 16));
    return icon;
}

// The icon for the first theme name the theme has, else the style's. Answers are kept by the
// names asked for: the style decodes its image files anew each time it is asked, which would
// cost every new row of a list a few milliseconds.
QIcon themedOrFallback(const QStringList& themeNames, QStyle::StandardPixmap fallback)
{
    static QHash<QString, QIcon> resolved;
    const QString key = themeNames.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::number(int(fallback));
    if (const auto found = resolved.constFind(key); found != resolved.constEnd())
        return *found;
    const QIcon icon = resolveIcon(themeNames, fallback);
    resolved.insert(key, icon);
    return icon;
}

QByteArray leadingBytes(const std::string& path)
{
    QByteArray data;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return data;
    std::array<char, sniffedBytes> buffer {};
    const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
    ::close(descriptor);
    if (count > 0)
        data = QByteArray(buffer.data(), qsizetype(count));
    return data;
}

QMimeType mimeTypeOf(const std::string& path)
{
    static const QMimeDatabase database;
    const std::string::size_type slash = path.rfind('/');
    const QString name = QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
    const QList<QMimeType> byName = database.mimeTypesForFileName(name);
    if (byName.size() == 1)
        return byName.constFirst();
    return database.mimeTypeForFileNameAndData(name, leadingBytes(path));
}

} // namespace

QIcon icon(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return themedOrFallback({QStringLiteral("text-x-generic"), QStringLiteral("application-x-generic")},
            QStyle::SP_FileIcon);
    if (S_ISDIR(status.st_mode))
        return themedOrFallback({QStringLiteral("folder"), QStringLiteral("inode-directory")}, QStyle::SP_DirIcon);
    if (!S_ISREG(status.st_mode))
        return themedOrFallback({QStringLiteral("application-x-generic")}, QStyle::SP_FileIcon);
    const QMimeType type = mimeTypeOf(path);
    return themedOrFallback({type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic"),
                                QStringLiteral("application-x-generic")},
        QStyle::SP_FileIcon);
}

QIcon iconForName(const std::string& fileName, bool isDirectory)
{
    if (isDirectory)
        return themedOrFallback({QStringLiteral("folder"), QStringLiteral("inode-directory")}, QStyle::SP_DirIcon);
    // By the name's glob patterns alone; a name that fits several types takes the first.
    static const QMimeDatabase database;
    const QList<QMimeType> byName = database.mimeTypesForFileName(QFile::decodeName(QByteArray::fromStdString(fileName)));
    if (byName.isEmpty())
        return themedOrFallback({QStringLiteral("text-x-generic"), QStringLiteral("application-x-generic")},
            QStyle::SP_FileIcon);
    const QMimeType& type = byName.constFirst();
    return themedOrFallback({type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic"),
                                QStringLiteral("application-x-generic")},
        QStyle::SP_FileIcon);
}

} // namespace qs::FileIcons
