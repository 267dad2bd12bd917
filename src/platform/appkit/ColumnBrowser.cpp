/*
 * Shows a folder tree as side-by-side lists in a horizontally scrolling row, where selecting one
 * non-leaf row opens its children in the next column. A selection change drops the columns to the
 * right, perhaps adds one, and then tells the owner through onAction. Rows come from the delegate:
 * a list fills the column at once, while no answer marks it as loading until reloadColumn asks
 * again. m_changingColumns is set while code here refills or removes columns, so that selection
 * signals from that work are not taken for the user's. Keyboard focus is handed from column to
 * column, and the browser holds it itself only while no column can.
 */
#include "platform/appkit/ColumnBrowser.h"

#include "platform/appkit/ItemViewSelection.h"
#include "platform/appkit/PlainText.h"
#include "platform/foundation/MainQueue.h"

#include <QAbstractListModel>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QVBoxLayout>

#include <QScopedValueRollback>

#include <algorithm>
#include <set>

namespace qs {

// One column's rows: the item URLs, named by their last path component (the raw name).
class ColumnBrowser::ColumnModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A list has no nested rows, so a valid parent is answered with 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_items.size())
            return {};
        const FileURL& url = m_items[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return url.lastPathComponentDisplay();
        case Qt::ToolTipRole:
            // Qt tooltips guess from the text whether it is markup, and a file name may contain
            // anything, so the name goes through PlainText::toolTip instead of being handed over
            // raw.
            return PlainText::toolTip(url.lastPathComponentDisplay());
        case Qt::UserRole:
            return url.absoluteQString();
        case Qt::SizeHintRole:
            return QSize(-1, rowHeight);
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows can be dragged but are not drop-enabled: where a drop lands is decided by
        // dropProposal, not by the model's flags.
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    // Replaces all rows in one reset, which invalidates every index and clears the view's
    // selection and current row. Whoever wants to keep those must save them by URL first, as
    // reloadColumn does.
    void setItems(std::vector<FileURL> items)
    {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }
    const std::vector<FileURL>& items() const { return m_items; }

private:
    std::vector<FileURL> m_items;
};

// A column's list: drags carry what the browser's drag callback makes.
class ColumnBrowser::ColumnList : public QListView {
public:
    explicit ColumnList(ColumnBrowser& browser) : m_browser(browser) { }

protected:
    // Right enters the column of the selected folder, Left goes back to the column before; the
    // other keys move within the column as a list's do.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Looked up at each key press, since a list does not store its own position in the row of
        // columns.
        const int column = m_browser.indexOf(this);
        // Arrow keys carry the keypad modifier on macOS, so it counts as no modifier here. With
        // Shift, Ctrl and the like the key goes to the list, which can then extend its selection.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            // focusColumn returns false when there is no column to the right, and the key then
            // falls through to the list's own handling.
            if (event->key() == Qt::Key_Right && m_browser.focusColumn(column + 1, true)) {
                event->accept();
                return;
            }
            // The first key into a column without a selection selects its first or last row.
            if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && !selectionModel()->hasSelection()
                && model()->rowCount() > 0) {
                // In a column of 5 rows, Down selects row 0 and Up selects row 4. Going through
                // selectRow also sets the current row, so the next arrow key continues from there.
                m_browser.selectRow(event->key() == Qt::Key_Down ? 0 : model()->rowCount() - 1, column);
                event->accept();
                return;
            }
            if (event->key() == Qt::Key_Left) {
                if (column > 0) {
                    // Clearing the selection runs columnSelectionChanged for this column, which
                    // removes the columns to its right. The column itself stays, because the
                    // selection of the one before it has not changed.
                    selectionModel()->clearSelection();
                    m_browser.focusColumn(column - 1, false);
                }
                // Left is consumed in the first column too, where it changes nothing.
                event->accept();
                return;
            }
        }
        QListView::keyPressEvent(event);
    }

    // A right-press only opens the menu: the column's selection stays as it is, and the menu is
    // built for it.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QListView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The press was kept from QListView, so its release is as well; the base class would
        // otherwise see a release without the press before it.
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }

    // Starts no drag when the callback is unset or returns null. QDrag takes ownership of the mime
    // data. The offered actions are cut down to copy and move, with copy as the default.
    void startDrag(Qt::DropActions supportedActions) override
    {
        QMimeData* data = m_browser.onDragData ? m_browser.onDragData() : nullptr;
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    }

    // Drops go to the browser's owner with the row under the pointer; the list's own drop
    // handling (moving rows of its model) never runs.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!event->mimeData() || !event->mimeData()->hasUrls()) {
            event->ignore();
            return;
        }
        // Qt sends move events only to a widget that accepted the enter event. The enter is
        // therefore accepted for any URLs, even if the first position is refused, because the drag
        // may still reach a row that takes it; dragMoveEvent then decides for each position.
        const Qt::DropAction action = validate(*event, true);
        event->setDropAction(action == Qt::IgnoreAction ? event->proposedAction() : action);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        const Qt::DropAction action = validate(*event, false);
        if (action == Qt::IgnoreAction) {
            event->ignore();
        } else {
            event->setDropAction(action);
            event->accept();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override { event->accept(); }
    void dropEvent(QDropEvent* event) override
    {
        // The proposal is worked out again from the release position, not remembered from the last
        // move. The event is accepted only if the owner's callback reports that it took the drop.
        const std::optional<DropProposal> proposal = m_browser.dropProposal(this, event->position().toPoint());
        if (proposal && m_browser.onAcceptDrop && m_browser.onAcceptDrop(*event, *proposal))
            event->accept();
        else
            event->ignore();
    }

private:
    // Asks the owner which action a drop at the event's position would have; without a proposal or
    // a callback the answer is to ignore it. The entering flag is true for the enter event and
    // false for the moves after it.
    Qt::DropAction validate(QDropEvent& event, bool entering)
    {
        std::optional<DropProposal> proposal = m_browser.dropProposal(this, event.position().toPoint());
        if (!proposal || !m_browser.onValidateDrop)
            return Qt::IgnoreAction;
        return m_browser.onValidateDrop(event, *proposal, entering);
    }

    ColumnBrowser& m_browser;
};

