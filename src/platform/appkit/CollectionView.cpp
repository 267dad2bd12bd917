// The collection view: a fixed-cell flow layout computed from item numbers, records for the
// items in sight only, and a selection of ranges.
//
// A flow that scrolls sideways (the gallery's strip) is the vertical one turned on its side:
// the geometry below works in "flow space", where lines run down and items run across a line,
// and turns rectangles and points over for a horizontal flow.
#include "platform/appkit/CollectionView.h"

#include "platform/appkit/ItemViewSelection.h"
#include "platform/appkit/Pasteboard.h"

#include <QAbstractListModel>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyleOptionRubberBand>

#include <algorithm>
#include <chrono>

namespace qs {

namespace {

// A drag shows at most this many points of its first item, so the image of a drag of every
// item of a huge folder costs one small picture.
constexpr int dragImageSide = 64;

// A band past the view's edge scrolls it this often, by the pointer's distance past the edge
// up to the cap: the further out, the faster.
constexpr std::chrono::milliseconds bandScrollInterval {30};
constexpr int bandScrollStepCap = 60;

// How far, and which way, `position` lies past the span [0, length).
int distancePast(int position, int length)
{
    if (position < 0)
        return std::max(position, -bandScrollStepCap);
    if (position >= length)
        return std::min(position - length + 1, bandScrollStepCap);
    return 0;
}

QRect turnedOver(const QRect& rect) { return {rect.y(), rect.x(), rect.height(), rect.width()}; }
QPoint turnedOver(const QPoint& point) { return {point.y(), point.x()}; }
QSize turnedOver(const QSize& size) { return {size.height(), size.width()}; }

// Rounds towards minus infinity, where the division of int rounds towards zero: a point left of
// or above the first cell lies before it, not in it.
int floorDivision(int value, int step)
{
    return value >= 0 ? value / step : -((-value + step - 1) / step);
}

// The rectangle between two corners, whichever way they lie from each other.
QRect spanning(const QPoint& one, const QPoint& other)
{
    return QRect(QPoint(std::min(one.x(), other.x()), std::min(one.y(), other.y())),
        QPoint(std::max(one.x(), other.x()), std::max(one.y(), other.y())));
}

} // namespace

void CollectionViewItem::setNeedsDisplay() const
{
    if (m_view && m_index >= 0)
        m_view->viewport()->update(m_view->frameForItem(m_index));
}

// The list model behind the selection: rows are item numbers, and it holds nothing but their count.
class CollectionView::ItemCountModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    // Items dragged out may be copied or moved; the destination picks (Shift moves, Ctrl copies).
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    void setCount(int count)
    {
        beginResetModel();
        m_count = count;
        endResetModel();
    }

private:
    int m_count = 0;
};

