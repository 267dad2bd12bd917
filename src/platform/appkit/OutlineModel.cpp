/*
 * Serves a Qt item view from a tree of branches, one for the root and one for an item whose
 * children were set. An index carries the branch that holds its row, so finding its item is a list
 * access and finding its parent reads the `place` stored in the branch. Going from an item to its
 * index needs the hash behind locations(), which is filled on first lookup and kept up to date
 * from then on. Child lists are replaced whole, which is why stored rows stay right. Cell contents
 * come from the data source on request.
 */
#include "platform/appkit/OutlineModel.h"

#include <QMimeData>

#include <algorithm>

namespace qs {

OutlineModel::OutlineModel(QObject* parent) : QAbstractItemModel(parent) { }

OutlineModel::~OutlineModel() = default;

// ---- Columns ----

void OutlineModel::addColumn(const Column& column)
{
    const int position = columnCount();
    beginInsertColumns(QModelIndex(), position, position);
    m_columns.push_back(column);
    endInsertColumns();
}

int OutlineModel::columnIndex(const QString& identifier) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].identifier == identifier)
            return int(i);
    }
    return -1;
}

const OutlineModel::Column* OutlineModel::column(int index) const
{
    return index >= 0 && index < columnCount() ? &m_columns[size_t(index)] : nullptr;
}

// Changes made through this pointer reach no view by themselves; setColumnTitle() also announces
// its change.
OutlineModel::Column* OutlineModel::column(int index)
{
    return index >= 0 && index < columnCount() ? &m_columns[size_t(index)] : nullptr;
}

void OutlineModel::setColumnTitle(int index, const QString& title)
{
    if (Column* target = column(index)) {
        target->title = title;
        emit headerDataChanged(Qt::Horizontal, index, index);
    }
}

// ---- The cached tree ----

void OutlineModel::reloadAll()
{
    // Drops the branches at every depth and rereads just the top level; lower lists must come
    // again through setChildren(). The reset makes views discard their indexes, which point into
    // the freed branches.
    beginResetModel();
    m_branches.clear();
    // The hash of a large top level is made when an item is first looked up, not here.
    m_locations = {};
    m_locationsMade = false;
    m_root.children = m_dataSource ? m_dataSource->children(nullptr) : std::vector<OutlineItem>();
    endResetModel();
}

bool OutlineModel::contains(OutlineItem item) const
{
    return item == nullptr || locations().contains(item);
}

const std::vector<OutlineItem>* OutlineModel::loadedChildren(OutlineItem item) const
{
    const Branch* branch = branchOf(item);
    return branch ? &branch->children : nullptr;
}

// Replaces the child list as one removal of the old rows and one insertion of the new, dropping
// what was loaded below them. With `keepIdentical` an equal list is left alone, so deeper branches
// survive. The result says whether rows changed: going from {a, b} to {c} removes rows 0 to 1,
// inserts row 0 and returns true, while a first empty list returns false yet leaves a branch that
// records the item as childless.
bool OutlineModel::setChildren(OutlineItem item, std::vector<OutlineItem> children, bool keepIdentical)
{
    if (!contains(item))
        return false;
    Branch* branch = branchOf(item);
    if (branch && keepIdentical && branch->children == children)
        return false;
    const QModelIndex parentIndex = indexForItem(item);
    bool changed = false;
    if (branch && !branch->children.empty()) {
        beginRemoveRows(parentIndex, 0, int(branch->children.size()) - 1);
        // Must come before the list is cleared, since the walk down goes by it.
        dropDescendants(branch);
        branch->children.clear();
        endRemoveRows();
        changed = true;
    }
    if (!branch) {
        auto created = std::make_unique<Branch>();
        created->item = item;
        // The row stays valid for the branch's life: a new list for the parent drops this branch
        // first.
        created->place = locations().value(item);
        branch = created.get();
        m_branches.emplace(item, std::move(created));
    }
    if (!children.empty()) {
        beginInsertRows(parentIndex, 0, int(children.size()) - 1);
        branch->children = std::move(children);
        registerChildren(branch);
        endInsertRows();
        changed = true;
    }
    return changed;
}

// Unlike setting an empty list, this erases the branch, so hasChildren() takes an expandable item
// as not yet asked for and shows its triangle again.
void OutlineModel::forgetChildren(OutlineItem item)
{
    if (item == nullptr) {
        reloadAll();
        return;
    }
    Branch* branch = branchOf(item);
    if (!branch)
        return;
    if (!branch->children.empty()) {
        beginRemoveRows(indexForItem(item), 0, int(branch->children.size()) - 1);
        dropDescendants(branch);
        branch->children.clear();
        endRemoveRows();
    }
    m_branches.erase(item);
}

