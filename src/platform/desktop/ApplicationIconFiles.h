#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace qs {

// The image of an application's icon (a desktop entry's Icon= value), found and decoded away
// from the main thread: a theme lookup stats folders and a decode reads an image file, either
// of which may stall on a slow disk. The answer becomes a QIcon on the main thread.
namespace ApplicationIconFiles {

// Where to look: the theme folders' bases and the theme in use, read on the main thread (they
// are in memory there), and the size wanted in pixels.
struct Search {
    QStringList bases;  // folders holding themes, as QIcon::themeSearchPaths() gives them
    QString themeName;  // the theme in use; "hicolor" is searched after it
    int size = 16;

    static Search current(int size);
};

// The file an icon name stands for: an absolute path as it stands, else the first of the
// theme's, then hicolor's, application icons of the sizes nearest above the one wanted, then
// the legacy pixmaps folder. Nothing when none exists.
std::optional<QString> find(const QString& icon, const Search& search);

// The icon's image scaled to the wanted size; a null image when it cannot be found or read.
QImage load(const QString& icon, const Search& search);

} // namespace ApplicationIconFiles

} // namespace qs
