#pragma once

#include "platform/foundation/FileURL.h"

#include <QStyledItemDelegate>

#include <functional>

namespace qs {

// A row of the column browser: the file's 16-point icon and its name as stored on disk (the
// raw last path component, extension included), 8 points in from both column edges, with the
// selection highlight inset the same way. The icon is a copy at the row's size; the cached
// icon is never resized. A row marked by Cut draws its icon and name dimmed.
class FileBrowserCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int horizontalInset = 8;
    static constexpr int iconSide = 16;
    static constexpr int fontPoints = 13;
    static constexpr int iconToText = 4;
    // The opacity of a row marked by Cut, as in the other views.
    static constexpr double cutOpacity = 0.4;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether an item is marked by Cut, asked each time a row is drawn.
    std::function<bool(const FileURL&)> isCut;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qs