// The record of one column. It owns none of the widgets it points to: they belong to their Qt
// parents, and the model is a child of the view, so deleting a Column frees the record alone.
struct ColumnBrowser::Column {
    // The folder whose children the column lists; empty for the first column, and passed to the
    // delegate that way.
    std::optional<FileURL> parent;
    QWidget* frame = nullptr;
    ColumnList* view = nullptr;
    ColumnModel* model = nullptr;
    QProgressBar* busy = nullptr;
    // Set by fill when the delegate has no list yet, and cleared by the next fill that gets one.
    bool loading = false;
    // Right entered the column while it was still being read.
    bool selectFirstWhenFilled = false;
};

ColumnBrowser::ColumnBrowser(QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_row(new QWidget), m_layout(new QHBoxLayout(m_row))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // The scroll area takes ownership of the row, which was made without a parent.
    m_scroll->setWidget(m_row);
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The browser itself takes the keyboard only to hand it to its focused column.
    setFocusPolicy(Qt::StrongFocus);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The row takes its layout's size hint as its fixed size, so it grows and shrinks with the
    // columns. As the scroll area does not resize its widget, a row wider than the viewport gets a
    // scroll bar.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Frees only the records; the column widgets are destroyed as children of the browser.
ColumnBrowser::~ColumnBrowser()
{
    for (Column* column : m_columns)
        delete column;
}

// One delegate serves every column. Views do not own their item delegates, so the browser becomes
// its parent, and m_cell keeps it for columns added later.
void ColumnBrowser::setCellDelegate(QAbstractItemDelegate* cell)
{
    m_cell = cell;
    if (cell)
        cell->setParent(this);
    for (Column* column : m_columns)
        column->view->setItemDelegate(cell);
}

void ColumnBrowser::loadColumnZero()
{
    // The keys stay in the browser when the columns that had them make way for new ones: the
    // window would otherwise leave them with nothing once the old columns are gone.
    const QWidget* focus = window()->focusWidget();
    // isAncestorOf is false for the browser itself. If the browser holds the focus, addColumn
    // hands it to the new column.
    const bool hadKeys = focus && isAncestorOf(focus);
    // An index of -1 removes every column, so the one added next becomes column 0.
    removeColumnsAfter(-1);
    addColumn(std::nullopt);
    if (hadKeys)
        m_columns.front()->view->setFocus(Qt::OtherFocusReason);
}

// Appends a column for the children of the given folder, or of the root when there is none. The
// column is in m_columns before fill runs, because fill finds it by its index: with two columns
// already there, the new one is filled as index 2.
void ColumnBrowser::addColumn(const std::optional<FileURL>& parent)
{
    auto* column = new Column;
    column->parent = parent;
    column->frame = new QWidget;
    auto* stack = new QVBoxLayout(column->frame);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    column->view = new ColumnList(*this);
    column->model = new ColumnModel(column->view);
    column->view->setModel(column->model);
    // The list then measures one row and uses its size for all, and lays rows out in batches,
    // which keeps large folders responsive.
    column->view->setUniformItemSizes(true);
    column->view->setLayoutMode(QListView::Batched);
    column->view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->view->setDragEnabled(true);
    column->view->setDragDropMode(QAbstractItemView::DragDrop);
    column->view->setAcceptDrops(true);
    column->view->setFrameShape(QFrame::NoFrame);
    column->view->setTextElideMode(Qt::ElideMiddle);
    if (m_cell)
        column->view->setItemDelegate(m_cell);
    column->busy = new QProgressBar;
    column->busy->setRange(0, 0); // a busy mark without a measure
    column->busy->setTextVisible(false);
    column->busy->setMaximumHeight(4);
    column->busy->hide();
    stack->addWidget(column->busy);
    stack->addWidget(column->view);
    // Columns are separated by a thin line.
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedWidth(1);
    auto* holder = new QWidget;
    auto* pair = new QHBoxLayout(holder);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(0);
    pair->addWidget(column->frame);
    pair->addWidget(separator);
    // The holder wraps the frame and its separator line. removeColumnsAfter reads it back from
    // this property to take both away together.
    column->frame->setProperty("columnHolder", QVariant::fromValue<QObject*>(holder));
    m_layout->addWidget(holder);
    m_columns.push_back(column);

    // The view is captured instead of its index, and its position is looked up when the signal
    // arrives. For a view already taken out of m_columns indexOf gives -1, which
    // columnSelectionChanged ignores.
    connect(column->view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this, view = column->view] { columnSelectionChanged(indexOf(view)); });
    connect(column->view, &QAbstractItemView::doubleClicked, this, [this] {
        if (onDoubleAction)
            onDoubleAction();
    });
    sizeColumns();
    // The browser holds the focus itself when there was no column to give it to, so the new column
    // takes it over.
    if (window()->focusWidget() == this)
        column->view->setFocus(Qt::OtherFocusReason);
    fill(int(m_columns.size()) - 1);
    // The new column comes into sight at the right, once the row has been laid out anew.
    QPointer<ColumnBrowser> self = this;
    // The block runs after this call has returned, when the browser may already be destroyed; the
    // QPointer is then null and nothing happens.
    MainQueue::main().async([self] {
        if (self)
            self->m_scroll->horizontalScrollBar()->setValue(self->m_scroll->horizontalScrollBar()->maximum());
    });
}

