/*
 * Answers the outline's questions about rows and cells from the list tree and the pane, keeping no
 * row state of its own. A row travels through the outline as an untyped pointer to a tree node,
 * and each method turns it back into that node. Cell values are built by the pane, then split into
 * roles here. The placeholder row of a folder still being read is a node too, so the methods for
 * cells, editing, selection and dragging test for it before treating a row as a file.
 */
#include "views/FileListOutline.h"
#include "views/FileTableView.h"

#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "platform/appkit/Pasteboard.h"
#include "views/ListTree.h"

#include <QMimeData>
#include "views/FileListCell.h"

#include <algorithm>

namespace qs {

namespace {

// The cast is unchecked: it holds because the handles given out by `children` are all
// `FileListNode` pointers. A null handle comes back as a null node.
FileListNode* nodeOf(OutlineItem item)
{
    return static_cast<FileListNode*>(const_cast<void*>(item));
}

const QString nameColumn = QStringLiteral("name");

// An invalid QVariant stands for "nothing to show", so an empty help text or symbol, or a missing
// tag color, reads like a role that was never set.
QVariant roleValue(const FileListCell& cell, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cell.text;
    case Qt::TextAlignmentRole:
        return int(cell.alignment | Qt::AlignVCenter);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return cell.help.isEmpty() ? QVariant() : QVariant(cell.help);
    case FileListCell::KindRole:
        return int(cell.kind);
    case FileListCell::OpacityRole:
        return cell.opacity;
    case FileListCell::TagColorRole:
        return cell.tagColor ? QVariant(*cell.tagColor) : QVariant();
    case FileListCell::URLRole:
        // Only the name cell carries the URL, which is why `FileTableView::scrollContentsBy` asks
        // the row's name column for it.
        return cell.kind == FileListCell::Kind::name ? QVariant(cell.url.absoluteQString()) : QVariant();
    case FileListCell::WantsThumbnailRole:
        return cell.wantsThumbnail;
    case FileListCell::SymbolRole:
        return cell.symbol.isEmpty() ? QVariant() : QVariant(cell.symbol);
    default:
        return {};
    }
}

// This list has to match the cases of `roleValue`: a role handled there but absent here is never
// filled in by `multiData`.
bool isCellRole(int role)
{
    static const std::initializer_list<int> cellRoles{Qt::DisplayRole, Qt::AccessibleTextRole,
        Qt::TextAlignmentRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole, FileListCell::KindRole,
        FileListCell::OpacityRole, FileListCell::TagColorRole, FileListCell::URLRole,
        FileListCell::WantsThumbnailRole, FileListCell::SymbolRole};
    return std::find(cellRoles.begin(), cellRoles.end(), role) != cellRoles.end();
}

} // namespace

std::vector<OutlineItem> FileListOutline::children(OutlineItem item)
{
    std::vector<OutlineItem> result;
    // A null item stands for the invisible root, whose children are the tree's top rows. The
    // result holds bare pointers and keeps no node alive.
    if (!item) {
        for (const auto& node : m_tree.roots())
            result.push_back(node.get());
        return result;
    }
    // The tree's lookups take a shared node pointer, while the handle is a bare one, so the owning
    // pointer is found again by URL.
    const FileListNodePtr folder = m_tree.node(nodeOf(item)->item.url);
    for (const auto& node : m_tree.children(folder))
        result.push_back(node.get());
    // An open folder whose entries are still being read says so rather than look empty.
    if (result.empty())
        if (const FileListNodePtr reading = m_tree.readingRow(folder))
            result.push_back(reading.get());
    return result;
}

// Decided from the item alone, without counting children, so an empty folder is expandable as
// well. A package is a directory but stays a plain row.
bool FileListOutline::isExpandable(OutlineItem item)
{
    const FileListNode* node = nodeOf(item);
    return node && m_tree.canOpenFolders() && node->item.isDirectory && !node->item.isPackage;
}

QVariant FileListOutline::data(OutlineItem item, const QString& columnIdentifier, int role)
{
    // A single role goes through `multiData` as a span of one, so both ways of asking give the
    // same value.
    QModelRoleData value(role);
    multiData(item, columnIdentifier, value);
    return value.data();
}

void FileListOutline::multiData(OutlineItem item, const QString& columnIdentifier, QModelRoleDataSpan roles)
{
    // The painter asks for a cell's roles together: the cell is built once for all of them,
    // and only when a role the painter reads is asked. Only the text roles read the comment,
    // version and person names (afresh each time).
    const FileListNode* node = nodeOf(item);
    bool needsCell = false;
    bool needsText = false;
    for (QModelRoleData& value : roles) {
        // Clearing comes before the early return, so a null item or a role no cell has leaves an
        // empty value rather than a stale one. Asked for display text and decoration, the loop
        // sets both flags and only the text is filled later; asked for the tool tip alone,
        // `needsText` stays false.
        value.clearData();
        needsCell = needsCell || isCellRole(value.role());
        needsText = needsText || value.role() == Qt::DisplayRole || value.role() == Qt::AccessibleTextRole;
    }
    if (!node || !needsCell)
        return;
    const FileListCell cell
        = m_tree.isReadingRow(node) ? FileListCell::reading(columnIdentifier) : m_pane.listCell(*node, columnIdentifier, needsText);
    for (QModelRoleData& value : roles)
        if (isCellRole(value.role()))
            value.setData(roleValue(cell, value.role()));
}

bool FileListOutline::isEditable(OutlineItem item, const QString& columnIdentifier)
{
    return item && !m_tree.isReadingRow(item) && columnIdentifier == nameColumn;
}

bool FileListOutline::isSelectable(OutlineItem item)
{
    return item && !m_tree.isReadingRow(item);
}

void FileListOutline::outlineItemWillExpand(OutlineItem item) { m_pane.outlineViewItemWillExpand(nodeOf(item)); }
void FileListOutline::outlineItemDidExpand(OutlineItem item) { m_pane.outlineViewItemDidExpand(nodeOf(item)); }
void FileListOutline::outlineItemDidCollapse(OutlineItem item) { m_pane.outlineViewItemDidCollapse(nodeOf(item)); }
bool FileListOutline::outlineItemExpandAll(OutlineItem item)
{
    m_pane.expandFolderAndAllBelow(nodeOf(item));
    return true;
}
void FileListOutline::outlineSortDescriptorsDidChange() { m_pane.sortDescriptorsDidChange(); }
void FileListOutline::outlineSelectionDidChange() { m_pane.selectionDidChange(m_pane.table); }

QMimeData* FileListOutline::dragData(const std::vector<OutlineItem>& items)
{
    // The same text/uri-list the pasteboard writes, so names that are not valid UTF-8 reach
    // the drop target unchanged.
    std::vector<FileURL> urls;
    for (OutlineItem item : items)
        if (const FileListNode* node = nodeOf(item); node && !m_tree.isReadingRow(node))
            urls.push_back(node->item.url);
    // Placeholder rows were skipped above, so a drag of nothing else ends here without data.
    if (urls.empty())
        return nullptr;
    // `release` hands ownership of the data to the caller.
    return UriList::mimeData(urls).release();
}

} // namespace qs
