/*
 * Shows a data source's tree through QTreeView and lets callers work with item pointers and shown
 * row numbers instead of model indexes. Opening a row asks the data source for its children and
 * puts them in the model; signals from Qt and the model mark the row cache stale, and the next row
 * query rebuilds it. Expansions started here run under a depth counter, so the handlers of Qt's
 * expanded and collapsed signals can tell them from those Qt started. Column widths are kept in
 * the model's columns, from which the header is set. A plain press can wait for its release before
 * it selects, which leaves room for a drag.
 */
#include "platform/appkit/OutlineView.h"

#include "platform/appkit/ItemViewSelection.h"
#include "platform/appkit/OutlineModel.h"
#include "platform/appkit/Symbols.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace qs {

// Adds nothing to OutlineModel but a name nested in the view. OutlineModel.h itself includes
// OutlineView.h, so the full model type is first available here.
class OutlineView::Model : public OutlineModel {
public:
    using OutlineModel::OutlineModel;
};

namespace {

// From this many top-level rows on, a reload leaves Qt's layout of the rows (a record for every
// row, some milliseconds per hundred thousand) to Qt's own delayed-layout timer, a turn of its
// own, instead of the first paint: a paint posted with the reload would run it in the same turn,
// and the two together could block the window longer than one turn should.
constexpr size_t deferredLayoutRows = 10000;

// Counts the view's own expansions and collapses while they run (nesting is possible when a
// delegate expands another item from a notification).
class RoutingScope {
public:
    // Keeps a reference to the counter, so a scope must end before the view does. A counter
    // survives nesting where a flag would not: an outer expansion makes it 1, one started by the
    // delegate makes it 2, and when that one ends it is 1 again, still marking the outer one as
    // running.
    explicit RoutingScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~RoutingScope() { --m_depth; }
    // A copy would decrement the counter a second time without having incremented it.
    RoutingScope(const RoutingScope&) = delete;
    RoutingScope& operator=(const RoutingScope&) = delete;

private:
    int& m_depth;
};

// Draws a header's sort arrow as the chevron of the sort's direction: up for ascending. Qt's
// header hands the style "sort down" for an ascending order, and the styles draw that as an
// arrow pointing down.
class SortArrowStyle : public QProxyStyle {
public:
    // The owner deletes the style as its QObject child; QWidget::setStyle does not take ownership.
    explicit SortArrowStyle(QObject* owner) { setParent(owner); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // The cast gives null for options of another type, so anything but a header's visible sort
        // arrow goes on to the base style unchanged.
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool ascending = header->sortIndicator == QStyleOptionHeader::SortDown;
        const QIcon chevron = Symbols::icon(ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        chevron.paint(painter, option->rect, Qt::AlignCenter, option->state.testFlag(State_Enabled) ? QIcon::Normal : QIcon::Disabled);
    }
};

} // namespace

// The order in the body matters: setModel already runs this class's setSelectionModel, and
// wireHeader needs the model in place to look up columns.
OutlineView::OutlineView(QWidget* parent) : QTreeView(parent), m_model(std::make_unique<Model>())
{
    setModel(m_model.get());
    // Qt then takes the height of one row for all of them instead of measuring each, which matters
    // for very long lists. Rows of differing heights would be laid out wrongly.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    // A double click runs doubleAction; only the disclosure triangle and the arrow keys open rows.
    setExpandsOnDoubleClick(false);
    // With no trigger set, a click or key does not open an editor by itself; editCell does it
    // explicitly.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting would ask the model to sort on a header click. Here a click only changes
    // the sort descriptors.
    setSortingEnabled(false);
    wireHeader();

    connect(this, &QTreeView::expanded, this, &OutlineView::viewDidExpand);
    connect(this, &QTreeView::collapsed, this, &OutlineView::viewDidCollapse);
    // The row cache depends on two things, which items the model holds and which of them are open,
    // so model signals as well as expansion signals must mark it stale.
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, &OutlineView::invalidateRows);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, &OutlineView::invalidateRows);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &OutlineView::invalidateRows);
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, &OutlineView::invalidateRows);
}

// Notifications are cut off first, so nothing reaches the delegate or this half-destroyed object.
// The model is then detached by hand because members are destroyed before the QTreeView base,
// which would otherwise be left with a pointer to a freed model.
OutlineView::~OutlineView()
{
    m_delegate = nullptr;
    m_model->disconnect(this);
    disconnect(m_selectionConnection);
    setModel(nullptr);
}

void OutlineView::setDataSource(OutlineDataSource* dataSource)
{
    // The cached items came from the previous source, so the reload must follow at once, before
    // anything asks the new source about them.
    m_model->setDataSource(dataSource);
    reloadData();
}

void OutlineView::setOutlineDelegate(OutlineDelegate* delegate)
{
    // Null is allowed: the calls to the delegate in this class test for it first.
    m_delegate = delegate;
}

OutlineDataSource* OutlineView::dataSource() const
{
    return m_model->dataSource();
}

// ---- Columns ----

