/*
 * Works out the folders and names a path bar shows, and draws each as a button that shortens its
 * name to fit. folderChain climbs from the directory outwards and reverses the result. In the
 * button, name stays whole while m_shown follows the width: resizeEvent picks the text, and
 * sizeHint corrects for it.
 */
#include "views/PathBarCrumbs.h"

#include "model/ICloudDrive.h"
#include "platform/appkit/PlainText.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>

namespace qs::PathBarCrumbs {

namespace {

bool crumbSamePath(const FileURL& a, const FileURL& b)
{
    return a.path() == b.path();
}

// Whether the folder is an app's iCloud Documents folder: named Documents, two levels below
// the containers folder.
bool isAppDocumentsStop(const FileURL& folder)
{
    return folder.lastPathComponent() == "Documents"
        && crumbSamePath(folder.deletingLastPathComponent().deletingLastPathComponent(), ICloudDrive::containersURL());
}

} // namespace

std::vector<FileURL> folderChain(const FileURL& directory)
{
    std::vector<FileURL> chain {directory};
    const FileURL iCloudRoot = ICloudDrive::documentsURL();
    FileURL current = directory;
    // The component count ends the climb at the root, which has nothing above it to strip.
    while (!crumbSamePath(current, iCloudRoot) && !isAppDocumentsStop(current) && current.pathComponents().size() >= 2) {
        current = current.deletingLastPathComponent().asDirectory();
        chain.push_back(current);
    }
    // An app's Documents folder ended the climb before its real parents were added, so the iCloud
    // Drive root is appended as its parent; the reversal then puts it first.
    if (ICloudDrive::isAppContainerDocuments(current))
        chain.push_back(iCloudRoot);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

QString crumbName(const FileURL& folder, const QString& rootVolumeName)
{
    if (folder.isRoot())
        return PlainText::displayName(rootVolumeName);
    return PlainText::displayName(ICloudDrive::displayName(folder).value_or(folder.lastPathComponentDisplay()));
}

} // namespace qs::PathBarCrumbs

namespace qs {

PathCrumbButton::PathCrumbButton(FileURL folder, QString name, QWidget* parent)
    : QToolButton(parent)
    , folder(std::move(folder))
    , name(std::move(name))
{
    // The parameter was moved from above, so the member must be read here.
    showName(this->name);
}

void PathCrumbButton::showName(const QString& shown)
{
    // Kept without the doubled "&", because sizeHint measures it and resizeEvent compares it with
    // the plain name.
    m_shown = shown;
    // A button reads "&" as the mark of a shortcut letter; a name shows as it is.
    setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

QSize PathCrumbButton::sizeHint() const
{
    const QSize shown = QToolButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    // Swaps the shown text's width for the whole name's: a hint of 70 with 40 shown and a name of
    // 90 gives 120. Without this a shortened crumb would ask for less and never grow back.
    return {shown.width() + metrics.horizontalAdvance(name) - metrics.horizontalAdvance(m_shown), shown.height()};
}

void PathCrumbButton::menuClosed()
{
    setAttribute(Qt::WA_UnderMouse, rect().contains(mapFromGlobal(QCursor::pos())));
    setDown(false);
    update();
}

void PathCrumbButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
}

void PathCrumbButton::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    const int missing = sizeHint().width() - width();
    const QFontMetrics metrics = fontMetrics();
    // Continuing those numbers, a width of 100 misses 20, so the name is elided to 70.
    const QString shown = missing <= 0
        ? name
        : metrics.elidedText(name, Qt::ElideMiddle, std::max(0, metrics.horizontalAdvance(name) - missing));
    if (shown != m_shown)
        showName(shown);
}

} // namespace qs
