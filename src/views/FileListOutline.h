#pragma once

#include "platform/appkit/OutlineView.h"

namespace qs {

class BrowserWindowController;

// The list view's data source and delegate: hands the outline the pane's list tree and cells
// and passes its notifications on to the pane.
class FileListOutline : public OutlineDataSource, public OutlineDelegate {
public:
    explicit FileListOutline(BrowserWindowController& pane) : m_pane(pane) { }

    std::vector<OutlineItem> children(OutlineItem item) override;
    bool isExpandable(OutlineItem item) override;
    QVariant data(OutlineItem item, const QString& columnIdentifier, int role) override;
    // Only names edit, in place (the inline rename).
    bool isEditable(OutlineItem item, const QString& columnIdentifier) override;
    // A drag of rows carries their files' URLs, byte for byte.
    QMimeData* dragData(const std::vector<OutlineItem>& items) override;

    void outlineItemWillExpand(OutlineItem item) override;
    void outlineItemDidExpand(OutlineItem item) override;
    void outlineItemDidCollapse(OutlineItem item) override;
    void outlineSortDescriptorsDidChange() override;
    void outlineSelectionDidChange() override;

private:
    BrowserWindowController& m_pane;
};

} // namespace qs
