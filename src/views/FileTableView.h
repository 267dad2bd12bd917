#pragma once

#include "platform/appkit/OutlineView.h"

namespace qs {

// The list view of a pane: an outline with columns.
class FileTableView : public OutlineView {
    Q_OBJECT
public:
    using OutlineView::OutlineView;
};

} // namespace qs