CollectionView::CollectionView(QWidget* parent) : QAbstractItemView(parent), m_model(new ItemCountModel(this))
{
    setModel(m_model);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectItems);
    setDragEnabled(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setAcceptDrops(true);
    setEditTriggers(NoEditTriggers);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    m_bandScroll.setInterval(bandScrollInterval);
    connect(&m_bandScroll, &QTimer::timeout, this, &CollectionView::scrollBandOnce);
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(const CollectionFlowLayout& layout)
{
    m_layout = layout;
    m_layout.itemSize = layout.itemSize.expandedTo(QSize(1, 1));
    const bool vertical = layout.scrollDirection == Qt::Vertical;
    setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateGeometries();
    viewport()->update();
}

void CollectionView::registerItem(const QString& identifier, ItemFactory factory)
{
    m_factories[identifier] = std::move(factory);
}

CollectionViewItem* CollectionView::makeItem(const QString& identifier, int index)
{
    std::unique_ptr<CollectionViewItem> item;
    auto& pool = m_reusePool[identifier];
    if (!pool.empty()) {
        item = std::move(pool.back());
        pool.pop_back();
    } else if (const auto factory = m_factories.find(identifier); factory != m_factories.end() && factory->second) {
        item = factory->second();
    }
    if (!item)
        return nullptr;
    item->m_view = this;
    item->m_identifier = identifier;
    item->m_index = index;
    item->m_selected = index >= 0 && index < m_count && selectionModel()
        && selectionModel()->isSelected(m_model->index(index));
    CollectionViewItem* made = item.get();
    if (auto shown = m_visible.find(index); shown != m_visible.end())
        recycle(std::move(shown->second));
    m_visible[index] = std::move(item);
    return made;
}

void CollectionView::recycle(std::unique_ptr<CollectionViewItem> item)
{
    if (!item)
        return;
    item->prepareForReuse();
    item->m_view = nullptr;
    item->m_index = -1;
    item->m_selected = false;
    m_reusePool[item->m_identifier].push_back(std::move(item));
}

void CollectionView::reloadData()
{
    for (auto& [index, item] : std::exchange(m_visible, {}))
        recycle(std::move(item));
    m_count = m_dataSource ? std::max(0, m_dataSource->numberOfItems(*this)) : 0;
    m_model->setCount(m_count);
    updateGeometries();
    updateVisibleItems();
    viewport()->update();
}

CollectionViewItem* CollectionView::itemAt(int index) const
{
    const auto found = m_visible.find(index);
    return found == m_visible.end() ? nullptr : found->second.get();
}

// ---- Geometry ----

int CollectionView::itemsPerLine() const
{
    const bool vertical = m_layout.scrollDirection == Qt::Vertical;
    const QMargins& insets = m_layout.sectionInsets;
    const int across = vertical ? viewport()->width() - insets.left() - insets.right()
                                : viewport()->height() - insets.top() - insets.bottom();
    const int item = vertical ? m_layout.itemSize.width() : m_layout.itemSize.height();
    return std::max(1, (across + m_layout.interItemSpacing) / (item + m_layout.interItemSpacing));
}

int CollectionView::lineCount() const
{
    const int perLine = itemsPerLine();
    return (m_count + perLine - 1) / perLine;
}

QSize CollectionView::contentSize() const
{
    // In flow space: lines run down.
    const bool vertical = m_layout.scrollDirection == Qt::Vertical;
    const QMargins& insets = m_layout.sectionInsets;
    const QSize item = vertical ? m_layout.itemSize : turnedOver(m_layout.itemSize);
    const int lines = lineCount();
    const int lineStart = vertical ? insets.top() : insets.left();
    const int lineEnd = vertical ? insets.bottom() : insets.right();
    const int length = lineStart + lines * item.height() + std::max(0, lines - 1) * m_layout.lineSpacing + lineEnd;
    const int across = vertical ? viewport()->width() : viewport()->height();
    return vertical ? QSize(across, length) : QSize(length, across);
}

QRect CollectionView::frameForItem(int index) const
{
    if (index < 0)
        return {};
    const bool vertical = m_layout.scrollDirection == Qt::Vertical;
    const QMargins& insets = m_layout.sectionInsets;
    const QSize item = vertical ? m_layout.itemSize : turnedOver(m_layout.itemSize);
    const int perLine = itemsPerLine();
    const int line = index / perLine;
    const int position = index % perLine;
    const int acrossStart = vertical ? insets.left() : insets.top();
    const int lineStart = vertical ? insets.top() : insets.left();
    const QRect flow(acrossStart + position * (item.width() + m_layout.interItemSpacing),
        lineStart + line * (item.height() + m_layout.lineSpacing), item.width(), item.height());
    const QRect content = vertical ? flow : turnedOver(flow);
    return content.translated(-horizontalOffset(), -verticalOffset());
}

QItemSelection CollectionView::itemsIn(const QRect& contentRect) const
{
    QItemSelection selection;
    if (m_count == 0 || !contentRect.isValid())
        return selection;
    const bool vertical = m_layout.scrollDirection == Qt::Vertical;
    const QMargins& insets = m_layout.sectionInsets;
    const QRect flow = vertical ? contentRect : turnedOver(contentRect);
    const QSize item = vertical ? m_layout.itemSize : turnedOver(m_layout.itemSize);
    const int acrossStart = vertical ? insets.left() : insets.top();
    const int lineStart = vertical ? insets.top() : insets.left();
    const int lineStep = item.height() + m_layout.lineSpacing;
    const int itemStep = item.width() + m_layout.interItemSpacing;
    // Cell k of a line (or line k) spans start + k·step ... start + k·step + length − 1; it
    // meets the rectangle from its first cell that ends at or after the rectangle's near edge
    // to its last cell that begins at or before the far edge. Gaps between cells meet nothing.
    const auto firstMeeting = [](int from, int start, int step, int length) { return floorDivision(from - start - length, step) + 1; };
    const auto lastMeeting = [](int to, int start, int step) { return floorDivision(to - start, step); };
    const int firstLine = std::max(0, firstMeeting(flow.top(), lineStart, lineStep, item.height()));
    const int lastLine = std::min(lineCount() - 1, lastMeeting(flow.bottom(), lineStart, lineStep));
    const int firstPosition = std::max(0, firstMeeting(flow.left(), acrossStart, itemStep, item.width()));
    const int lastPosition = std::min(itemsPerLine() - 1, lastMeeting(flow.right(), acrossStart, itemStep));
    if (firstLine > lastLine || firstPosition > lastPosition)
        return selection;
    const int perLine = itemsPerLine();
    for (int line = firstLine; line <= lastLine; ++line) {
        const int first = line * perLine + firstPosition;
        const int last = std::min(line * perLine + lastPosition, m_count - 1);
        if (first <= last)
            selection.append(QItemSelectionRange(m_model->index(first), m_model->index(last)));
    }
    return selection;
}

std::pair<int, int> CollectionView::visibleRange() const
{
    const QRect content = viewport()->rect().translated(horizontalOffset(), verticalOffset());
    const QItemSelection shown = itemsIn(content);
    if (shown.isEmpty())
        return {0, -1};
    return {shown.first().top(), shown.last().bottom()};
}

std::optional<int> CollectionView::indexPathForItem(const QPoint& point) const
{
    const QItemSelection at = itemsIn(QRect(point + QPoint(horizontalOffset(), verticalOffset()), QSize(1, 1)));
    if (at.isEmpty())
        return std::nullopt; // in the spacing between cells, or past the last item
    return at.first().top();
}

std::optional<CollectionView::DropTarget> CollectionView::dropTarget(const QPoint& point) const
{
    if (const std::optional<int> on = indexPathForItem(point))
        return DropTarget {DropTarget::Kind::onItem, *on};
    if (!viewport()->rect().contains(point))
        return std::nullopt;
    // Between cells: the nearest cell, and before or after it along the order of the items
    // (across a line when lines hold several items, else from line to line).
    if (m_count == 0)
        return DropTarget {DropTarget::Kind::beforeItem, 0};
    const bool vertical = m_layout.scrollDirection == Qt::Vertical;
    const QMargins& insets = m_layout.sectionInsets;
    const QPoint content = point + QPoint(horizontalOffset(), verticalOffset());
    const QPoint flow = vertical ? content : turnedOver(content);
    const QSize item = vertical ? m_layout.itemSize : turnedOver(m_layout.itemSize);
    const int acrossStart = vertical ? insets.left() : insets.top();
    const int lineStart = vertical ? insets.top() : insets.left();
    const int perLine = itemsPerLine();
    const int line = std::clamp((flow.y() - lineStart) / (item.height() + m_layout.lineSpacing), 0, lineCount() - 1);
    const int position = std::clamp((flow.x() - acrossStart) / (item.width() + m_layout.interItemSpacing), 0, perLine - 1);
    const int nearest = std::min(line * perLine + position, m_count - 1);
    const QRect cell = frameForItem(nearest);
    const bool acrossLine = perLine > 1;
    const bool alongX = vertical == acrossLine;
    const bool before = alongX ? point.x() < cell.center().x() : point.y() < cell.center().y();
    return DropTarget {DropTarget::Kind::beforeItem, before ? nearest : nearest + 1};
}

// ---- QAbstractItemView ----

QRect CollectionView::visualRect(const QModelIndex& index) const
{
    return index.isValid() && index.model() == m_model ? frameForItem(index.row()) : QRect();
}

void CollectionView::scrollToItem(int index)
{
    if (index < 0 || index >= m_count)
        return;
    const QRect cell = frameForItem(index);
    const QRect area = viewport()->rect();
    if (area.contains(cell))
        return;
    if (m_layout.scrollDirection == Qt::Vertical) {
        const int top = cell.top() + verticalOffset();
        const int value = cell.top() < 0 ? top - m_layout.sectionInsets.top()
                                         : top + cell.height() + m_layout.sectionInsets.bottom() - area.height();
        verticalScrollBar()->setValue(value);
    } else {
        const int left = cell.left() + horizontalOffset();
        const int value = cell.left() < 0 ? left - m_layout.sectionInsets.left()
                                          : left + cell.width() + m_layout.sectionInsets.right() - area.width();
        horizontalScrollBar()->setValue(value);
    }
}

void CollectionView::scrollTo(const QModelIndex& index, ScrollHint)
{
    if (index.isValid())
        scrollToItem(index.row());
}

QModelIndex CollectionView::indexAt(const QPoint& point) const
{
    const std::optional<int> index = indexPathForItem(point);
    return index ? m_model->index(*index) : QModelIndex();
}

QModelIndex CollectionView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    if (m_count == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int perLine = itemsPerLine();
    const bool vertical = m_layout.scrollDirection == Qt::Vertical;
    const int lineStep = vertical ? perLine : 1;
    const int itemStep = vertical ? 1 : perLine;
    const QSize item = m_layout.itemSize;
    const int pageLines = std::max(1, vertical ? viewport()->height() / (item.height() + m_layout.lineSpacing)
                                               : viewport()->width() / (item.width() + m_layout.lineSpacing));
    int next = current;
    switch (cursorAction) {
    case MoveLeft: next = current < 0 ? 0 : current - itemStep; break;
    case MoveRight: next = current < 0 ? 0 : current + itemStep; break;
    case MoveUp: next = current < 0 ? 0 : current - lineStep; break;
    case MoveDown: next = current < 0 ? 0 : current + lineStep; break;
    case MovePrevious: next = current - 1; break;
    case MoveNext: next = current + 1; break;
    case MoveHome: next = 0; break;
    case MoveEnd: next = m_count - 1; break;
    case MovePageUp: next = current - pageLines * perLine; break;
    case MovePageDown: next = current + pageLines * perLine; break;
    }
    if (next < 0 || next >= m_count) {
        // A step off the ends stops at the first or last item; arrows that would leave the
        // grid sideways stay put.
        if (cursorAction == MovePageUp || cursorAction == MoveHome)
            next = 0;
        else if (cursorAction == MovePageDown || cursorAction == MoveEnd)
            next = m_count - 1;
        else
            next = std::clamp(current, 0, m_count - 1);
    }
    return m_model->index(next);
}

int CollectionView::horizontalOffset() const { return horizontalScrollBar()->value(); }
int CollectionView::verticalOffset() const { return verticalScrollBar()->value(); }
bool CollectionView::isIndexHidden(const QModelIndex&) const { return false; }

void CollectionView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    // A Shift-click or Shift+arrow comes as the line from the anchor's centre to the new item:
    // it takes the items from one to the other in their order, as a list does, not the block
    // of cells between them that a band takes.
    if (state() != DragSelectingState) {
        const std::optional<int> anchor = indexPathForItem(rect.topLeft());
        const std::optional<int> end = indexPathForItem(rect.bottomRight());
        if (anchor && end && *anchor != *end) {
            selectionModel()->select(QItemSelection(m_model->index(std::min(*anchor, *end)), m_model->index(std::max(*anchor, *end))), command);
            return;
        }
    }
    // The toolkit's rectangle runs from where the gesture began to the pointer, which may lie
    // above or left of it.
    const QRect content = spanning(rect.topLeft(), rect.bottomRight()).translated(horizontalOffset(), verticalOffset());
    QItemSelection selection = itemsIn(content);
    // A click, not a band: only the cell under the point.
    if (rect.width() <= 1 && rect.height() <= 1 && !indexPathForItem(rect.topLeft()))
        selection.clear();
    selectionModel()->select(selection, command);
}

