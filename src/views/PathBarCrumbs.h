#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>
#include <QToolButton>

#include <optional>
#include <vector>

namespace qs {

// What the crumbs of the path bar show for a folder: the chain of enclosing folders and the
// name of each.
namespace PathBarCrumbs {

// The name the root folder's crumb falls back to when its volume has no label.
inline const QString rootFallbackName = QStringLiteral("Computer");

// The folders from the outermost to `directory`: from "/" on ordinary volumes; from the
// iCloud Drive root for folders inside it, with an app's iCloud Documents folder read as lying
// inside the iCloud Drive root. No disk access.
std::vector<FileURL> folderChain(const FileURL& directory);

// The crumb's name: the root volume's label for "/" (the fallback without one), the app's
// name for an app's iCloud Documents folder, else the folder's own name. No disk access.
QString crumbName(const FileURL& folder, const std::optional<QString>& rootVolumeLabel);

// The label of the volume mounted at "/", as the volume listing reads it; nothing without one.
// Reads the mount table and the device tree: never on the main thread.
std::optional<QString> readRootVolumeLabel();

} // namespace PathBarCrumbs

// One crumb: a borderless button holding its folder as a URL (bytes), so that a folder whose
// name is not valid UTF-8 stays reachable.
class PathCrumbButton : public QToolButton {
    Q_OBJECT
public:
    PathCrumbButton(FileURL folder, QWidget* parent = nullptr) : QToolButton(parent), folder(std::move(folder)) { }
    const FileURL folder;
};

} // namespace qs
