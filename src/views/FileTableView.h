#pragma once

#include "platform/appkit/OutlineView.h"
#include "platform/foundation/MainQueue.h"

#include <QPoint>

#include <functional>
#include <optional>

class QDropEvent;

namespace qs {

class FileListCellDelegate;

// The list view of a pane: an outline with columns that starts a rename when the user clicks
// slowly on the name of the only selected row, and opens folders while files are dragged over
// them (spring loading: a drag that rests on a folder row for a moment opens it).
class FileTableView : public OutlineView {
    Q_OBJECT
public:
    // A press and its release farther apart than this on either axis are a drag, not a click.
    static constexpr double slowClickTolerance = 4;
    // How long a drag must rest over a folder row before it opens: the usual spring-loading
    // delay of desktop file managers.
    static constexpr double springLoadingDelay = 0.5;

    explicit FileTableView(QWidget* parent = nullptr);
    ~FileTableView() override;

    // Whether spring loading may open the row at a point (viewport coordinates).
    std::function<bool(const QPoint&)> isFolderAtSpringPoint;
    // Spring loading fired at a point (viewport coordinates).
    std::function<void(const QPoint&)> onSpringLoad;
    // The owner's drop rules: the action a drag position gets (Qt::IgnoreAction refuses it;
    // `entering` is true for the first position of a drag), and the drop itself (false refuses
    // it). Without them the list takes no drops.
    std::function<Qt::DropAction(QDropEvent& event, bool entering)> onValidateDrop;
    std::function<bool(QDropEvent& event)> onAcceptDrop;
    // A slow second click on the name of the only selected row.
    std::function<void(int row)> onSlowClickRename;

    // The scheduled slow-click rename, if any.
    std::optional<WorkItem> pendingRename;
    // The scheduled spring-loading activation, if any.
    std::optional<WorkItem> pendingSpringLoad;

    // The queue that runs the delayed rename and spring loading (tests hand in a fake clock).
    void setQueue(MainQueue* queue) { m_queue = queue; }
    // The delay of the slow-click rename: the double-click interval, so a double click
    // cancels it.
    static double slowClickDelay();

    FileListCellDelegate* cellDelegate() const { return m_cellDelegate; }

    // Drops a scheduled slow-click rename: another command runs, a menu opens or the list
    // loses the keyboard first.
    void cancelPendingRename();

protected:
    // A scroll withdraws the thumbnail waits of rows that left the viewport.
    void scrollContentsBy(int dx, int dy) override;
    // With nothing selected, Down selects the first row and Up the last, never the row next
    // to one the user has left (the current row outlives a selection cleared by a click on
    // empty space).
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A change of the list's own width goes to the first shown column only, so the others
    // keep the widths the user gave them.
    bool event(QEvent* event) override;

private:
    // What a press noted for the rename decision that follows its release.
    struct PressedClick {
        int row = -1;
        QPoint point;
    };

    void scheduleRename(int row);
    bool pressMayRename(const QMouseEvent& event, int row) const;
    bool isInNameColumn(const QPoint& point) const;
    bool isOnDisclosure(const QPoint& point) const;

    void springTrack(const QPoint& point);
    void cancelSpringLoad();

    MainQueue& queue() const { return m_queue ? *m_queue : MainQueue::main(); }

    MainQueue* m_queue = nullptr;
    FileListCellDelegate* m_cellDelegate;
    std::optional<PressedClick> m_pressed;
    int m_springRow = -1;
    QPoint m_springPoint;
    void followWidthChange(int change);

    // The list's width when it was last laid out; 0 before its first resize.
    int m_laidOutWidth = 0;
    // The first shown column as the list's width makes it: `wanted` goes on below the column's
    // minimum, where the column stops, so that narrowing the list and widening it again by the
    // same amount gives the column its width back. A width given to the column by anything
    // else (a layout, the user) starts it afresh.
    struct FollowingColumn {
        QString identifier;
        int shown = 0;
        int wanted = 0;
    };
    FollowingColumn m_following;
};

} // namespace qs