// Asks the delegate for the column's children and shows them. No answer means they are still being
// read: the column is emptied and shows its busy mark. An empty list is a finished answer, and is
// also what a browser without a delegate gets.
void ColumnBrowser::fill(int index)
{
    if (index < 0 || index >= columnCount())
        return;
    Column& column = *m_columns[size_t(index)];
    std::optional<std::vector<FileURL>> children = m_delegate ? m_delegate->childrenOfItem(*this, column.parent)
                                                             : std::optional<std::vector<FileURL>>(std::vector<FileURL>());
    column.loading = !children.has_value();
    column.busy->setVisible(column.loading);
    // Selection signals that arrive during the reset must not reach columnSelectionChanged, which
    // would remove the columns to the right and call onAction.
    QScopedValueRollback changing(m_changingColumns, true);
    column.model->setItems(children ? std::move(*children) : std::vector<FileURL>());
}

// Reads the column's children again and restores the selection by URL, since row numbers may
// shift: if a new file sorts in before the selected row 2, that file is found again at row 3. The
// columns to the right stay as they are.
void ColumnBrowser::reloadColumn(int index)
{
    if (index < 0 || index >= columnCount())
        return;
    Column& column = *m_columns[size_t(index)];
    std::set<FileURL> selected;
    for (int row : selectedRowIndexes(index))
        selected.insert(column.model->items()[size_t(row)]);
    // Read before fill, as the reset clears the current index. Without a current row the number is
    // -1, for which item returns nothing.
    const std::optional<FileURL> current = item(column.view->currentIndex().row(), index);
    fill(index);
    // Carries out the selection that focusColumn put off while the column was loading. selectRow
    // runs here without the guard, so it counts as a user's choice: a folder in row 0 opens its
    // own column and onAction is called.
    if (column.selectFirstWhenFilled && !column.loading) {
        column.selectFirstWhenFilled = false;
        if (selected.empty() && column.model->rowCount() > 0) {
            selectRow(0, index);
            return;
        }
    }
    if (selected.empty())
        return;
    // The arrow keys and a Shift-click go on from the item they went from before the reread.
    QItemSelection keep;
    QModelIndex keepCurrent;
    const std::vector<FileURL>& items = column.model->items();
    for (size_t row = 0; row < items.size(); ++row) {
        const QModelIndex at = column.model->index(int(row));
        if (selected.contains(items[row]))
            keep.select(at, at);
        if (current && items[row] == *current)
            keepCurrent = at;
    }
    // If the former current item is gone, the first kept range supplies the current row. With b
    // and c selected and b current, a reread that yields a and c makes c, now row 1, current.
    if (!keepCurrent.isValid() && !keep.isEmpty())
        keepCurrent = keep.first().topLeft();
    QScopedValueRollback changing(m_changingColumns, true);
    selectWithCurrent(*column.view, keep, keepCurrent);
}

