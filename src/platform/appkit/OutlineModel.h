#pragma once

#include "platform/appkit/OutlineView.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>
#include <unordered_map>
#include <vector>

namespace qs {

// The item model behind an OutlineView: a cache of the child lists a data source gave, with
// a hash from each item to where it is shown (parent list and index) so that index lookups
// are cheap. Items are opaque pointers; they are hashed and compared, never dereferenced,
// because the data source may destroy them once it has announced a reload.
//
// A model index's internal pointer is the child list (Branch) that holds its row, and each
// Branch knows where its own item is shown, so the view's parent lookups need no hash. The
// hash from items is made only when an item is first looked up after a reload: a reload of a
// large folder does not pay for it, and a view that only shows and scrolls never asks.
//
// A Branch is freed only between beginRemoveRows and endRemoveRows (or inside a reset), so a
// view never keeps an index into freed memory. The rows of a Branch are replaced only together
// with every Branch below them, so the place a Branch records for its item stays right for
// as long as the Branch lives.
class OutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Column {
        QString identifier;
        QString title;
        int width = 0;
        int minimumWidth = 0;
        Qt::Alignment headerAlignment = Qt::AlignLeft;
    };

    explicit OutlineModel(QObject* parent = nullptr);
    ~OutlineModel() override;

    void setDataSource(OutlineDataSource* dataSource) { m_dataSource = dataSource; }
    OutlineDataSource* dataSource() const { return m_dataSource; }

    // ---- Columns ----
    void addColumn(const Column& column);
    int columnIndex(const QString& identifier) const;
    int columnCount() const { return int(m_columns.size()); }
    const Column* column(int index) const;
    Column* column(int index);
    void setColumnTitle(int index, const QString& title);

    // ---- The cached tree ----
    // Drops every cached list and asks the data source for the top level again (a reset).
    void reloadAll();
    // Whether the item is shown somewhere in the cached tree (nullptr, the root, always is).
    bool contains(OutlineItem item) const;
    // The item's cached children, nullptr when they were never asked (or were forgotten).
    const std::vector<OutlineItem>* loadedChildren(OutlineItem item) const;
    // Replaces the item's cached children. With keepIdentical, an unchanged list (same
    // objects in the same order) is kept together with everything cached below it; otherwise
    // the old rows are removed and the new ones inserted. Returns whether rows changed.
    bool setChildren(OutlineItem item, std::vector<OutlineItem> children, bool keepIdentical);
    // Forgets the item's cached children and everything below them (rows are removed).
    void forgetChildren(OutlineItem item);
    // Announces that the item's cell values changed.
    void itemChanged(OutlineItem item);
    // Announces that the cell values of all the item's cached children changed.
    void childrenChanged(OutlineItem item);

    QModelIndex indexForItem(OutlineItem item, int column = 0) const;
    OutlineItem itemForIndex(const QModelIndex& index) const;
    // The parent the item is shown under; nullptr for the top level and for unknown items.
    OutlineItem parentOf(OutlineItem item) const;
    // The top level's items, in order.
    const std::vector<OutlineItem>& topLevel() const { return m_root.children; }
    // The first-column index of every item whose cached children are not empty.
    std::vector<QModelIndex> itemsWithLoadedChildren() const;

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Branch;
    struct Location {
        Branch* parent = nullptr;
        int row = 0;
    };
    struct Branch {
        OutlineItem item = nullptr;
        Location place; // where item is shown; no parent for the root
        std::vector<OutlineItem> children;
    };

    Branch* branchOf(OutlineItem item) const;
    Branch* branchForParentIndex(const QModelIndex& parent) const;
    QModelIndex indexOfBranchOwner(const Branch* branch) const;
    // The hash from items to where they are shown, made afresh when it was dropped.
    const QHash<OutlineItem, Location>& locations() const;
    void registerChildren(Branch* branch) const;
    // Unregisters the branch's children and frees every branch below it (not the branch).
    void dropDescendants(Branch* branch);

    OutlineDataSource* m_dataSource = nullptr;
    std::vector<Column> m_columns;
    Branch m_root;
    std::unordered_map<OutlineItem, std::unique_ptr<Branch>> m_branches;
    // Valid while m_locationsMade; otherwise empty until the next lookup.
    mutable QHash<OutlineItem, Location> m_locations;
    mutable bool m_locationsMade = true;
};

} // namespace qs
