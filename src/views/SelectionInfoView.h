#pragma once

#include <QWidget>

namespace qs {

// The selection information under the sidebar.
class SelectionInfoView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace qs