void OutlineView::addTableColumn(const QString& identifier, const QString& title, int width, int minimumWidth,
    Qt::Alignment headerAlignment)
{
    // The model gets the column first, because the header has no section to resize until then.
    m_model->addColumn({identifier, title, width, minimumWidth, headerAlignment});
    const int column = m_model->columnCount() - 1;
    // A width of 40 with a minimum of 60 gives a section of 60; headerSectionResized stores the
    // new size in the model's column.
    header()->resizeSection(column, std::max(width, minimumWidth));
    // The indicator may have been set for this column before the column existed, in which case it
    // could not be shown until now.
    applyIndicator();
}

int OutlineView::columnIndex(const QString& identifier) const
{
    return m_model->columnIndex(identifier);
}

QString OutlineView::columnIdentifier(int column) const
{
    const OutlineModel::Column* target = m_model->column(column);
    return target ? target->identifier : QString();
}

// Lists identifiers in the order the header displays them, hidden columns included, not in the
// order they were added.
std::vector<QString> OutlineView::tableColumns() const
{
    std::vector<QString> identifiers;
    const int count = m_model->columnCount();
    for (int visual = 0; visual < count; ++visual)
        identifiers.push_back(columnIdentifier(header()->logicalIndex(visual)));
    return identifiers;
}

QString OutlineView::columnTitle(const QString& identifier) const
{
    const OutlineModel::Column* target = m_model->column(columnIndex(identifier));
    return target ? target->title : QString();
}

void OutlineView::setColumnTitle(const QString& identifier, const QString& title)
{
    m_model->setColumnTitle(columnIndex(identifier), title);
}

bool OutlineView::isTableColumnHidden(const QString& identifier) const
{
    const int column = columnIndex(identifier);
    return column >= 0 && isColumnHidden(column);
}

void OutlineView::setTableColumnHidden(const QString& identifier, bool hidden)
{
    const int column = columnIndex(identifier);
    // Returning when nothing changes also keeps a repeated show from resizing the section.
    if (column < 0 || isColumnHidden(column) == hidden)
        return;
    // The header shrinks a section to nothing before it marks it hidden: that is not a width
    // of the column's, and raising it to the minimum would leave a blank gap in the row.
    m_clampingWidth = true;
    setColumnHidden(column, hidden);
    m_clampingWidth = false;
    // While the column was hidden, setTableColumnWidth stored a new width without touching the
    // header, so the stored width may differ from the one the header remembers.
    if (!hidden) // the header shows a section again at the width it had when hidden
        header()->resizeSection(column, m_model->column(column)->width);
}

// Answers from the stored width, so a hidden column reports the width it will have when shown
// again rather than 0.
int OutlineView::tableColumnWidth(const QString& identifier) const
{
    const OutlineModel::Column* target = m_model->column(columnIndex(identifier));
    return target ? target->width : 0;
}

void OutlineView::setTableColumnWidth(const QString& identifier, int width)
{
    const int column = columnIndex(identifier);
    OutlineModel::Column* target = m_model->column(column);
    if (!target)
        return;
    // The minimum wins over a smaller request, and the stored value is clamped before the header
    // sees it, so both agree.
    target->width = std::max(width, target->minimumWidth);
    if (!isColumnHidden(column))
        header()->resizeSection(column, target->width);
}

void OutlineView::moveTableColumn(const QString& identifier, int displayIndex)
{
    const int column = columnIndex(identifier);
    if (column < 0 || displayIndex < 0 || displayIndex >= m_model->columnCount())
        return;
    // Both arguments are display positions: moveSection does not take the logical column number.
    // Hidden columns count as positions too.
    header()->moveSection(header()->visualIndex(column), displayIndex);
}

// ---- Header ----

void OutlineView::setHeaderView(QHeaderView* newHeader)
{
    if (!newHeader || newHeader == header())
        return;
    // Everything worth keeping is read from the old header before setHeader, because QTreeView
    // deletes the old header it owns when it is replaced. Order is saved by display position,
    // hidden state by column number.
    QHeaderView* old = header();
    std::vector<int> logicalByVisual;
    for (int visual = 0; visual < old->count(); ++visual)
        logicalByVisual.push_back(old->logicalIndex(visual));
    const bool stretchLast = old->stretchLastSection();
    const bool movable = old->sectionsMovable();
    std::vector<bool> hidden;
    for (int column = 0; column < m_model->columnCount(); ++column)
        hidden.push_back(old->isSectionHidden(column));

    for (const auto& connection : m_headerConnections)
        disconnect(connection);
    m_headerConnections.clear();
    setHeader(newHeader);

    newHeader->setStretchLastSection(stretchLast);
    newHeader->setSectionsMovable(movable);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // Widths come from the model, since a hidden section reports 0. The resize signal is not
        // connected until wireHeader below, so hiding sections here cannot overwrite the stored
        // widths.
        newHeader->resizeSection(column, m_model->column(column)->width);
        newHeader->setSectionHidden(column, hidden[size_t(column)]);
    }
    // Restoring from left to right leaves finished positions alone, as each move only shifts
    // sections at or after its target. To get 2, 0, 1 from 0, 1, 2, the first step moves column 2
    // to the front and the other two are then already in place.
    for (int visual = 0; visual < int(logicalByVisual.size()); ++visual)
        newHeader->moveSection(newHeader->visualIndex(logicalByVisual[size_t(visual)]), visual);
    wireHeader();
}

