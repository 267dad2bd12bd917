/*
 * Turns left-button events, seen through an application-wide event filter, into file drags out of
 * the browser. The filter hands events of top-level windows to handle, which remembers where a
 * press on a row began and measures later moves against it. Past the threshold it asks for the
 * selected URLs, packs them with an icon and calls startDrag, whose default runs a real QDrag.
 */
#include "views/ColumnDragSource.h"

#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/files/FileIcons.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace qs {

namespace {

// setMimeData gives the data to the drag, and exec returns only when the drag has ended. Copy is
// the default action when the target states no preference.
void execColumnDrag(ColumnBrowser& browser, QMimeData* data, const QPixmap& image, const QPoint& hotSpot)
{
    auto* drag = new QDrag(&browser);
    drag->setMimeData(data);
    drag->setPixmap(image);
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

} // namespace

// Without an application object no filter is installed, but handle can still be called directly.
ColumnDragSource::ColumnDragSource(ColumnBrowser* browser, std::function<std::vector<FileURL>()> selectedURLs)
    : startDrag(&execColumnDrag), m_browser(browser), m_selectedURLs(std::move(selectedURLs))
{
    if (qApp) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

ColumnDragSource::~ColumnDragSource()
{
    stop();
}

void ColumnDragSource::stop()
{
    // The application object may be gone before this one is destroyed, hence the second test.
    // Clearing the flag makes a repeated stop harmless.
    if (m_monitoring && qApp)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}

bool ColumnDragSource::eventFilter(QObject* watched, QEvent* event)
{
    // Every input event reaches its top-level window once; the widgets see it after.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)
        if (const auto* window = qobject_cast<const QWindow*>(watched); window && window->isTopLevel())
            handle(window, static_cast<const QMouseEvent&>(*event));
    return false;
}

void ColumnDragSource::handle(const QWindow* window, const QMouseEvent& event)
{
    // The pointer turns null when the browser is destroyed, which may happen while the filter is
    // still installed.
    ColumnBrowser* browser = m_browser.data();
    if (!browser)
        return;
    const QWidget* top = browser->window();
    const QWindow* browserWindow = top ? top->windowHandle() : nullptr;
    if (window != browserWindow || !window)
        return;
    const QPointF location = event.position();

    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        // Another button leaves a pending left press as it was.
        if (event.button() != Qt::LeftButton)
            return;
        m_started = false;
        // Only a press on a row drags: the scroll bars and the empty space below the rows
        // keep their own use.
        const QPoint inBrowser = browser->mapFrom(top, location.toPoint());
        if (!browser->isVisible() || !browser->rect().contains(inBrowser) || !browser->rowAt(inBrowser))
            m_pressLocation.reset();
        else
            m_pressLocation = location;
        return;
    }
    case QEvent::MouseButtonRelease:
        if (event.button() == Qt::LeftButton)
            m_pressLocation.reset();
        return;
    case QEvent::MouseMove: {
        if (!event.buttons().testFlag(Qt::LeftButton) || m_started || !m_pressLocation)
            return;
        const QPointF offset = location - *m_pressLocation;
        // A move of (3, 2) is about 3.6 points and still counts as a click; (3, 3) is about 4.2
        // and starts the drag.
        if (std::hypot(offset.x(), offset.y()) < dragThreshold)
            return;
        // The state is settled before startDrag, because a real drag runs its own event loop and
        // moves delivered meanwhile must not start a second one.
        m_started = true;
        m_pressLocation.reset();
        // The selection is read now and not at the press, which the filter sees before the browser
        // has had the chance to select the row.
        const std::vector<FileURL> urls = m_selectedURLs ? m_selectedURLs() : std::vector<FileURL> {};
        if (urls.empty())
            return;
        // Ownership leaves the smart pointer here: the starter takes the data over, and without a
        // starter it is deleted below.
        QMimeData* data = UriList::mimeData(urls).release();
        const bool folder = urls.front().hasDirectoryPath();
        // The first URL alone chooses the icon, also for a mixed selection.
        const QPixmap image = FileIcons::icon(folder ? FileIcons::ItemType::folder : FileIcons::ItemType::document,
            folder ? QString() : FileIcons::typeByName(urls.front().path()).value_or(QString()))
                                  .pixmap(dragImageSide, dragImageSide);
        ++dragsStarted;
        if (startDrag)
            startDrag(*browser, data, image, QPoint(dragImageSide / 2, dragImageSide / 2));
        else
            delete data;
        return;
    }
    default:
        return;
    }
}

} // namespace qs
