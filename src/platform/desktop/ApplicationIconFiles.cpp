/*
 * Turns an icon name into an image by trying candidate paths one by one and decoding the first
 * readable file. Search::current takes a snapshot of the theme settings, and find and load work
 * from that snapshot alone, so they need not ask QIcon from another thread. load gets its path
 * from find, which calls inTheme for each theme and base folder. Nothing is remembered between
 * calls, so every lookup of a name goes to the disk again.
 */
#include "platform/desktop/ApplicationIconFiles.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>

#include <array>

namespace qs::ApplicationIconFiles {

namespace {

// The fixed-size folders of a theme, small to large; "scalable" comes after them.
constexpr std::array<int, 10> kThemeSizes = {16, 22, 24, 32, 36, 48, 64, 96, 128, 256};
const QString kFallbackTheme = QStringLiteral("hicolor");
const QString kPixmapsFolder = QStringLiteral("/usr/share/pixmaps");

bool isFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// Tries the wanted size and upwards, then the vector files, then the smaller sizes from the
// largest down, since shrinking loses less than enlarging. For size 40 that is 48, 64, 96, 128,
// 256, scalable, then 36, 32, 24, 22, 16.
std::optional<QString> inTheme(const QString& base, const QString& theme, const QString& icon, int size)
{
    const QString folder = base + QLatin1Char('/') + theme + QLatin1Char('/');
    for (int side : kThemeSizes) {
        if (side < size)
            continue;
        const QString path = folder + QStringLiteral("%1x%1/apps/").arg(side) + icon + QStringLiteral(".png");
        if (isFile(path))
            return path;
    }
    for (const char* extension : {".svg", ".svgz"}) {
        const QString path = folder + QStringLiteral("scalable/apps/") + icon + QLatin1String(extension);
        if (isFile(path))
            return path;
    }
    for (auto side = kThemeSizes.rbegin(); side != kThemeSizes.rend(); ++side) {
        if (*side >= size)
            continue; // asked above
        const QString path = folder + QStringLiteral("%1x%1/apps/").arg(*side) + icon + QStringLiteral(".png");
        if (isFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

Search Search::current(int size)
{
    return {QIcon::themeSearchPaths(), QIcon::themeName(), size};
}

std::optional<QString> find(const QString& icon, const Search& search)
{
    if (icon.isEmpty())
        return std::nullopt;
    if (icon.startsWith(QLatin1Char('/')))
        return isFile(icon) ? std::optional<QString>(icon) : std::nullopt;
    if (icon.contains(QLatin1Char('/')))
        return std::nullopt; // a relative path names nothing a desktop would look up
    QStringList themes;
    if (!search.themeName.isEmpty())
        themes << search.themeName;
    if (search.themeName != kFallbackTheme)
        themes << kFallbackTheme;
    // The theme is the outer loop, so even a too small icon of the theme in use wins over an exact
    // size in hicolor.
    for (const QString& theme : themes)
        for (const QString& base : search.bases)
            if (auto found = inTheme(base, theme, icon, search.size))
                return found;
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        const QString path = kPixmapsFolder + QLatin1Char('/') + icon + QLatin1String(extension);
        if (isFile(path))
            return path;
    }
    return std::nullopt;
}

QImage load(const QString& icon, const Search& search)
{
    const std::optional<QString> path = find(icon, search);
    if (!path)
        return {};
    QImageReader reader(*path);
    const QSize natural = reader.size();
    // Bitmaps are only shrunk: with size 64, a 512x256 image is decoded at 64x32 and a 32x32 one
    // stays as it is.
    if (natural.isValid() && (natural.width() > search.size || natural.height() > search.size))
        reader.setScaledSize(natural.scaled(search.size, search.size, Qt::KeepAspectRatio));
    else if (!natural.isValid())
        reader.setScaledSize(QSize(search.size, search.size));
    return reader.read();
}

} // namespace qs::ApplicationIconFiles
