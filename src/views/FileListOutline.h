#pragma once

#include "platform/appkit/OutlineView.h"

namespace qs {

class BrowserWindowController;
class ListTree;

// The list view's data source and delegate: hands the outline the nodes of the pane's list
// tree (views/ListTree.h) and the pane's cells, and passes its notifications on to the pane.
class FileListOutline : public OutlineDataSource, public OutlineDelegate {
public:
    FileListOutline(BrowserWindowController& pane, ListTree& tree) : m_pane(pane), m_tree(tree) { }

    std::vector<OutlineItem> children(OutlineItem item) override;
    bool isExpandable(OutlineItem item) override;
    QVariant data(OutlineItem item, const QString& columnIdentifier, int role) override;
    void multiData(OutlineItem item, const QString& columnIdentifier, QModelRoleDataSpan roles) override;
    // Only names edit, in place (the inline rename).
    bool isEditable(OutlineItem item, const QString& columnIdentifier) override;
    // The row a folder shows while its entries are read is no file: it is never selected.
    bool isSelectable(OutlineItem item) override;
    // A drag of rows carries their files' URLs, byte for byte.
    QMimeData* dragData(const std::vector<OutlineItem>& items) override;

    void outlineItemWillExpand(OutlineItem item) override;
    void outlineItemDidExpand(OutlineItem item) override;
    void outlineItemDidCollapse(OutlineItem item) override;
    bool outlineItemExpandAll(OutlineItem item) override;
    void outlineSortDescriptorsDidChange() override;
    void outlineSelectionDidChange() override;

private:
    BrowserWindowController& m_pane;
    ListTree& m_tree;
};

} // namespace qs
