#pragma once

#include "support/DrawnTexts.h"
#include "views/FileListCell.h"
#include "views/FileListCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>

namespace qs::test {

// What a cell of the given kind and width shows of a text, drawn in the application's font:
// the texts drawn, in order, and whether they all sit on one baseline.
struct ShownCell {
    QString text;
    bool oneLine = true;
};

inline ShownCell paintedCell(FileListCell::Kind kind, const QString& text, int width)
{
    QStandardItemModel model(1, 1);
    const QModelIndex index = model.index(0, 0);
    model.setData(index, text, Qt::DisplayRole);
    model.setData(index, int(kind), FileListCell::KindRole);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, FileListCellDelegate::rowHeight);
    option.font = QApplication::font();
    option.palette = QApplication::palette();

    TextRecorder device(QSize(1000, 100));
    {
        QPainter painter(&device);
        FileListCellDelegate().paint(&painter, option, index);
    }
    ShownCell shown;
    for (const DrawnText& piece : device.drawn) {
        shown.text += piece.text;
        shown.oneLine = shown.oneLine && piece.at.y() == device.drawn.front().at.y();
    }
    return shown;
}

} // namespace qs::test