QRegion CollectionView::visualRegionForSelection(const QItemSelection&) const
{
    return viewport()->rect();
}

void CollectionView::selectionChanged(const QItemSelection&, const QItemSelection&)
{
    for (auto& [index, item] : m_visible)
        if (index < m_count)
            item->setSelected(selectionModel()->isSelected(m_model->index(index)));
    viewport()->update();
}

std::vector<int> CollectionView::selectionIndexPaths() const
{
    std::vector<int> indexes;
    if (!selectionModel())
        return indexes;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            indexes.push_back(row);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

void CollectionView::selectItems(const std::vector<int>& indexes, bool scroll)
{
    QItemSelection selection;
    for (int index : indexes)
        if (index >= 0 && index < m_count)
            selection.merge(QItemSelection(m_model->index(index), m_model->index(index)), QItemSelectionModel::Select);
    // The arrow keys and Shift-clicks continue from the first of them.
    const bool first = !indexes.empty() && indexes.front() >= 0 && indexes.front() < m_count;
    selectWithCurrent(*this, selection, first ? m_model->index(indexes.front()) : QModelIndex());
    if (first && scroll)
        scrollToItem(indexes.front());
}

void CollectionView::updateGeometries()
{
    const QSize content = contentSize();
    const QSize area = viewport()->size();
    if (m_layout.scrollDirection == Qt::Vertical) {
        verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
        verticalScrollBar()->setPageStep(area.height());
        verticalScrollBar()->setSingleStep(m_layout.itemSize.height() / 4 + 1);
        horizontalScrollBar()->setRange(0, 0);
    } else {
        horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
        horizontalScrollBar()->setPageStep(area.width());
        horizontalScrollBar()->setSingleStep(m_layout.itemSize.width() / 4 + 1);
        verticalScrollBar()->setRange(0, 0);
    }
    QAbstractItemView::updateGeometries();
}

void CollectionView::updateVisibleItems()
{
    if (m_updatingItems)
        return;
    m_updatingItems = true;
    const auto [first, last] = isVisible() ? visibleRange() : std::pair {0, -1};
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it->first < first || it->first > last || it->first >= m_count) {
            std::unique_ptr<CollectionViewItem> leaving = std::move(it->second);
            it = m_visible.erase(it);
            recycle(std::move(leaving));
        } else {
            ++it;
        }
    }
    if (m_dataSource)
        for (int index = first; index <= last; ++index)
            if (!m_visible.contains(index))
                m_dataSource->itemForRepresentedObjectAt(*this, index);
    m_updatingItems = false;
}

