#include "platform/appkit/ItemViewSelection.h"

#include <QAbstractItemView>

namespace qs {

void selectWithCurrent(QAbstractItemView& view, const QItemSelection& selection, const QModelIndex& current,
    QItemSelectionModel::SelectionFlags behaviour)
{
    QItemSelectionModel* model = view.selectionModel();
    if (!model)
        return;
    if (current.isValid()) {
        // The view's own setCurrentIndex() is the one way to move its Shift anchor. It also
        // selects by the modifier keys held at that moment (Ctrl of the shortcut that switched
        // the view would toggle the item): without a selection mode it only moves the current
        // item and the anchor.
        const QAbstractItemView::SelectionMode mode = view.selectionMode();
        const bool scrolls = view.hasAutoScroll();
        view.setSelectionMode(QAbstractItemView::NoSelection);
        view.setAutoScroll(false);
        view.setCurrentIndex(current);
        view.setAutoScroll(scrolls);
        view.setSelectionMode(mode);
    }
    model->select(selection, QItemSelectionModel::ClearAndSelect | behaviour);
}

} // namespace qs
