#pragma once

#include "model/FileItem.h"

#include <QAbstractListModel>

#include <vector>

namespace qs {

// The pane's shown items as one flat list with names and icons, for the icon grid and the
// gallery's strip. It reads the pane's vector in place; reload() after it changed.
class FileItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    FileItemListModel(const std::vector<FileItem>& items, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void reload();

private:
    const std::vector<FileItem>& m_items;
    int m_rows = 0;
};

} // namespace qs
