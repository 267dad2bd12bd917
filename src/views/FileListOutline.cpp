#include "views/FileListOutline.h"

#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"

namespace qs {

namespace {

FileListNode* nodeOf(OutlineItem item)
{
    return static_cast<FileListNode*>(const_cast<void*>(item));
}

} // namespace

std::vector<OutlineItem> FileListOutline::children(OutlineItem item)
{
    std::vector<OutlineItem> result;
    if (!item) {
        for (const auto& node : m_pane.listRoots)
            result.push_back(node.get());
        return result;
    }
    const auto found = m_pane.listNodes.find(nodeOf(item)->item.url);
    if (found == m_pane.listNodes.end())
        return result;
    for (const auto& node : m_pane.listChildren(found->second))
        result.push_back(node.get());
    return result;
}

bool FileListOutline::isExpandable(OutlineItem item)
{
    const FileListNode* node = nodeOf(item);
    return node && m_pane.listCanOpenFolders() && node->item.isDirectory && !node->item.isPackage;
}

QVariant FileListOutline::data(OutlineItem item, const QString& columnIdentifier, int role)
{
    const FileListNode* node = nodeOf(item);
    if (!node || role != Qt::DisplayRole)
        return {};
    if (columnIdentifier == QLatin1String("name"))
        return node->item.name;
    return {};
}

void FileListOutline::outlineItemWillExpand(OutlineItem item) { m_pane.outlineViewItemWillExpand(nodeOf(item)); }
void FileListOutline::outlineItemDidExpand(OutlineItem item) { m_pane.outlineViewItemDidExpand(nodeOf(item)); }
void FileListOutline::outlineItemDidCollapse(OutlineItem item) { m_pane.outlineViewItemDidCollapse(nodeOf(item)); }
void FileListOutline::outlineSortDescriptorsDidChange() { m_pane.sortDescriptorsDidChange(); }
void FileListOutline::outlineSelectionDidChange() { m_pane.updateStatus(); }

} // namespace qs
