#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>
#include <QToolButton>

#include <vector>

namespace qs {

// What the crumbs of the path bar show for a folder: the chain of enclosing folders and the
// name of each.
namespace PathBarCrumbs {

// The folders from the outermost to `directory`: from "/" on ordinary volumes; from the
// iCloud Drive root for folders inside it, with an app's iCloud Documents folder read as lying
// inside the iCloud Drive root. No disk access.
std::vector<FileURL> folderChain(const FileURL& directory);

// The crumb's name: the root volume's name for "/", the app's name for an app's iCloud
// Documents folder, else the folder's own name as drawn on one line. No disk access.
QString crumbName(const FileURL& folder, const QString& rootVolumeName);

} // namespace PathBarCrumbs

// One crumb: a borderless button holding its folder as a URL (bytes), so that a folder whose
// name is not valid UTF-8 stays reachable. Its name is shortened in the middle when the bar
// gives it less than its width. A right or middle press is the crumb's own (the right one opens
// its menu): it never reaches the bar behind, which would switch to typing a path.
class PathCrumbButton : public QToolButton {
    Q_OBJECT
public:
    PathCrumbButton(FileURL folder, QString name, QWidget* parent = nullptr);
    const FileURL folder;
    const QString name;

    // The size with the whole name, whatever is shown now.
    QSize sizeHint() const override;
    // The crumb's menu closed: the menu held the pointer while it was open, so the crumb never
    // heard it leave, and it is drawn raised only if the pointer is still over it.
    void menuClosed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showName(const QString& shown);
    QString m_shown;
};

} // namespace qs