// Removes the columns right of the index; -1 removes them all.
void ColumnBrowser::removeColumnsAfter(int index)
{
    QScopedValueRollback changing(m_changingColumns, true);
    // The keys stay with the browser when the column holding them goes: the column left of
    // it takes them, or, with none left, the browser keeps them for the next column made.
    QWidget* focused = window()->focusWidget();
    // Worked out before anything is removed, while the focused widget can still be found inside a
    // column's frame. The test on the count keeps the start of the search within the vector.
    const bool keysGo = focused && index + 1 < columnCount()
        && std::any_of(m_columns.begin() + (index + 1), m_columns.end(),
            [focused](const Column* column) { return column->frame->isAncestorOf(focused); });
    while (columnCount() > index + 1) {
        Column* column = m_columns.back();
        m_columns.pop_back();
        auto* holder = qobject_cast<QWidget*>(column->frame->property("columnHolder").value<QObject*>());
        m_layout->removeWidget(holder);
        // Deleted later, because an event handler or signal of a view inside may still be running
        // further up the stack. The record can go at once, as it is already out of m_columns.
        holder->deleteLater();
        delete column;
    }
    if (keysGo)
        (index >= 0 ? static_cast<QWidget*>(m_columns[size_t(index)]->view) : this)->setFocus(Qt::OtherFocusReason);
}

// Rebuilds what lies to the right of the column after its selection changed. Exactly one selected
// row that is not a leaf opens a new column; none, several or a leaf leave this column as the
// last.
void ColumnBrowser::columnSelectionChanged(int index)
{
    if (m_changingColumns || index < 0)
        return;
    const std::vector<int> rows = selectedRowIndexes(index);
    removeColumnsAfter(index);
    if (rows.size() == 1) {
        const std::optional<FileURL> chosen = item(rows.front(), index);
        if (chosen && m_delegate && !m_delegate->isLeafItem(*this, chosen))
            addColumn(chosen);
    }
    // Called last, so the owner already sees the new set of columns.
    if (onAction)
        onAction();
}

// Turns a pointer position in a column's list into a drop target: the row under it, or, on empty
// space, row -1 of that column with the kind above.
std::optional<ColumnBrowser::DropProposal> ColumnBrowser::dropProposal(const QListView* view, const QPoint& point) const
{
    const int column = indexOf(view);
    if (column < 0)
        return std::nullopt;
    const QModelIndex index = view->indexAt(point);
    if (!index.isValid())
        return DropProposal {column, -1, DropProposal::Kind::above};
    return DropProposal {column, index.row(), DropProposal::Kind::on};
}

int ColumnBrowser::indexOf(const QListView* view) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->view == view)
            return int(i);
    return -1;
}

// Searches from the right because the columns leading to an open folder keep their selection too;
// the rightmost one is where the user is now. Returns -1 if no column has a selection.
int ColumnBrowser::selectedColumn() const
{
    for (int index = columnCount() - 1; index >= 0; --index)
        if (m_columns[size_t(index)]->view->selectionModel()->hasSelection())
            return index;
    return -1;
}

