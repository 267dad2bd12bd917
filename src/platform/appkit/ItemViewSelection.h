#pragma once

#include <QItemSelection>

class QAbstractItemView;

namespace qs {

// Makes `selection` the view's whole selection, with `current` as the item the arrow keys move
// from and the one a Shift-click or Shift+arrow extends from, as though the user had clicked
// `current` and added the rest. The toolkit's own selecting keeps the Shift anchor where the
// user last clicked in that view, which a selection made by the program (a switch of view, a
// re-sort, a reload) must replace. Nothing is scrolled; the view's change signals come once.
void selectWithCurrent(QAbstractItemView& view, const QItemSelection& selection, const QModelIndex& current,
    QItemSelectionModel::SelectionFlags behaviour = QItemSelectionModel::NoUpdate);

} // namespace qs