void OutlineModel::itemChanged(OutlineItem item)
{
    if (item == nullptr || !contains(item) || m_columns.empty())
        return;
    emit dataChanged(indexForItem(item, 0), indexForItem(item, columnCount() - 1));
}

void OutlineModel::childrenChanged(OutlineItem item)
{
    const Branch* branch = branchOf(item);
    if (!branch || branch->children.empty() || m_columns.empty())
        return;
    const int lastRow = int(branch->children.size()) - 1;
    emit dataChanged(createIndex(0, 0, branch), createIndex(lastRow, columnCount() - 1, branch));
}

QModelIndex OutlineModel::indexForItem(OutlineItem item, int column) const
{
    if (item == nullptr || column < 0 || column >= columnCount())
        return {};
    const QHash<OutlineItem, Location>& shown = locations();
    const auto found = shown.constFind(item);
    if (found == shown.constEnd())
        return {};
    return createIndex(found->row, column, found->parent);
}

// The index must be live: its pointer is read as a branch, and one kept from before a removal may
// point to a freed branch. The model check keeps out indexes of other models, such as a proxy,
// whose pointers mean something else.
OutlineItem OutlineModel::itemForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const auto* branch = static_cast<const Branch*>(index.internalPointer());
    if (index.row() < 0 || size_t(index.row()) >= branch->children.size())
        return nullptr;
    return branch->children[size_t(index.row())];
}

OutlineItem OutlineModel::parentOf(OutlineItem item) const
{
    const QHash<OutlineItem, Location>& shown = locations();
    const auto found = shown.constFind(item);
    return found == shown.constEnd() ? nullptr : found->parent->item;
}

// Built from the `place` in each branch, so the hash is not needed. The root is not in m_branches
// and so is not listed, nor are branches with empty lists.
std::vector<QModelIndex> OutlineModel::itemsWithLoadedChildren() const
{
    std::vector<QModelIndex> owners;
    for (const auto& entry : m_branches) {
        const Branch& branch = *entry.second;
        if (!branch.children.empty())
            owners.push_back(createIndex(branch.place.row, 0, branch.place.parent));
    }
    return owners;
}

OutlineModel::Branch* OutlineModel::branchOf(OutlineItem item) const
{
    if (item == nullptr)
        return const_cast<Branch*>(&m_root);
    const auto found = m_branches.find(item);
    return found == m_branches.end() ? nullptr : found->second.get();
}

OutlineModel::Branch* OutlineModel::branchForParentIndex(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return const_cast<Branch*>(&m_root);
    const OutlineItem item = itemForIndex(parent);
    return item ? branchOf(item) : nullptr;
}

QModelIndex OutlineModel::indexOfBranchOwner(const Branch* branch) const
{
    if (branch == &m_root || !branch->place.parent)
        return {};
    return createIndex(branch->place.row, 0, branch->place.parent);
}

const QHash<OutlineItem, OutlineModel::Location>& OutlineModel::locations() const
{
    if (!m_locationsMade) {
        // Set first, because registerChildren() returns at once while the flag is off.
        m_locationsMade = true;
        registerChildren(const_cast<Branch*>(&m_root));
        for (const auto& entry : m_branches)
            registerChildren(entry.second.get());
    }
    return m_locations;
}

void OutlineModel::registerChildren(Branch* branch) const
{
    if (!m_locationsMade)
        return; // the next lookup registers every branch

    m_locations.reserve(m_locations.size() + qsizetype(branch->children.size()));
    for (size_t row = 0; row < branch->children.size(); ++row)
        m_locations.insert(branch->children[row], Location{branch, int(row)});
}

void OutlineModel::dropDescendants(Branch* branch)
{
    for (const OutlineItem child : branch->children) {
        const auto found = m_branches.find(child);
        if (found != m_branches.end()) {
            // The branch is moved out before its entry is erased because the recursion still reads
            // its child list. The recursion erases from m_branches too, so `found` must not be
            // used after it.
            std::unique_ptr<Branch> below = std::move(found->second);
            m_branches.erase(found);
            dropDescendants(below.get());
        }
        if (!m_locationsMade)
            continue;
        // An item also listed under another branch may have its place there by now; that entry
        // must stay.
        const auto location = m_locations.find(child);
        if (location != m_locations.end() && location->parent == branch)
            m_locations.erase(location);
    }
}