// Runs for the first header and again for each replacement, so a header set later behaves the
// same. The connections are remembered so that setHeaderView can cut them.
void OutlineView::wireHeader()
{
    QHeaderView* current = header();
    // One style serves every header the view gets: it is made once and belongs to the view, so
    // replacing the header does not free it.
    if (!m_headerStyle)
        m_headerStyle = new SortArrowStyle(this);
    current->setStyle(m_headerStyle);
    // QHeaderView emits sectionClicked only for clickable sections.
    current->setSectionsClickable(true);
    current->setSortIndicatorShown(true);
    detachHeaderSelection();
    m_headerConnections.push_back(
        connect(current, &QHeaderView::sectionClicked, this, &OutlineView::headerSectionClicked));
    m_headerConnections.push_back(
        connect(current, &QHeaderView::sectionResized, this, &OutlineView::headerSectionResized));
    applyIndicator();
}

void OutlineView::headerSectionClicked(int logicalIndex)
{
    // The header flips its own arrow on a click; the arrow changes only through setIndicator.
    applyIndicator();
    const QString identifier = columnIdentifier(logicalIndex);
    if (identifier.isEmpty())
        return;
    // Only the first descriptor decides. A first click on a column sorts ascending, a second turns
    // it to descending, and a click on another column starts at ascending again. The new list
    // holds just the clicked column, so earlier secondary keys are dropped.
    const bool sameColumn = !m_sortDescriptors.empty() && m_sortDescriptors.front().key == identifier;
    const bool ascending = sameColumn ? !m_sortDescriptors.front().ascending : true;
    setSortDescriptors({SortDescriptor{identifier, ascending}});
}

void OutlineView::headerSectionResized(int logicalIndex, int, int newSize)
{
    OutlineModel::Column* target = m_model->column(logicalIndex);
    // Sizes set while the flag is up, and those of hidden sections, are not widths the column
    // should keep; storing them would lose the real one.
    if (!target || m_clampingWidth || header()->isSectionHidden(logicalIndex))
        return;
    if (newSize < target->minimumWidth) {
        // The corrective resize re-enters this method, and the flag makes that inner call return
        // at once. With a minimum of 60, a drag to 45 puts the section back to 60 and stores 60.
        m_clampingWidth = true;
        header()->resizeSection(logicalIndex, target->minimumWidth);
        m_clampingWidth = false;
        newSize = target->minimumWidth;
    }
    target->width = newSize;
}

