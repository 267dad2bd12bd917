#pragma once

#include "model/FileItemList.h"

#include <QAbstractListModel>

#include <vector>

namespace qs {

// The pane's shown items as one flat list with names and icons, for the icon grid and the
// gallery's strip. It shows the list it was last given (sharing it, not copying it).
class FileItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileItemListModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void reload(const FileItemList& items);

private:
    FileItemList m_items;
};

} // namespace qs
