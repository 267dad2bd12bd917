#include "views/FileTableView.h"

#include "views/FileListCell.h"
#include "views/FileListCellDelegate.h"


#include <QApplication>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace qs {

namespace {

const QString nameColumn = QStringLiteral("name");

constexpr Qt::KeyboardModifiers clickModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

FileTableView::FileTableView(QWidget* parent) : OutlineView(parent), m_cellDelegate(new FileListCellDelegate(this))
{
    setItemDelegate(m_cellDelegate);
}

FileTableView::~FileTableView()
{
    cancelPendingRename();
    cancelSpringLoad();
}

void FileTableView::scrollContentsBy(int dx, int dy)
{
    OutlineView::scrollContentsBy(dx, dy);
    if (dy == 0)
        return;
    const int name = columnIndex(nameColumn);
    if (name < 0)
        return;
    std::unordered_set<FileURL> inSight;
    const int bottom = viewport()->height();
    for (QModelIndex row = indexAt(QPoint(0, 0)); row.isValid() && visualRect(row).top() < bottom; row = indexBelow(row))
        if (const auto url = FileURL::fromAbsoluteString(row.siblingAtColumn(name).data(FileListCell::URLRole).toString()))
            inSight.insert(*url);
    m_cellDelegate->withdrawThumbnailsExcept(inSight);
}

void FileTableView::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool upOrDown = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    const int rows = numberOfRows();
    if (plain && upOrDown && rows > 0 && !selectionModel()->hasSelection()) {
        const int row = event->key() == Qt::Key_Down ? 0 : rows - 1;
        selectRows({row}, false);
        scrollRowToVisible(row);
        event->accept();
        return;
    }
    OutlineView::keyPressEvent(event);
}

double FileTableView::slowClickDelay()
{
    return QApplication::doubleClickInterval() / 1000.0;
}

// ---- Slow click to rename ----
//
// A press on the name of the row that is already the only selected one, plain and not on the
// disclosure triangle, arms a rename; its release, close to the press and with the list
// focused, schedules it after the double-click interval; any further click (the second of a
// double click included) cancels it, and so does a change of selection before it runs. A
// menu that opens, the list losing the keyboard (another window, a popup) and any command of
// the pane cancel it too, so the name field never opens under a menu or after a command.

void FileTableView::mousePressEvent(QMouseEvent* event)
{
    cancelPendingRename();
    m_pressed.reset();
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    if (pressMayRename(*event, row))
        m_pressed = PressedClick{row, point};
    OutlineView::mousePressEvent(event);
}

void FileTableView::mouseReleaseEvent(QMouseEvent* event)
{
    OutlineView::mouseReleaseEvent(event);
    const std::optional<PressedClick> pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed)
        return;
    const QPoint moved = event->position().toPoint() - pressed->point;
    if (std::abs(moved.x()) >= slowClickTolerance || std::abs(moved.y()) >= slowClickTolerance)
        return;
    if (!hasFocus())
        return;
    scheduleRename(pressed->row);
}

void FileTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    cancelPendingRename();
    m_pressed.reset();
    OutlineView::mouseDoubleClickEvent(event);
}

void FileTableView::focusOutEvent(QFocusEvent* event)
{
    cancelPendingRename();
    OutlineView::focusOutEvent(event);
}

bool FileTableView::pressMayRename(const QMouseEvent& event, int row) const
{
    if (row < 0 || event.button() != Qt::LeftButton || (event.modifiers() & clickModifiers))
        return false;
    const QPoint point = event.position().toPoint();
    return selectedRows() == std::vector<int>{row} && isInNameColumn(point) && !isOnDisclosure(point);
}

bool FileTableView::isInNameColumn(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() && columnIdentifier(index.column()) == nameColumn;
}

bool FileTableView::isOnDisclosure(const QPoint& point) const
{
    // The tree column's cell starts after the row's indentation and disclosure triangle.
    const QModelIndex index = indexAt(point);
    return index.isValid() && point.x() < visualRect(index).left();
}