std::vector<int> ColumnBrowser::selectedRowIndexes(int index) const
{
    std::vector<int> rows;
    if (index < 0 || index >= columnCount())
        return rows;
    for (const QItemSelectionRange& range : m_columns[size_t(index)]->view->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    // Ranges come in the order they were selected, not by row: 4 to 6 followed by 1 to 2 becomes
    // 1, 2, 4, 5, 6. Duplicates from overlapping ranges are dropped after the sort, as unique only
    // removes neighbours.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Returns nothing both for the first column, which has no parent, and for an index out of range.
std::optional<FileURL> ColumnBrowser::parentForItems(int index) const
{
    if (index < 0 || index >= columnCount())
        return std::nullopt;
    return m_columns[size_t(index)]->parent;
}

std::optional<FileURL> ColumnBrowser::item(int row, int index) const
{
    if (index < 0 || index >= columnCount())
        return std::nullopt;
    const std::vector<FileURL>& items = m_columns[size_t(index)]->model->items();
    if (row < 0 || size_t(row) >= items.size())
        return std::nullopt;
    return items[size_t(row)];
}

bool ColumnBrowser::isColumnLoading(int index) const
{
    return index >= 0 && index < columnCount() && m_columns[size_t(index)]->loading;
}

// Selects a single row and makes it current. Outside a guarded section this has the same effect as
// a click: columns to the right are replaced and onAction is called. A row outside the model gives
// an invalid index and changes nothing.
void ColumnBrowser::selectRow(int row, int index)
{
    if (index < 0 || index >= columnCount())
        return;
    Column& column = *m_columns[size_t(index)];
    const QModelIndex at = column.model->index(row);
    if (at.isValid())
        selectWithCurrent(*column.view, QItemSelection(at, at), at);
}

void ColumnBrowser::scrollRowToVisible(int row, int index)
{
    if (index >= 0 && index < columnCount())
        if (const QModelIndex at = m_columns[size_t(index)]->model->index(row); at.isValid())
            m_columns[size_t(index)]->view->scrollTo(at);
}

void ColumnBrowser::selectAll()
{
    // Without any selection the first column is used: the -1 becomes 0, and the check on the next
    // line covers a browser with no columns.
    const int index = std::max(0, selectedColumn());
    if (index < columnCount())
        m_columns[size_t(index)]->view->selectAll();
}

QListView* ColumnBrowser::columnView(int index) const
{
    return index >= 0 && index < columnCount() ? m_columns[size_t(index)]->view : nullptr;
}

// Gives a column the keyboard and returns false if it cannot. When the first row is wanted, an
// existing selection is left alone, a loading column selects later in reloadColumn, and an empty
// one is focused with nothing selected. Otherwise an empty column is refused.
bool ColumnBrowser::focusColumn(int index, bool selectFirstRow)
{
    if (index < 0 || index >= columnCount())
        return false;
    Column& column = *m_columns[size_t(index)];
    if (selectFirstRow && column.loading)
        column.selectFirstWhenFilled = true;
    else if (selectFirstRow && !column.view->selectionModel()->hasSelection() && column.model->rowCount() > 0)
        selectRow(0, index);
    else if (!selectFirstRow && column.model->rowCount() == 0)
        return false;
    column.view->setFocus(Qt::OtherFocusReason);
    return true;
}

// Finds the column and row under a point given in the browser's coordinates. Once a column's
// viewport contains the point the search ends, even if no row lies there.
std::optional<std::pair<int, int>> ColumnBrowser::rowAt(const QPoint& point) const
{
    for (size_t index = 0; index < m_columns.size(); ++index) {
        const QWidget* viewport = m_columns[index]->view->viewport();
        const QPoint inViewport = viewport->mapFrom(this, point);
        if (!viewport->isVisible() || !viewport->rect().contains(inViewport))
            continue;
        if (const QModelIndex at = m_columns[index]->view->indexAt(inViewport); at.isValid())
            return std::pair {int(index), at.row()};
        return std::nullopt;
    }
    return std::nullopt;
}

void ColumnBrowser::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Shift+Tab out of the first column passes the browser by, back to what comes before it.
    if (event->reason() == Qt::BacktabFocusReason) {
        // The columns are children of the browser, so Shift+Tab from the first one lands on the
        // browser. Handing the focus on as below would send it straight back to a column, and the
        // user could never get out backwards.
        focusNextPrevChild(false);
        return;
    }
    // The rightmost column with a selection takes the keys, else the first.
    if (const int index = std::max(0, selectedColumn()); index < columnCount())
        m_columns[size_t(index)]->view->setFocus(event->reason());
}

void ColumnBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizeColumns();
}

void ColumnBrowser::sizeColumns()
{
    // Three columns share the width; narrower windows show fewer, never thinner than the minimum.
    const int width = std::max(minimumColumnWidth, m_scroll->viewport()->width() / maxVisibleColumns);
    const int height = m_scroll->viewport()->height();
    // One pixel is left for the separator line. With maxVisibleColumns at 3, a viewport 900 wide
    // gives columns of 300, each a frame of 299 and a line of 1, unless the minimum is larger.
    for (Column* column : m_columns)
        column->frame->setFixedSize(width - 1, height);
}

} // namespace qs
