#include "platform/files/FileIcons.h"

#include "platform/foundation/GuiThreadDiskGuard.h"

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

// The style's icon of that kind, decoded once: the style reads and decodes its image files anew
// each time it is asked, and every type the theme has no picture for falls back to the same one.
QIcon styleIcon(QStyle::StandardPixmap which)
{
    static QHash<int, QIcon> decoded;
    if (const auto found = decoded.constFind(int(which)); found != decoded.constEnd())
        return *found;
    QStyle* style = QApplication::style();
    if (!style)
        return {};
    const QIcon icon = style->standardIcon(which);
    decoded.insert(int(which), icon);
    return icon;
}

QIcon resolveIcon(const QStringList& themeNames, QStyle::StandardPixmap fallback)
{
    // The theme's index and folders are read on the first look-up of each name.
    GuiThreadDiskGuard::check("icon theme lookup");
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

// The first bytes of a regular file; nothing for anything else, which is never opened (opening
// a device can have effects of its own).
QByteArray leadingBytes(const std::string& path)
{
    GuiThreadDiskGuard::check("read of a file's first bytes");
    QByteArray data;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return data;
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

QString nameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
}

} // namespace

std::optional<QString> typeByName(const std::string& path)
{
    const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(nameOf(path));
    if (byName.size() != 1)
        return std::nullopt;
    return byName.constFirst().name();
}

QString typeByContent(const std::string& path)
{
    return QMimeDatabase().mimeTypeForFileNameAndData(nameOf(path), leadingBytes(path)).name();
}

QIcon icon(ItemType type, const QString& mimeType)
{
    if (type == ItemType::folder)
        return themedOrFallback({QStringLiteral("folder"), QStringLiteral("inode-directory")}, QStyle::SP_DirIcon);
    QStringList names;
    if (const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeType); mime.isValid())
        names << mime.iconName() << mime.genericIconName();
    names << QStringLiteral("text-x-generic") << QStringLiteral("application-x-generic");
    return themedOrFallback(names, QStyle::SP_FileIcon);
}

} // namespace qs::FileIcons
