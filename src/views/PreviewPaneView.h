#pragma once

#include <QWidget>

namespace qs {

// The preview pane beside the file views.
class PreviewPaneView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace qs
