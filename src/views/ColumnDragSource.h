#pragma once

#include "platform/foundation/FileURL.h"

#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QMouseEvent;
class QWindow;

namespace qs {

class ColumnBrowser;

// Drags files out of the column browser. It watches the application's left-button events,
// passing every one on untouched so the columns still see each click, and starts one drag per
// press once the pointer has moved `dragThreshold` points (straight-line distance, window
// coordinates) from a press on a row of the visible browser of the same window. The drag carries
// the selected URLs as a text/uri-list, byte for byte, offers copy and move, and shows a
// 32 × 32 icon.
//
// idle → pressed (a press on a row of the browser) → started (threshold passed) → idle again on the
// next press (which clears `started`) or release (which forgets the press).
class ColumnDragSource : public QObject {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 4;
    static constexpr int dragImageSide = 32;

    // Starts a drag of the data (owned by the drag) with the image, from the browser; tests
    // replace it, as a real drag runs until the button goes up.
    using DragStarter = std::function<void(ColumnBrowser& browser, QMimeData* data, const QPixmap& image, const QPoint& hotSpot)>;

    ColumnDragSource(ColumnBrowser* browser, std::function<std::vector<FileURL>()> selectedURLs);
    ~ColumnDragSource() override;
    ColumnDragSource() = delete;

    // One left-button event delivered to a top-level window, at its window position.
    void handle(const QWindow* window, const QMouseEvent& event);
    // Stops watching the events.
    void stop();

    DragStarter startDrag;
    // The drags started so far (tests).
    int dragsStarted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ColumnBrowser> m_browser;
    std::function<std::vector<FileURL>()> m_selectedURLs;
    bool m_monitoring = false;
    std::optional<QPointF> m_pressLocation;
    bool m_started = false;
};

} // namespace qs
