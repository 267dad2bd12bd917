#include "views/FileCollectionView.h"

#include "views/FileTableView.h"

#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>

namespace qs {

FileCollectionView::FileCollectionView(QWidget* parent) : CollectionView(parent) { }

FileCollectionView::~FileCollectionView()
{
    cancelSpringLoad();
}

// ---- Keys ----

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
