/*
 * Draws one row straight from the model index: the style paints the selection panel first, then
 * the icon and the name go over it. Nothing is kept between calls, so a change of Cut mark or icon
 * needs only a repaint. The painter's opacity, font and pen are changed between save and restore,
 * so the next row starts from the old state.
 */
#include "views/FileBrowserCell.h"

#include "model/IconCache.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPointer>

namespace qs {

void FileBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem inset = option;
    initStyleOption(&inset, index);
    inset.rect = option.rect.adjusted(horizontalInset, 0, -horizontalInset, 0);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &inset, painter, widget);

    const std::optional<FileURL> url = FileURL::fromAbsoluteString(index.data(Qt::UserRole).toString());
    painter->save();
    // The panel is already painted here, so a cut row keeps its highlight at full strength.
    if (url && isCut && isCut(*url))
        painter->setOpacity(cutOpacity);
    const QRect iconRect(inset.rect.left(), inset.rect.top() + (inset.rect.height() - iconSide) / 2, iconSide, iconSide);
    if (url) {
        // The icon comes from what the URL says (folder or by name); a view that gets a better
        // icon later is drawn again.
        QPointer<QWidget> canvas = const_cast<QWidget*>(widget);
        // Rows are painted on the view's viewport, so that is the widget to update; the guarded
        // pointer covers a view destroyed before a later icon arrives.
        if (auto* view = qobject_cast<QAbstractItemView*>(canvas.data()))
            canvas = view->viewport();
        const QPixmap icon = IconCache::icon(*url, [canvas] {
            if (canvas)
                canvas->update();
        }).pixmap(iconSide, iconSide);
        painter->drawPixmap(iconRect, icon);
    }
    painter->setFont(SystemFont::sized(inset.font, fontPoints));
    painter->setPen(inset.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect textRect = inset.rect.adjusted(iconSide + iconToText, 0, 0, 0);
    // The width comes from the font set just above, so the font must be set first.
    const QString name = painter->fontMetrics().elidedText(PlainText::displayName(index.data(Qt::DisplayRole).toString()), Qt::ElideMiddle, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter->restore();
}

QSize FileBrowserCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(ColumnBrowser::rowHeight);
    return size;
}

} // namespace qs