void CollectionView::paintEvent(QPaintEvent* event)
{
    updateVisibleItems();
    QPainter painter(viewport());
    const QPalette& colours = palette();
    for (const auto& [index, item] : m_visible) {
        const QRect cell = frameForItem(index);
        if (cell.intersects(event->rect()))
            item->paint(painter, cell, colours);
    }
    if (const std::optional<QRect> band = selectionBand()) {
        QStyleOptionRubberBand option;
        option.initFrom(this);
        option.shape = QRubberBand::Rectangle;
        option.opaque = false;
        option.rect = *band;
        style()->drawControl(QStyle::CE_RubberBand, &option, &painter, this);
    }
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
    updateVisibleItems();
}

void CollectionView::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        for (auto& [index, item] : m_visible)
            item->appearanceChanged();
        viewport()->update();
    }
}

void CollectionView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    updateVisibleItems();
}

// ---- The band ----
//
// The toolkit's own band selects only while the pointer is over an item and measures from a
// press point it keeps only for some modifiers, so a press on empty space is followed here:
// every position of the pointer selects the items the rectangle covers now.

void CollectionView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_band.reset();
    m_bandScroll.stop();
    if (event->button() != Qt::LeftButton || indexPathForItem(point) || !selectionModel()) {
        QAbstractItemView::mousePressEvent(event);
        return;
    }
    Band band;
    band.origin = point + QPoint(horizontalOffset(), verticalOffset());
    band.end = point;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        band.kept = selectionModel()->selection();
    else
        selectionModel()->clearSelection(); // a click on empty space selects nothing
    m_band = std::move(band);
    event->accept();
}

void CollectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_band) {
        QAbstractItemView::mouseMoveEvent(event);
        return;
    }
    if (event->buttons().testFlag(Qt::LeftButton))
        followBand(event->position().toPoint());
    else
        m_band.reset(); // the release went elsewhere
    updateBandScrolling();
    viewport()->update();
    event->accept();
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_band || event->button() != Qt::LeftButton) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    followBand(event->position().toPoint());
    m_band.reset();
    updateBandScrolling();
    viewport()->update();
    event->accept();
}

void CollectionView::followBand(const QPoint& pointer)
{
    m_band->end = pointer;
    QItemSelection covered = itemsIn(bandRect());
    if (covered == m_band->covered)
        return;
    m_band->covered = covered;
    QItemSelection selection = m_band->kept;
    selection.merge(covered, QItemSelectionModel::Select);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CollectionView::updateBandScrolling()
{
    const bool past = m_band && !viewport()->rect().contains(m_band->end);
    if (!past)
        m_bandScroll.stop();
    else if (!m_bandScroll.isActive())
        m_bandScroll.start();
}

void CollectionView::scrollBandOnce()
{
    // A release that went elsewhere (a window that took the pointer) ends the band too.
    if (m_band && !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
        m_band.reset();
        viewport()->update();
    }
    if (!m_band) {
        m_bandScroll.stop();
        return;
    }
    QScrollBar* bars[] = {horizontalScrollBar(), verticalScrollBar()};
    const int steps[] = {distancePast(m_band->end.x(), viewport()->width()), distancePast(m_band->end.y(), viewport()->height())};
    for (int axis = 0; axis < 2; ++axis)
        if (steps[axis] != 0)
            bars[axis]->setValue(bars[axis]->value() + steps[axis]);
    // The pointer stayed where it was; the content moved under it.
    followBand(m_band->end);
    viewport()->update();
}

QRect CollectionView::bandRect() const
{
    return m_band ? spanning(m_band->origin, m_band->end + QPoint(horizontalOffset(), verticalOffset())) : QRect();
}

std::optional<QRect> CollectionView::selectionBand() const
{
    if (!m_band)
        return std::nullopt;
    const QRect band = bandRect().translated(-horizontalOffset(), -verticalOffset());
    if (band.width() <= 1 && band.height() <= 1)
        return std::nullopt;
    return band;
}

// ---- Dragging out ----

void CollectionView::startDrag(Qt::DropActions supportedActions)
{
    const std::vector<int> indexes = selectionIndexPaths();
    if (indexes.empty() || !m_dataSource || !m_dataSource->canDragItemsAt(*this, indexes))
        return;
    std::vector<FileURL> urls;
    urls.reserve(indexes.size());
    for (int index : indexes)
        if (std::optional<FileURL> url = m_dataSource->pasteboardWriterForItemAt(*this, index))
            urls.push_back(std::move(*url));
    if (urls.empty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(UriList::mimeData(urls).release());
    const QPixmap image = dragImage(indexes);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    const Qt::DropActions offered = supportedActions & (Qt::CopyAction | Qt::MoveAction);
    if (execDrag) {
        execDrag(*drag, offered);
        drag->deleteLater();
    } else
        drag->exec(offered, Qt::CopyAction);
}

QPixmap CollectionView::dragImage(const std::vector<int>& indexes) const
{
    // The first dragged item in sight stands for the whole drag.
    const CollectionViewItem* shown = nullptr;
    for (int index : indexes)
        if ((shown = itemAt(index)))
            break;
    if (!shown)
        return {};
    QPixmap cell(m_layout.itemSize);
    cell.fill(Qt::transparent);
    {
        QPainter painter(&cell);
        shown->paint(painter, QRect(QPoint(0, 0), m_layout.itemSize), palette());
    }
    return cell.scaled(QSize(dragImageSide, dragImageSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace qs
