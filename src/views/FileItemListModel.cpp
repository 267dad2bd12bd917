#include "views/FileItemListModel.h"

#include "model/IconCache.h"

namespace qs {

FileItemListModel::FileItemListModel(const std::vector<FileItem>& items, QObject* parent)
    : QAbstractListModel(parent), m_items(items), m_rows(int(items.size()))
{
}

int FileItemListModel::rowCount(const QModelIndex& parent) const
{
    // The row count is the one announced by the last reset, so the views never see the
    // vector change under them.
    return parent.isValid() ? 0 : m_rows;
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
        return IconCache::icon(item.url);
    default:
        return {};
    }
}

void FileItemListModel::reload()
{
    beginResetModel();
    m_rows = int(m_items.size());
    endResetModel();
}

} // namespace qs