// ---- QAbstractItemModel ----

QModelIndex OutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columnCount() || row < 0)
        return {};
    Branch* branch = branchForParentIndex(parent);
    if (!branch || size_t(row) >= branch->children.size())
        return {};
    return createIndex(row, column, branch);
}

QModelIndex OutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfBranchOwner(static_cast<const Branch*>(child.internalPointer()));
}

int OutlineModel::rowCount(const QModelIndex& parent) const
{
    // Children hang from column 0 alone, as Qt's tree views expect; otherwise each cell of a row
    // would report the same children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Branch* branch = branchForParentIndex(parent);
    return branch ? int(branch->children.size()) : 0;
}

int OutlineModel::columnCount(const QModelIndex&) const
{
    return columnCount();
}

bool OutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_root.children.empty();
    if (parent.column() != 0)
        return false;
    const OutlineItem item = itemForIndex(parent);
    // The data source's word comes first: an item it calls not expandable has no children here
    // even when a branch holds some.
    if (!item || !m_dataSource || !m_dataSource->isExpandable(item))
        return false;
    // An expandable item whose children were never asked for shows its disclosure triangle.
    const Branch* branch = branchOf(item);
    return !branch || !branch->children.empty();
}

QVariant OutlineModel::data(const QModelIndex& index, int role) const
{
    const OutlineItem item = itemForIndex(index);
    const Column* target = column(index.column());
    if (!item || !target || !m_dataSource)
        return {};
    QVariant value = m_dataSource->data(item, target->identifier, role);
    // When the data source has no value for editing, the editor starts from the display text.
    if (role == Qt::EditRole && !value.isValid())
        value = m_dataSource->data(item, target->identifier, Qt::DisplayRole);
    return value;
}

// Answers several roles of one cell with a single lookup of item and column. The spans belong to
// the caller and are cleared when there is no cell, so no earlier value remains. The edit role
// falls back as in data(); the two must stay in step.
void OutlineModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    const OutlineItem item = itemForIndex(index);
    const Column* target = column(index.column());
    if (!item || !target || !m_dataSource) {
        for (QModelRoleData& value : roleDataSpan)
            value.clearData();
        return;
    }
    m_dataSource->multiData(item, target->identifier, roleDataSpan);
    for (QModelRoleData& value : roleDataSpan)
        if (value.role() == Qt::EditRole && !value.data().isValid())
            value.setData(m_dataSource->data(item, target->identifier, Qt::DisplayRole));
}

bool OutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const OutlineItem item = itemForIndex(index);
    const Column* target = column(index.column());
    if (role != Qt::EditRole || !item || !target || !m_dataSource)
        return false;
    if (!m_dataSource->setValue(item, target->identifier, value))
        return false;
    // The data source may have reloaded in setValue: only announce a change to a live index.
    if (contains(item))
        emit dataChanged(indexForItem(item, index.column()), indexForItem(item, index.column()));
    // The value was taken even if the item has since left the tree, so the answer is still true.
    return true;
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& index) const
{
    const OutlineItem item = itemForIndex(index);
    // An unselectable item gets no flags at all, so it is also disabled and cannot be dragged or
    // edited.
    if (!item || (m_dataSource && !m_dataSource->isSelectable(item)))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const Column* target = column(index.column());
    if (m_dataSource && target && m_dataSource->isEditable(item, target->identifier))
        result |= Qt::ItemIsEditable;
    return result;
}

QStringList OutlineModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* OutlineModel::mimeData(const QModelIndexList& indexes) const
{
    // One entry per dragged row: the indexes name every cell of it.
    std::vector<OutlineItem> items;
    for (const QModelIndex& index : indexes)
        if (const OutlineItem item = itemForIndex(index); item && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    // Two dragged rows of three columns give six indexes but two items, in the order first met. On
    // null, Qt's views start no drag.
    return m_dataSource && !items.empty() ? m_dataSource->dragData(items) : nullptr;
}

Qt::DropActions OutlineModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QVariant OutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const Column* target = orientation == Qt::Horizontal ? column(section) : nullptr;
    if (!target)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return target->title;
    case Qt::TextAlignmentRole:
        return int(target->headerAlignment | Qt::AlignVCenter);
    case Qt::InitialSortOrderRole:
        return int(Qt::AscendingOrder);
    default:
        return {};
    }
}

} // namespace qs
