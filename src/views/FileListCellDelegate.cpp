/*
 * Paints list cells from the model's roles and runs the in-place rename. For a paint, paintedRoles
 * fetches the cell's facts, then paintName or the metadata branch draws them, with cellIcon
 * choosing between symbol, thumbnail and file icon. A picture that arrives later only triggers a
 * repaint, and that paint looks it up again. An edit passes through createEditor, setEditorData,
 * setModelData when it is committed, and destroyEditor, which share the mutable session members;
 * the callbacks run last.
 */
#include "views/FileListCellDelegate.h"

#include "model/IconCache.h"
#include "model/ThumbnailCache.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/SystemFont.h"
#include "views/FileListCell.h"
#include "views/NameEditing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <array>
#include <utility>

namespace qs {

namespace {

// Thumbnails are asked for at this scale when the view is in no window yet.
constexpr double scaleWithoutWindow = 2;

QColor textColor(const QStyleOptionViewItem& option, FileListCell::Kind kind)
{
    // Selection wins over the cell kind: selected metadata is not subdued.
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    QColor color = option.palette.color(QPalette::Text);
    if (kind == FileListCell::Kind::metadata)
        color.setAlphaF(0.6f); // the secondary label colour: the text colour, subdued
    return color;
}

QRect centredSquare(int left, const QRect& cell, int side)
{
    // An 18 point square in a 26 point row starts (26 - 18) / 2 = 4 points below the top.
    return {left, cell.top() + (cell.height() - side) / 2, side, side};
}

} // namespace

FileListCellDelegate::FileListCellDelegate(QObject* parent) : QStyledItemDelegate(parent) { }

FileListCellDelegate::PaintedRoles FileListCellDelegate::paintedRoles(const QModelIndex& index)
{
    // One request for all of them: the model builds the cell once.
    std::array<QModelRoleData, 6> values {QModelRoleData(FileListCell::KindRole), QModelRoleData(FileListCell::OpacityRole),
        QModelRoleData(FileListCell::TagColorRole), QModelRoleData(FileListCell::URLRole),
        QModelRoleData(FileListCell::WantsThumbnailRole), QModelRoleData(FileListCell::SymbolRole)};
    index.multiData(values);
    PaintedRoles roles;
    roles.kind = FileListCell::Kind(values[0].data().toInt());
    // An absent opacity keeps the default of 1; converting the invalid value would give 0 and make
    // the cell's content invisible.
    if (values[1].data().isValid())
        roles.opacity = values[1].data().toDouble();
    if (values[2].data().isValid())
        roles.tagColor = values[2].data().value<QColor>();
    roles.url = values[3].data().toString();
    roles.wantsThumbnail = values[4].data().toBool();
    roles.symbol = values[5].data().toString();
    return roles;
}

QIcon FileListCellDelegate::cellIcon(const QModelIndex& index, const QWidget* view) const
{
    return cellIcon(paintedRoles(index), view);
}

QIcon FileListCellDelegate::cellIcon(const PaintedRoles& roles, const QWidget* view) const
{
    // A row that is no file shows its symbol.
    if (!roles.symbol.isEmpty())
        return Symbols::icon(roles.symbol);
    // The row's record says what the icon is; the file itself is never looked at here (a
    // document known only by its bytes is read in the background, then redrawn).
    const FileURL url = FileURL::fromAbsoluteString(roles.url).value_or(FileURL());
    // The rows are drawn on a scroll area's viewport; repaint that when a better picture arrives.
    QWidget* canvas = const_cast<QWidget*>(view);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(canvas))
        canvas = area->viewport();
    // The view may be gone by the time a picture arrives; the pointer is then null and the repaint
    // is skipped.
    QPointer<QWidget> target = canvas;
    auto repaint = [target] {
        if (target)
            target->update();
    };
    if (!roles.wantsThumbnail)
        return IconCache::icon(url, repaint);
    // A top-level widget has no window handle until its native window exists, so the fallback
    // scale covers that case too.
    const QWindow* window = view && view->window() ? view->window()->windowHandle() : nullptr;
    const double scale = window ? window->devicePixelRatio() : scaleWithoutWindow;
    // Checked before the cache is asked, so a row painted again while its thumbnail is pending
    // does not register a second wait whose ID would replace the first in the map.
    if (m_thumbnailWaits.contains(url))
        return IconCache::icon(url, repaint); // asked already; the answer repaints
    QPointer<const FileListCellDelegate> self = this;
    ThumbnailCache::WaitID wait = 0;
    const auto cached = ThumbnailCache::thumbnail(url, thumbnailSize, scale, [target, self, url](std::optional<QImage> image) {
        // The entry goes even when no image came, so a later paint may ask again. The guard covers
        // a delegate destroyed before the answer.
        if (self)
            self->m_thumbnailWaits.erase(url);
        if (image && target)
            target->update();
    }, &wait);
    // A cached thumbnail can still be judged illegible at 18 points; the file icon is shown then.
    if (cached)
        return ThumbnailCache::isLegibleAt(*cached, iconSize) ? QIcon(QPixmap::fromImage(*cached)) : IconCache::icon(url, repaint);
    // Zero is the initial value and means no wait was registered, so there is nothing to withdraw
    // later.
    if (wait)
        m_thumbnailWaits[url] = wait;
    return IconCache::icon(url, repaint);
}

