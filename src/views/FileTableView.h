#pragma once

#include <QTreeView>

namespace qs {

// The list view of a pane: an outline with columns.
class FileTableView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
};

} // namespace qs
