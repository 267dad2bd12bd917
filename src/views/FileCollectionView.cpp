#include "views/FileCollectionView.h"

#include "views/FileTableView.h"

#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyleOptionRubberBand>
#include <QMimeData>
#include <QPointer>

namespace qs {

FileCollectionView::FileCollectionView(QWidget* parent) : CollectionView(parent) { }

FileCollectionView::~FileCollectionView()
{
    cancelSpringLoad();
}

// ---- Keys and the selection band ----

void FileCollectionView::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (plain && arrow && model() && model()->rowCount() > 0 && !selectionModel()->hasSelection()) {
        selectItems({0}, true);
        event->accept();
        return;
    }
    CollectionView::keyPressEvent(event);
}

// A press on empty space starts a band: the selection follows the rectangle from the press
// to the pointer (the base view selects), and the view draws that rectangle until the release.

void FileCollectionView::mousePressEvent(QMouseEvent* event)
{
    CollectionView::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !indexPathForItem(point)) {
        m_bandOrigin = point + QPoint(horizontalOffset(), verticalOffset());
        m_bandEnd = point;
    }
}

void FileCollectionView::mouseMoveEvent(QMouseEvent* event)
{
    CollectionView::mouseMoveEvent(event);
    if (m_bandOrigin && event->buttons().testFlag(Qt::LeftButton)) {
        m_bandEnd = event->position().toPoint();
        viewport()->update();
    }
}

void FileCollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    CollectionView::mouseReleaseEvent(event);
    if (m_bandOrigin) {
        m_bandOrigin.reset();
        viewport()->update();
    }
}

std::optional<QRect> FileCollectionView::selectionBand() const
{
    if (!m_bandOrigin)
        return std::nullopt;
    const QPoint origin = *m_bandOrigin - QPoint(horizontalOffset(), verticalOffset());
    const QRect band = QRect(origin, m_bandEnd).normalized();
    if (band.width() <= 1 && band.height() <= 1)
        return std::nullopt;
    return band;
}

void FileCollectionView::paintEvent(QPaintEvent* event)
{
    CollectionView::paintEvent(event);
    const std::optional<QRect> band = selectionBand();
    if (!band)
        return;
    QPainter painter(viewport());
    QStyleOptionRubberBand option;
    option.initFrom(this);
    option.shape = QRubberBand::Rectangle;
    option.opaque = false;
    option.rect = *band;
    style()->drawControl(QStyle::CE_RubberBand, &option, &painter, this);
}

// ---- Spring loading ----
//
// Each drag position asks whether the item under it may spring open; a new item restarts the
// wait, a refused point or the end of the drag cancels it, and a wait that runs out opens the
// item at the last position. Whether a position takes the drop is the owner's answer.

void FileCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag of files is followed over the items so that folders can spring open; any other
    // drag is refused and springs nothing.
    if (event->mimeData() && event->mimeData()->hasUrls()) {
        springTrack(event->position().toPoint());
        const Qt::DropAction action = onValidateDrop ? onValidateDrop(*event, true) : Qt::IgnoreAction;
        event->setDropAction(action == Qt::IgnoreAction ? event->proposedAction() : action);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    const bool carriesFiles = event->mimeData() && event->mimeData()->hasUrls();
    if (carriesFiles)
        springTrack(event->position().toPoint());
    else
        cancelSpringLoad();
    const Qt::DropAction action = carriesFiles && onValidateDrop ? onValidateDrop(*event, false) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
}

void FileCollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    cancelSpringLoad();
    event->accept();
}

void FileCollectionView::dropEvent(QDropEvent* event)
{
    cancelSpringLoad();
    if (onAcceptDrop && onAcceptDrop(*event))
        event->accept();
    else
        event->ignore();
}

void FileCollectionView::springTrack(const QPoint& point)
{
    if (!isFolderAtSpringPoint || !isFolderAtSpringPoint(point)) {
        cancelSpringLoad();
        return;
    }
    const std::optional<int> item = indexPathForItem(point);
    m_springPoint = point;
    if (item == m_springItem && pendingSpringLoad && pendingSpringLoad->isPending())
        return; // still resting on the same folder
    cancelSpringLoad();
    m_springItem = item;
    QPointer<FileCollectionView> self = this;
    pendingSpringLoad = queue().after(FileTableView::springLoadingDelay, [self] {
        if (!self)
            return;
        const QPoint point = self->m_springPoint;
        self->pendingSpringLoad.reset();
        self->m_springItem.reset();
        if (self->onSpringLoad)
            self->onSpringLoad(point);
    });
}

void FileCollectionView::cancelSpringLoad()
{
    if (pendingSpringLoad)
        pendingSpringLoad->cancel();
    pendingSpringLoad.reset();
    m_springItem.reset();
}

} // namespace qs