void OutlineView::applyIndicator()
{
    // An unset indicator gives -1, which tells Qt to show no arrow in any section.
    const int column = m_indicatorColumn ? columnIndex(*m_indicatorColumn) : -1;
    header()->setSortIndicator(column, m_indicatorAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---- Sorting ----

std::vector<SortDescriptor> OutlineView::sortDescriptors() const
{
    return m_sortDescriptors;
}

void OutlineView::setSortDescriptors(const std::vector<SortDescriptor>& descriptors)
{
    // Stored before the delegate is told, so a delegate that reads sortDescriptors() gets the new
    // list. The view neither sorts rows nor moves the arrow here, and it notifies even when the
    // list is equal to the old one.
    m_sortDescriptors = descriptors;
    if (m_delegate)
        m_delegate->outlineSortDescriptorsDidChange();
}

void OutlineView::setIndicator(const std::optional<QString>& identifier, bool ascending)
{
    // The identifier is kept, not the column number, so applyIndicator can look it up again after
    // columns are added or the header is replaced.
    m_indicatorColumn = identifier;
    m_indicatorAscending = ascending;
    applyIndicator();
}

std::optional<QString> OutlineView::indicatorColumn() const
{
    return m_indicatorColumn;
}

void OutlineView::setHighlightedColumn(const std::optional<QString>& identifier)
{
    m_highlightedColumn = identifier;
}

std::optional<QString> OutlineView::highlightedColumn() const
{
    return m_highlightedColumn;
}

// ---- Rows ----

void OutlineView::reloadData()
{
    // The reset also makes Qt forget which rows were open and selected, so the rows come back
    // collapsed.
    m_model->reloadAll();
    invalidateRows();
    // Qt lays the rows out on a timer (scheduled again here, whatever ran during the reset);
    // a large reload is not painted before.
    m_layoutDeferred = m_model->topLevel().size() >= deferredLayoutRows;
    // A reload with 10,000 top-level rows is deferred, one with 9,999 is not. The flag and the
    // scheduled layout belong together: paintEvent draws nothing until doItemsLayout clears the
    // flag, so without a pending layout the view would stay blank.
    if (m_layoutDeferred)
        scheduleDelayedItemsLayout();
}

void OutlineView::doItemsLayout()
{
    QTreeView::doItemsLayout();
    // The flag is cleared only after the base class has laid the rows out, and the repaint makes
    // up for paints skipped in the meantime.
    if (m_layoutDeferred) {
        m_layoutDeferred = false;
        viewport()->update();
    }
}

void OutlineView::paintEvent(QPaintEvent* event)
{
    // Until the rows of a large reload are laid out, the view shows its empty background (the
    // rows follow in the next turn); painting them now would lay them out in this turn.
    if (m_layoutDeferred)
        return;
    QTreeView::paintEvent(event);
}

void OutlineView::reloadItem(OutlineItem item, bool reloadChildren)
{
    // The root has no row of its own: with children it means a full reload, without them just a
    // repaint of what is cached.
    if (item == nullptr) {
        if (reloadChildren)
            reloadData();
        else
            viewport()->update();
        return;
    }
    // The item may be one the data source has already destroyed. The model only compares the
    // pointer, so an unknown one is dropped here before the data source is asked about it.
    if (!m_model->contains(item))
        return;
    m_model->itemChanged(item);
    if (!reloadChildren)
        return;
    // Must be read before forgetChildren, since removing the rows below may clear the expanded
    // state. An open item gets its children fetched at once; a closed one stays without them until
    // it is opened. Items further down come back collapsed.
    const bool expanded = isItemExpanded(item);
    m_model->forgetChildren(item);
    if (expanded && dataSource()) {
        // Keeps viewDidExpand from treating the expand below as a user's action, which would
        // notify the delegate and fetch the children a second time.
        RoutingScope scope(m_routing);
        m_model->setChildren(item, dataSource()->children(item), false);
        // Removing every row below an item may make the view drop its expanded state.
        if (!isItemExpanded(item))
            expand(m_model->indexForItem(item));
    } else {
        // A collapsed row keeps the disclosure triangle the view found when it laid the row
        // out: whether it has children now (a first subfolder made, the last one removed)
        // shows only after a new layout, which the view makes once for all such reloads.
        scheduleDelayedItemsLayout();
    }
    invalidateRows();
}

// Opens in a fixed order: the delegate is told, the children are fetched, Qt opens the row, the
// delegate is told again. An item that is already open skips all of this and is not fetched again,
// but expandChildren still goes on to the items below it. A null item stands for the root, which
// only has its children opened.
void OutlineView::expandItem(OutlineItem item, bool expandChildren)
{
    OutlineDataSource* source = dataSource();
    if (!source || !m_model->contains(item))
        return;
    if (item != nullptr) {
        if (!source->isExpandable(item))
            return;
        if (!isItemExpanded(item)) {
            RoutingScope scope(m_routing);
            if (m_delegate)
                m_delegate->outlineItemWillExpand(item);
            if (!m_model->contains(item)) // the delegate reloaded the item away
                return;
            // The cache is brought up to date before Qt opens the row, so the row opens on the
            // current list rather than on one remembered from earlier.
            refreshChildren(item);
            expand(m_model->indexForItem(item));
            invalidateRows();
            if (m_delegate)
                m_delegate->outlineItemDidExpand(item);
        }
    }
    if (!expandChildren)
        return;
    const std::vector<OutlineItem>* loaded = m_model->loadedChildren(item);
    // A copy, because the recursive calls run delegate and data source code that may reload and
    // replace the cached list during the loop.
    const std::vector<OutlineItem> children = loaded ? *loaded : std::vector<OutlineItem>();
    for (const OutlineItem child : children) {
        // The order of the tests matters: expanding an earlier sibling may have removed this
        // child, and only an item still in the model is passed to the data source.
        if (m_model->contains(child) && source->isExpandable(child))
            expandItem(child, true);
    }
}

// Closing a row does not drop its cached children. Qt also remembers open rows inside a closed
// one, so without collapseChildren they reappear open when the parent is opened again.
void OutlineView::collapseItem(OutlineItem item, bool collapseChildren)
{
    if (!m_model->contains(item))
        return;
    if (item != nullptr && isItemExpanded(item)) {
        // viewDidCollapse also runs for this collapse; the scope makes it leave the notification
        // to the call below, so the delegate hears of it once.
        RoutingScope scope(m_routing);
        collapse(m_model->indexForItem(item));
        invalidateRows();
        if (m_delegate)
            m_delegate->outlineItemDidCollapse(item);
    }
    if (!collapseChildren)
        return;
    const std::vector<OutlineItem>* loaded = m_model->loadedChildren(item);
    const std::vector<OutlineItem> children = loaded ? *loaded : std::vector<OutlineItem>();
    for (const OutlineItem child : children) {
        if (m_model->contains(child))
            collapseItem(child, true);
    }
}

bool OutlineView::isItemExpanded(OutlineItem item) const
{
    // The root counts as open, which lets callers treat the top level like the children of any
    // open item. For other items the answer concerns the item alone: it can be true inside a
    // closed parent, where the item is not on screen.
    if (item == nullptr)
        return true;
    const QModelIndex index = m_model->indexForItem(item);
    return index.isValid() && isExpanded(index);
}

bool OutlineView::containsItem(OutlineItem item) const
{
    return item != nullptr && m_model->contains(item);
}

OutlineItem OutlineView::parentForItem(OutlineItem item) const
{
    return m_model->parentOf(item);
}

int OutlineView::rowForItem(OutlineItem item) const
{
    if (item == nullptr)
        return -1;
    const VisibleRows& rows = visibleRows();
    if (!rows.flat)
        return rows.rowOfItem.value(item, -1);
    // In a flat list the model row is the shown row, but only at the top level. A cached child of
    // a closed item has a valid parent index and is therefore not shown.
    const QModelIndex index = m_model->indexForItem(item);
    return index.isValid() && !index.parent().isValid() ? index.row() : -1;
}

OutlineItem OutlineView::itemAtRow(int row) const
{
    const VisibleRows& rows = visibleRows();
    const std::vector<OutlineItem>& items = rows.flat ? m_model->topLevel() : rows.items;
    // The sign is tested before the cast, because a negative row would become a huge size_t.
    return row >= 0 && size_t(row) < items.size() ? items[size_t(row)] : nullptr;
}

OutlineItem OutlineView::itemForIndex(const QModelIndex& index) const
{
    // The model reads an index's internal pointer as its own child list, so an index of another
    // model must not reach it.
    return index.model() == m_model.get() ? m_model->itemForIndex(index) : nullptr;
}

int OutlineView::numberOfRows() const
{
    const VisibleRows& rows = visibleRows();
    return int(rows.flat ? m_model->topLevel().size() : rows.items.size());
}

int OutlineView::rowAt(const QPoint& viewportPoint) const
{
    QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid()) {
        // Past the last column the point is still on the row: look it up in the first column shown.
        for (int visual = 0; visual < header()->count() && !index.isValid(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (!header()->isSectionHidden(logical))
                index = indexAt(QPoint(columnViewportPosition(logical), viewportPoint.y()));
        }
    }
    return index.isValid() ? rowForItem(m_model->itemForIndex(index)) : -1;
}

QRect OutlineView::rectOfRow(int row) const
{
    const QModelIndex index = indexForRow(row);
    return index.isValid() ? visualRect(index) : QRect();
}

int OutlineView::levelForRow(int row) const
{
    const VisibleRows& rows = visibleRows();
    if (rows.flat)
        return row >= 0 && size_t(row) < m_model->topLevel().size() ? 0 : -1;
    return row >= 0 && size_t(row) < rows.levels.size() ? rows.levels[size_t(row)] : -1;
}

// Asks the data source again for the item's children while keeping as much as possible open. If
// the list is the same, the levels below are treated one by one: an open child is refreshed in the
// same way, a closed child's cached list is forgotten and fetched when it is next opened.
void OutlineView::refreshChildren(OutlineItem item)
{
    OutlineDataSource* source = dataSource();
    if (!source || !m_model->contains(item))
        return;
    const bool changed = m_model->setChildren(item, source->children(item), true);
    if (changed)
        return; // the rows below were replaced, nothing cached is left under them
    // The same objects came back; what they show may have changed all the same.
    m_model->childrenChanged(item);
    const std::vector<OutlineItem>* loaded = m_model->loadedChildren(item);
    const std::vector<OutlineItem> children = loaded ? *loaded : std::vector<OutlineItem>();
    for (const OutlineItem child : children) {
        // A child whose children were never asked for has nothing that could be out of date.
        if (!m_model->loadedChildren(child))
            continue;
        if (isItemExpanded(child))
            refreshChildren(child);
        else
            m_model->forgetChildren(child);
    }
}

// Handles expansions Qt starts itself. The row is already open at this point, so unlike in
// expandItem the delegate's first notification comes after the fact.
void OutlineView::viewDidExpand(const QModelIndex& index)
{
    // Comes before the routing test, because the shown rows change whoever started the expansion.
    invalidateRows();
    if (m_routing > 0)
        return;
    const OutlineItem item = m_model->itemForIndex(index);
    if (!item)
        return;
    RoutingScope scope(m_routing);
    if (m_delegate)
        m_delegate->outlineItemWillExpand(item);
    refreshChildren(item);
    invalidateRows();
    // The refresh or the delegate may have closed or removed the item; the second notification
    // goes out only if it is still open.
    if (m_delegate && isItemExpanded(item))
        m_delegate->outlineItemDidExpand(item);
}

void OutlineView::viewDidCollapse(const QModelIndex& index)
{
    invalidateRows();
    if (m_routing > 0)
        return;
    const OutlineItem item = m_model->itemForIndex(index);
    if (item && m_delegate)
        m_delegate->outlineItemDidCollapse(item);
}

// Only marks the cache, so many changes in a row cost one rebuild, at the next query.
void OutlineView::invalidateRows()
{
    m_rows.valid = false;
}

// Rebuilds the cache when it is stale. The reference points at the view's own cache, so it should
// not be held across calls that change rows or expansion.
const OutlineView::VisibleRows& OutlineView::visibleRows() const
{
    if (m_rows.valid)
        return m_rows;
    m_rows.items = {};
    m_rows.levels = {};
    m_rows.rowOfItem = {};
    const std::vector<QModelIndex> owners = m_model->itemsWithLoadedChildren();
    // Flat means no item with cached children is open, so shown rows equal the model's top level
    // and no per-row copy is made, however long the list. The items, levels and rowOfItem tables
    // are then empty, so users of the cache must test flat first. An open item inside a closed one
    // also ends flat mode, and the tables are still right.
    m_rows.flat = std::none_of(owners.begin(), owners.end(), [this](const QModelIndex& owner) { return isExpanded(owner); });
    if (!m_rows.flat)
        appendVisibleRows(nullptr, 0, m_rows);
    m_rows.valid = true;
    return m_rows;
}

// Walks depth first, parent before children. With A open over A1 and A2, followed by B, the rows
// are A 0, A1 1, A2 2, B 3, with levels 0, 1, 1, 0.
void OutlineView::appendVisibleRows(OutlineItem parent, int level, VisibleRows& rows) const
{
    const std::vector<OutlineItem>* children = m_model->loadedChildren(parent);
    if (!children)
        return;
    rows.rowOfItem.reserve(rows.rowOfItem.size() + qsizetype(children->size()));
    for (const OutlineItem child : *children) {
        // The current size is the row the child is about to take, so this must come before the
        // push_back.
        rows.rowOfItem.insert(child, int(rows.items.size()));
        rows.items.push_back(child);
        rows.levels.push_back(level);
        const std::vector<OutlineItem>* below = m_model->loadedChildren(child);
        if (below && !below->empty() && isItemExpanded(child))
            appendVisibleRows(child, level + 1, rows);
    }
}

QModelIndex OutlineView::indexForRow(int row, int column) const
{
    // Going straight to the model row avoids a lookup by item, which could make the model build
    // its hash for the whole list.
    if (visibleRows().flat)
        return m_model->index(row, column);
    return m_model->indexForItem(itemAtRow(row), column);
}

// ---- Selection ----

void OutlineView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    // Without this, a replaced selection model that lives on would still notify the delegate.
    disconnect(m_selectionConnection);
    QTreeView::setSelectionModel(selectionModel);
    // QTreeView passes its selection model on to the header as well, so the header has to be
    // detached again after each change.
    detachHeaderSelection();
    if (selectionModel) {
        m_selectionConnection = connect(selectionModel, &QItemSelectionModel::selectionChanged, this, [this] {
            if (m_delegate)
                m_delegate->outlineSelectionDidChange();
        });
    }
}

void OutlineView::detachHeaderSelection()
{
    QHeaderView* current = header();
    // The private selection model is made for this view's model, and Qt refuses one that belongs
    // to a different model. That case arises when the destructor sets a null model.
    if (!current || current->model() != m_model.get())
        return;
    if (!m_headerSelection)
        m_headerSelection = std::make_unique<QItemSelectionModel>(m_model.get());
    if (current->selectionModel() != m_headerSelection.get())
        current->setSelectionModel(m_headerSelection.get());
}

// Gives the shown row numbers in ascending order without duplicates. Selected items inside a
// closed parent have no shown row and are left out.
std::vector<int> OutlineView::selectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    const bool flat = visibleRows().flat;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        const QModelIndex parent = range.parent();
        if (flat && !parent.isValid()) { // the model's rows are the shown rows
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(row);
            continue;
        }
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int shown = rowForItem(m_model->itemForIndex(m_model->index(row, 0, parent)));
            if (shown >= 0)
                rows.push_back(shown);
        }
    }
    // The ranges of a flat list usually come in order (Select All is one range): sorting
    // 100,000 rows that are already sorted costs milliseconds on every change.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    // Two ranges can cover different columns of the same row, which would list it twice. unique
    // only removes neighbours, so it relies on the sort above.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void OutlineView::selectRows(const std::vector<int>& rows, bool byExtendingSelection, std::optional<int> currentRow)
{
    if (!selectionModel() || m_model->columnCount() == 0)
        return;
    // Sorting and removing duplicates lets neighbours merge: rows 5, 2, 3, 2 become 2, 3, 5, and
    // in a flat list these give two ranges, 2 to 3 and 5 alone.
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    // Consecutive rows with one parent become one selection range.
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    QModelIndex first;
    QModelIndex last;
    auto flush = [&] {
        if (first.isValid())
            selection.select(first, last.siblingAtColumn(lastColumn));
    };
    for (const int row : sorted) {
        const QModelIndex index = indexForRow(row);
        if (!index.isValid())
            continue;
        // Shown rows that follow each other may have different parents, as an open item and its
        // first child do. A selection range cannot span parents, so both the parent and the model
        // row must fit.
        if (last.isValid() && index.parent() == last.parent() && index.row() == last.row() + 1) {
            last = index;
            continue;
        }
        flush();
        first = last = index;
    }
    // The loop writes a run out only when the next one starts, so the last run is still waiting
    // here.
    flush();

    // Keyboard navigation and Shift-clicks continue from the selection (from the given row,
    // else its last); selecting never scrolls.
    const QModelIndex current = sorted.empty() ? QModelIndex()
        : indexForRow(currentRow && std::binary_search(sorted.begin(), sorted.end(), *currentRow) ? *currentRow : sorted.back());
    if (!byExtendingSelection) {
        selectWithCurrent(*this, selection, current, QItemSelectionModel::Rows);
        return;
    }
    selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (current.isValid()) {
        // Qt scrolls to a new current index while auto-scroll is on. It is turned off for the
        // change and then put back to whatever it was; NoUpdate keeps the change from touching the
        // selection just made.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
}

int OutlineView::currentRow() const
{
    return currentIndex().isValid() ? rowForItem(m_model->itemForIndex(currentIndex())) : -1;
}

void OutlineView::selectAll()
{
    const int rows = numberOfRows();
    // The single-range shortcut below needs a flat list, at least one row and column, and a mode
    // that allows several rows. Everything else is left to Qt.
    if (!selectionModel() || !visibleRows().flat || rows == 0 || m_model->columnCount() == 0
        || (selectionMode() != ExtendedSelection && selectionMode() != MultiSelection)) {
        QTreeView::selectAll();
        return;
    }
    const QItemSelection every(m_model->index(0, 0), m_model->index(rows - 1, m_model->columnCount() - 1));
    selectionModel()->select(every, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void OutlineView::deselectAll()
{
    // Leaves the current index where it is, so keyboard navigation goes on from there.
    if (selectionModel())
        selectionModel()->clearSelection();
}

void OutlineView::deselectHiddenItems()
{
    if (!selectionModel() || !selectionModel()->hasSelection())
        return;
    // Hidden rows are collected first and deselected in one call, so the selection changes once
    // rather than once per row.
    QItemSelection hidden;
    const bool flat = visibleRows().flat;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (flat && !range.parent().isValid())
            continue; // the model's top rows are the shown rows
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QModelIndex index = m_model->index(row, 0, range.parent());
            if (rowForItem(m_model->itemForIndex(index)) < 0)
                hidden.select(index, index);
        }
    }
    if (!hidden.isEmpty())
        selectionModel()->select(hidden, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void OutlineView::scrollRowToVisible(int row)
{
    const QModelIndex index = indexForRow(row);
    if (index.isValid())
        scrollTo(index, QAbstractItemView::EnsureVisible);
}

int OutlineView::clickedRow() const
{
    // The row under the last press or double click, -1 when that was on empty space. It is a
    // number taken at that moment and does not follow rows that move later.
    return m_clickedRow;
}

void OutlineView::editCell(int row, const QString& identifier)
{
    const QModelIndex index = indexForRow(row, columnIndex(identifier));
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return;
    // Scrolled into view first, so that the editor opens on a visible cell.
    scrollTo(index, QAbstractItemView::EnsureVisible);
    edit(index);
}

// ---- Events ----

OutlineItem OutlineView::disclosureItemAt(const QPoint& viewportPoint) const
{
    if (!itemsExpandable())
        return nullptr;
    const QModelIndex hit = indexAt(viewportPoint);
    if (!hit.isValid())
        return nullptr;
    // A negative tree position means Qt draws the tree in whichever column is displayed first, so
    // the column has to be looked up through the header.
    const int treeColumn = treePosition() < 0 ? header()->logicalIndex(0) : treePosition();
    const QModelIndex treeIndex = hit.siblingAtColumn(treeColumn);
    if (!treeIndex.isValid() || !m_model->hasChildren(treeIndex))
        return nullptr;
    if (!rootIsDecorated() && !treeIndex.parent().isValid())
        return nullptr;
    // The triangle fills the last indentation step before the cell's content.
    const QRect cell = visualRect(treeIndex);
    const int step = indentation();
    // With a cell starting at x 40 and an indentation of 20, the triangle covers 20 to 39. Right
    // to left it lies on the other side; QRect::right() is the cell's last pixel, hence the 1
    // added.
    const QRect triangle = isRightToLeft() ? QRect(cell.right() + 1, cell.top(), step, cell.height())
                                           : QRect(cell.left() - step, cell.top(), step, cell.height());
    return triangle.contains(viewportPoint) ? m_model->itemForIndex(treeIndex) : nullptr;
}

void OutlineView::expandAll(OutlineItem item)
{
    // The delegate may take the job over by returning true; otherwise the view opens everything
    // below itself.
    if (!(m_delegate && m_delegate->outlineItemExpandAll(item)))
        expandItem(item, true);
}

void OutlineView::toggleExpansion(OutlineItem item)
{
    if (isItemExpanded(item))
        collapseItem(item);
    else
        expandItem(item);
}

void OutlineView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Recorded before any early return, so clickedRow() is also right for presses that select
    // nothing, such as a right click.
    m_clickedRow = rowAt(point);
    m_pressOnDisclosure = false;
    if (event->button() == Qt::RightButton && !m_rightPressSelects) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (const OutlineItem item = disclosureItemAt(point)) {
            // Tells the matching release that this press is already dealt with.
            m_pressOnDisclosure = true;
            // Alt opens or closes everything below the item as well.
            if (!(event->modifiers() & Qt::AltModifier))
                toggleExpansion(item);
            else if (isItemExpanded(item))
                collapseItem(item, true);
            else
                expandAll(item);
            event->accept();
            return;
        }
        m_pendingClick.reset();
        const OutlineItem item = itemAtRow(m_clickedRow);
        // Only a plain click on a selectable row waits for its release. Clicks with Shift or
        // another modifier go to Qt, which extends or toggles the selection at once. Without a
        // data source, rows count as selectable.
        if (m_selectsOnClick && item && event->modifiers() == Qt::NoModifier && (!dataSource() || dataSource()->isSelectable(item))) {
            // Keeps the item, not its row number, because rows may shift between press and
            // release.
            m_pendingClick = PendingClick {item, point};
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void OutlineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pendingClick) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        m_pendingClick.reset(); // the release went elsewhere
        return;
    }
    // An empty item means the press has already become a drag. Otherwise the pointer must travel
    // far enough: with a start distance of 10, a move of 6 across and 3 down does nothing, while 6
    // and 4 starts the drag.
    if (!m_pendingClick->item
        || (event->position().toPoint() - m_pendingClick->point).manhattanLength() < QApplication::startDragDistance())
        return;
    // The press became a drag: it selects nothing, and its release ends the drag, not a click
    // (the press is kept without its row until then).
    const OutlineItem item = std::exchange(m_pendingClick->item, nullptr);
    if (dragEnabled())
        dragRow(item);
}

void OutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressOnDisclosure) {
        // Some styles open rows on release: the press already did it.
        m_pressOnDisclosure = false;
        event->accept();
        return;
    }
    // Mirrors the press, which was also kept from Qt.
    if (event->button() == Qt::RightButton && !m_rightPressSelects) {
        event->accept();
        return;
    }
    if (m_pendingClick && event->button() == Qt::LeftButton) {
        // A click: the row selects when the button comes up on it.
        const PendingClick click = *std::exchange(m_pendingClick, std::nullopt);
        // Gives -1 when the press turned into a drag or the item has since left the shown rows;
        // the release then selects nothing.
        const int row = click.item ? rowForItem(click.item) : -1;
        // Releasing on a different row cancels the click.
        if (row >= 0 && row == rowAt(event->position().toPoint())) {
            selectionModel()->setCurrentIndex(indexForRow(row), QItemSelectionModel::NoUpdate);
            selectRows({row}, false);
        }
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void OutlineView::dragRow(OutlineItem item)
{
    const int row = rowForItem(item);
    if (row < 0)
        return;
    QMimeData* data = m_model->mimeData({indexForRow(row)});
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the mime data.
    drag->setMimeData(data);
    drag->setPixmap(rowPicture(row));
    const Qt::DropActions offered = m_model->supportedDragActions();
    if (execDrag) {
        execDrag(*drag, offered);
        // QDrag::exec arranges for the drag object to be deleted, but a custom execDrag stands in
        // for that call, so the deletion is done here. It is deferred until control is back in the
        // event loop.
        drag->deleteLater();
    } else {
        drag->exec(offered, defaultDropAction());
    }
}

QPixmap OutlineView::rowPicture(int row) const
{
    const QModelIndex index = indexForRow(row);
    const QRect cell = visualRect(index);
    if (cell.isEmpty())
        return {};
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: a cell of 200 by 20 at ratio 2 needs 400 by 40.
    // Setting the ratio afterwards lets the painter go on using 200 by 20.
    QPixmap picture(cell.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so what the delegate leaves unpainted must be cleared
    // first.
    picture.fill(Qt::transparent);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The cell's rectangle is in viewport coordinates, but the picture starts at 0, 0.
    option.rect = QRect(QPoint(0, 0), cell.size());
    option.state |= QStyle::State_Enabled;
    QPainter painter(&picture);
    itemDelegateForIndex(index)->paint(&painter, option, index);
    return picture;
}

void OutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (disclosureItemAt(point)) {
        // The first click of the pair already toggled the row.
        m_pressOnDisclosure = true;
        event->accept();
        return;
    }
    m_clickedRow = rowAt(point);
    // Kept in a local because the base handler emits signals and can pass a press on to
    // mousePressEvent, either of which may change m_clickedRow. It is put back before doubleAction
    // runs, so the action sees the row that was double-clicked.
    const int row = m_clickedRow;
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && row >= 0 && doubleAction) {
        m_clickedRow = row;
        doubleAction();
    }
}

