/*
 * Serves a file list to item views as flat rows, looking up names and icons on demand and swapping
 * the stored list only inside a model reset, so views drop their old indexes.
 */
#include "views/FileItemListModel.h"

#include "model/IconCache.h"

namespace qs {

FileItemListModel::FileItemListModel(QObject* parent) : QAbstractListModel(parent) { }

int FileItemListModel::rowCount(const QModelIndex& parent) const
{
    // Items have no children, so a valid parent yields zero rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FileItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const FileItem& item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item.name;
    case Qt::DecorationRole:
        return IconCache::icon(item.url, item.isDirectory);
    default:
        return {};
    }
}

void FileItemListModel::reload(const FileItemList& items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

} // namespace qs
