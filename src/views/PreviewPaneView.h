#pragma once

#include "model/FileItem.h"

#include <QWidget>

#include <vector>

namespace qs {

// The preview pane beside the file views.
class PreviewPaneView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    using QWidget::show;

    // Shows nothing, one item, or a summary of several. Until the pane draws them it keeps
    // the items it was handed.
    void show(const std::vector<FileItem>& items) { m_items = items; }
    const std::vector<FileItem>& shownItems() const { return m_items; }

private:
    std::vector<FileItem> m_items;
};

} // namespace qs