void OutlineView::keyPressEvent(QKeyEvent* event)
{
    const OutlineItem item = m_model->itemForIndex(currentIndex());
    // Keys on the numeric keypad carry this flag; without removing it, their plus, minus and
    // asterisk would count as modified and be passed to Qt.
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The asterisk takes Shift on most keyboards.
    if (event->key() == Qt::Key_Asterisk)
        modifiers &= ~Qt::ShiftModifier;
    // During editing the keys belong to the editor, and combinations with modifiers keep Qt's own
    // meaning.
    if (!item || !itemsExpandable() || modifiers != Qt::NoModifier || state() == QAbstractItemView::EditingState) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const bool expandable = dataSource() && dataSource()->isExpandable(item);
    int key = event->key();
    // In a right-to-left layout the arrows swap roles, so the cases below can be read as if the
    // layout were left to right. Plus and minus are not affected.
    if (isRightToLeft() && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Plus:
        // A row that is already open, or has nothing to show, falls through to Qt's handling, so
        // the Right key still navigates. The Left key on a closed row does the same.
        if (expandable && !isItemExpanded(item) && m_model->hasChildren(m_model->indexForItem(item))) {
            expandItem(item);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Minus:
        if (isItemExpanded(item)) {
            collapseItem(item);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Asterisk:
        if (expandable) {
            // Goes through expandAll so that the delegate can take over, just as with an Alt click
            // on the triangle.
            expandAll(item);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace qs
