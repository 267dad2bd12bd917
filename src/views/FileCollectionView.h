#pragma once

#include <QListView>

namespace qs {

// The icon grid and the gallery's strip.
class FileCollectionView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
};

} // namespace qs