void FileListCellDelegate::withdrawThumbnailsExcept(const std::unordered_set<FileURL>& inSight)
{
    for (auto it = m_thumbnailWaits.begin(); it != m_thumbnailWaits.end();) {
        if (inSight.contains(it->first)) {
            ++it;
            continue;
        }
        // The size has to be the one cellIcon asked with, and the ID the one it was handed for
        // this file.
        ThumbnailCache::cancel(it->first, thumbnailSize, it->second);
        it = m_thumbnailWaits.erase(it);
    }
}

void FileListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    const PaintedRoles roles = paintedRoles(index);
    painter->save();
    // Drawn before the opacity is set, so the row's background and selection stay at full strength
    // and only the cell's content fades.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    painter->setOpacity(roles.opacity);
    if (roles.kind == FileListCell::Kind::name) {
        paintName(painter, opt, roles);
    } else {
        // A cell 100 points wide leaves 100 - 4 - 8 = 88 for the text.
        const QRect textRect = option.rect.adjusted(metadataLeading, 0, -metadataTrailing, 0);
        // The font is set first because fontMetrics below measures with the painter's current
        // font, and the elision depends on it.
        painter->setFont(SystemFont::sized(opt.font, metadataFontPoints));
        painter->setPen(textColor(opt, FileListCell::Kind::metadata));
        const QString text = painter->fontMetrics().elidedText(PlainText::displayName(opt.text), Qt::ElideMiddle, textRect.width());
        painter->drawText(textRect, int(opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

void FileListCellDelegate::paintName(QPainter* painter, const QStyleOptionViewItem& opt, const PaintedRoles& roles) const
{
    const QRect cell = opt.rect;
    const QRect iconRect = centredSquare(cell.left() + iconLeading, cell, iconSize);
    cellIcon(roles, opt.widget).paint(painter, iconRect, Qt::AlignCenter);

    if (const auto& tag = roles.tagColor) {
        const QRect dot = centredSquare(cell.right() - tagDotTrailing - tagDotSize, cell, tagDotSize);
        // The hint and brush stay set until paint restores the painter; the pen is set again
        // below, or the label would be drawn with none.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(*tag);
        painter->drawEllipse(dot);
    }

    const QRect label = labelRect(opt, roles.tagColor.has_value());
    painter->setFont(SystemFont::sized(opt.font, nameFontPoints));
    painter->setPen(textColor(opt, FileListCell::Kind::name));
    const QString text = painter->fontMetrics().elidedText(PlainText::displayName(opt.text), Qt::ElideMiddle, label.width());
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Shared by painting and the editor's geometry, so the edited name sits where the drawn one was.
// For a cell spanning x 0 to 199, the label starts at 4 + 18 + 8 = 30 and ends at 191, or at 175
// with a tag dot, which itself starts at 183.
QRect FileListCellDelegate::labelRect(const QStyleOptionViewItem& option, bool hasTagDot) const
{
    const QRect cell = option.rect;
    const int left = cell.left() + iconLeading + iconSize + iconToLabel;
    // The label ends where the tag dot begins, and a gap before it when there is a dot.
    int right = cell.right() - tagDotTrailing;
    if (hasTagDot)
        right -= tagDotSize + tagDotGap;
    // In a column too narrow for the icon, right falls below left; the maximum keeps the rectangle
    // one point wide instead of giving it a negative width.
    return QRect(QPoint(left, cell.top()), QPoint(std::max(left, right), cell.bottom()));
}

QSize FileListCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight);
    return size;
}

QWidget* FileListCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (paintedRoles(index).kind != FileListCell::Kind::name)
        return nullptr; // metadata cells never edit
    auto* editor = new QLineEdit(parent);
    editor->setFont(SystemFont::sized(option.font, nameFontPoints));
    m_editor = editor;
    // A session that closes without setModelData must find no name here, or it would commit one
    // from before.
    m_committed.reset();
    return editor;
}

void FileListCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* field = qobject_cast<QLineEdit*>(editor);
    if (!field)
        return;
    // Kept as the baseline that setModelData compares the typed name with.
    m_originalName = index.data(Qt::DisplayRole).toString();
    field->setText(m_originalName);
}

void FileListCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    // The name goes to the commit callback when the editor closes, not into the model: the
    // list shows the disk, and the disk changes only when the rename succeeds.
    if (auto* field = qobject_cast<QLineEdit*>(editor))
        m_committed = NameEditing::committedName(field->text(), m_originalName);
}

void FileListCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    editor->setGeometry(labelRect(option, paintedRoles(index).tagColor.has_value()));
}

void FileListCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Compared before the base class disposes of the editor. Closing an editor that is not the
    // current one leaves the session and its callbacks alone.
    const bool wasSession = editor == m_editor;
    QStyledItemDelegate::destroyEditor(editor, index);
    if (!wasSession)
        return;
    // The session is cleared before the callbacks run, so one that opens another editor starts
    // from clean state and nothing here overwrites it afterwards.
    m_editor = nullptr;
    const std::optional<QString> committed = std::exchange(m_committed, std::nullopt);
    // Copies: either callback may replace them for the next session.
    const auto commit = onRenameCommit;
    const auto end = onRenameEnd;
    // The commit comes before the end callback, which also runs when there is no name to commit.
    if (committed && commit)
        commit(*committed);
    if (end)
        end();
}

void FileListCellDelegate::selectBaseName()
{
    if (m_editor)
        m_editor->setSelection(0, NameEditing::baseNameLength(m_editor->text()));
}

} // namespace qs