void FileTableView::scheduleRename(int row)
{
    QPointer<FileTableView> self = this;
    pendingRename = queue().after(slowClickDelay(), [self, row] {
        if (!self)
            return;
        self->pendingRename.reset();
        if (QApplication::activePopupWidget())
            return;
        if (self->selectedRows() == std::vector<int>{row} && self->onSlowClickRename)
            self->onSlowClickRename(row);
    });
}

void FileTableView::cancelPendingRename()
{
    if (pendingRename)
        pendingRename->cancel();
    pendingRename.reset();
}

// ---- Spring loading ----
//
// Each drag position asks whether the row under it may spring open; a new row restarts the
// wait, a refused row or the end of the drag cancels it, and a wait that runs out opens the
// row at the last position.

void FileTableView::dragEnterEvent(QDragEnterEvent* event)
{
    OutlineView::dragEnterEvent(event);
    // A drag of files is followed over the rows, so that folders can spring open, whether or
    // not the row under it takes the drop. Any other drag is refused and springs nothing.
    if (event->mimeData() && event->mimeData()->hasUrls()) {
        springTrack(event->position().toPoint());
        const Qt::DropAction action = onValidateDrop ? onValidateDrop(*event, true) : Qt::IgnoreAction;
        event->setDropAction(action == Qt::IgnoreAction ? event->proposedAction() : action);
        event->accept();
    }
}

void FileTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        springTrack(event->position().toPoint());
    else
        cancelSpringLoad();
    OutlineView::dragMoveEvent(event);
    const Qt::DropAction action = onValidateDrop ? onValidateDrop(*event, false) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
}

void FileTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    cancelSpringLoad();
    OutlineView::dragLeaveEvent(event);
}

void FileTableView::dropEvent(QDropEvent* event)
{
    cancelSpringLoad();
    // The files are the owner's to move; the rows follow from the disk, never from the drop.
    if (onAcceptDrop && onAcceptDrop(*event))
        event->accept();
    else
        event->ignore();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void FileTableView::springTrack(const QPoint& point)
{
    const bool enabled = isFolderAtSpringPoint && isFolderAtSpringPoint(point);
    if (!enabled) {
        cancelSpringLoad();
        return;
    }
    const int row = rowAt(point);
    m_springPoint = point;
    if (row == m_springRow && pendingSpringLoad && pendingSpringLoad->isPending())
        return; // still resting on the same folder
    cancelSpringLoad();
    m_springRow = row;
    QPointer<FileTableView> self = this;
    pendingSpringLoad = queue().after(springLoadingDelay, [self] {
        if (!self)
            return;
        const QPoint point = self->m_springPoint;
        self->pendingSpringLoad.reset();
        self->m_springRow = -1;
        if (self->onSpringLoad)
            self->onSpringLoad(point);
    });
}

void FileTableView::cancelSpringLoad()
{
    if (pendingSpringLoad)
        pendingSpringLoad->cancel();
    pendingSpringLoad.reset();
    m_springRow = -1;
}

bool FileTableView::event(QEvent* event)
{
    // The list's own width, not its viewport's: the viewport also narrows when the vertical
    // scroll bar appears for a long folder, and the name column would then lose that much on
    // every visit. Remembering the width (rather than reading the event's old size) also
    // catches a change made while the list was hidden behind another view, which Qt reports
    // without an old size.
    if (event->type() == QEvent::Resize) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        const int change = m_laidOutWidth > 0 ? width - m_laidOutWidth : 0;
        m_laidOutWidth = width;
        if (change != 0)
            followWidthChange(change);
    }
    return OutlineView::event(event);
}

void FileTableView::followWidthChange(int change)
{
    const std::vector<QString> columns = tableColumns();
    const auto first = std::find_if(columns.begin(), columns.end(), [this](const QString& id) { return !isTableColumnHidden(id); });
    if (first == columns.end())
        return;
    const int shown = tableColumnWidth(*first);
    if (*first != m_following.identifier || shown != m_following.shown)
        m_following = {*first, shown, shown};
    m_following.wanted += change;
    setTableColumnWidth(*first, m_following.wanted);
    m_following.shown = tableColumnWidth(*first);
}

} // namespace qs
