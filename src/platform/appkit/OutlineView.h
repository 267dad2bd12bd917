#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QTreeView>
#include <QVariant>

class QDrag;
class QMimeData;
class QPixmap;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qs {

// An item of an outline: the data source's own object, identified by its address. nullptr
// stands for the invisible root whose children are the top level.
using OutlineItem = const void*;

// What an outline asks of the code that owns its items. The outline caches the children it
// was given until it is told to reload them (reloadData, reloadItem), so the data source must
// announce every change through those calls.
class OutlineDataSource {
public:
    virtual ~OutlineDataSource() = default;
    // The children of an item in display order (of the root for nullptr). Asked for the root
    // by reloadData; for an item on every expansion (after outlineItemWillExpand), by
    // reloadItem(item, true) while it is expanded, and for the expanded items below an item
    // that expands again (so that no cached list below it outlives the data source's objects).
    virtual std::vector<OutlineItem> children(OutlineItem item) = 0;
    // Whether the item shows a disclosure triangle.
    virtual bool isExpandable(OutlineItem item) = 0;
    // The cell's value for a Qt item role (display, decoration, alignment, foreground, ...).
    virtual QVariant data(OutlineItem item, const QString& columnIdentifier, int role) = 0;
    // Several roles of one cell at once, as a painter asks for them; a data source that builds
    // a cell's values together answers them from one build. By default, data() per role.
    virtual void multiData(OutlineItem item, const QString& columnIdentifier, QModelRoleDataSpan roles)
    {
        for (QModelRoleData& value : roles)
            value.setData(data(item, columnIdentifier, value.role()));
    }
    // Editing in place (inline rename): whether the cell may be edited, and the edited value.
    virtual bool isEditable(OutlineItem, const QString&) { return false; }
    virtual bool setValue(OutlineItem, const QString&, const QVariant&) { return false; }
    // Whether the row can be selected and reached with the keyboard; a row that is not is
    // drawn, but clicks and the arrow keys pass it by. Asked, as the item flags are, also about
    // items freed before their reload was announced: answer from the address alone.
    virtual bool isSelectable(OutlineItem) { return true; }
    // What a drag of these rows carries (the outline owns the result); nothing: rows are not
    // dragged.
    virtual QMimeData* dragData(const std::vector<OutlineItem>&) { return nullptr; }
};

// Notifications of an outline, each after the outline changed (will-expand: before the
// children are asked for).
class OutlineDelegate {
public:
    virtual ~OutlineDelegate() = default;
    virtual void outlineItemWillExpand(OutlineItem) { }
    virtual void outlineItemDidExpand(OutlineItem) { }
    virtual void outlineItemDidCollapse(OutlineItem) { }
    // The user asked to open the item and everything below it (the asterisk key, an Alt-click
    // on its triangle). A delegate whose children arrive later opens them itself and answers
    // true; false leaves it to expandItem(item, true), which opens what is loaded now.
    virtual bool outlineItemExpandAll(OutlineItem) { return false; }
    // The sort descriptors changed: a header click or setSortDescriptors.
    virtual void outlineSortDescriptorsDidChange() { }
    virtual void outlineSelectionDidChange() { }
};

// One sort order of a table: a column identifier as key, and the direction.
struct SortDescriptor {
    QString key;
    bool ascending = true;
    friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};

// A tree view driven by a data source, with the contract outline users rely on: items are the
// data source's objects; rows are the visible rows from the top (0 ... numberOfRows() − 1),
// counting the children of expanded items; columns are named by identifiers. A header click
// sets the sort descriptors (the same column again flips its direction) and tells the delegate.
// Main thread only.
class OutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit OutlineView(QWidget* parent = nullptr);
    ~OutlineView() override;

    void setDataSource(OutlineDataSource* dataSource);
    void setOutlineDelegate(OutlineDelegate* delegate);
    OutlineDataSource* dataSource() const;

    // ---- Columns (model order is the order added; display order can differ) ----
    void addTableColumn(const QString& identifier, const QString& title, int width, int minimumWidth,
        Qt::Alignment headerAlignment = Qt::AlignLeft);
    // The model column of the identifier, -1 when there is none.
    int columnIndex(const QString& identifier) const;
    QString columnIdentifier(int column) const;
    // Identifiers in display order, hidden columns included.
    std::vector<QString> tableColumns() const;
    QString columnTitle(const QString& identifier) const;
    void setColumnTitle(const QString& identifier, const QString& title);
    bool isTableColumnHidden(const QString& identifier) const;
    void setTableColumnHidden(const QString& identifier, bool hidden);
    int tableColumnWidth(const QString& identifier) const;
    void setTableColumnWidth(const QString& identifier, int width);
    // Moves the column to the display position.
    void moveTableColumn(const QString& identifier, int displayIndex);

    // ---- Sorting ----
    std::vector<SortDescriptor> sortDescriptors() const;
    // Replaces the descriptors and tells the delegate, as a header click does.
    void setSortDescriptors(const std::vector<SortDescriptor>& descriptors);
    // The header's arrow on one column (nothing: no arrow anywhere).
    void setIndicator(const std::optional<QString>& identifier, bool ascending);
    std::optional<QString> indicatorColumn() const;
    void setHighlightedColumn(const std::optional<QString>& identifier);
    std::optional<QString> highlightedColumn() const;

    // ---- Rows ----
    // Forgets every cached child list and asks the data source again from the top; the
    // expanded state of items is forgotten too (callers re-expand what they keep open).
    void reloadData();
    // Re-reads the item's cell values and, with reloadChildren, its children: the subtree is
    // forgotten (expanded descendants collapse, without notifications) and, when the item is
    // expanded, its children are asked for again at once; otherwise at its next expansion.
    void reloadItem(OutlineItem item, bool reloadChildren);
    // Expanding notifies will-expand, asks the children anew, shows the item expanded and
    // notifies did-expand; with expandChildren, then each expandable child the same way. A
    // click on the disclosure triangle and the arrow keys take the same path. nullptr stands
    // for the top level (only meaningful with expandChildren / collapseChildren).
    void expandItem(OutlineItem item, bool expandChildren = false);
    void collapseItem(OutlineItem item, bool collapseChildren = false);
    bool isItemExpanded(OutlineItem item) const;
    // Whether the outline still refers to the item: it was handed out as a child and not
    // forgotten since by a reload (shown or not, below a collapsed item).
    bool containsItem(OutlineItem item) const;
    // The parent the item was last shown under (nullptr for the top level or unknown items).
    OutlineItem parentForItem(OutlineItem item) const;
    // The visible row of the item, -1 when it is not shown (unknown, or below a collapsed item).
    int rowForItem(OutlineItem item) const;
    // The item of a visible row; nullptr outside 0 ... numberOfRows() − 1.
    OutlineItem itemAtRow(int row) const;
    // The item a model index of this outline stands for (as its cell painters see it).
    OutlineItem itemForIndex(const QModelIndex& index) const;
    int numberOfRows() const;
    // The row under a point of the viewport, -1 when none.
    int rowAt(const QPoint& viewportPoint) const;
    int levelForRow(int row) const;
    // Where the row's first column lies in the viewport; empty for a row not shown.
    QRect rectOfRow(int row) const;

    // ---- Selection ----
    std::vector<int> selectedRows() const; // ascending
    // The keyboard's current row (and the Shift anchor, when not extending) becomes
    // `currentRow` when it is among the rows, else the last of them.
    void selectRows(const std::vector<int>& rows, bool byExtendingSelection, std::optional<int> currentRow = std::nullopt);
    // The row the arrow keys move from; -1 when none.
    int currentRow() const;
    void deselectAll();
    // Deselects the selected items that no row shows any more (a collapse above them hid
    // them), in one change of the selection.
    void deselectHiddenItems();
    // Selects every visible row. A list without open rows is one range; the toolkit's own
    // version walks every row, which a list of 100,000 rows feels.
    void selectAll() override;
    void scrollRowToVisible(int row);
    // The row of the last double click (or click), -1 when it was not on a row.
    int clickedRow() const;
    // Whether a right-press on an unselected row selects it first (a list's rows do; rows whose
    // selection opens something keep their selection and only show a menu).
    void setRightPressSelects(bool selects) { m_rightPressSelects = selects; }
    // Whether a left press on a row waits for the button to come up on that row before it
    // selects it: a drag that starts from the press carries the pressed row and selects
    // nothing (rows whose selection opens something, which a drag must not open).
    void setSelectsOnClick(bool selects) { m_selectsOnClick = selects; }
    std::function<void()> doubleAction;
    // Runs a drag of rows with the actions offered; none runs QDrag::exec. Tests replace it, as
    // a real drag runs until the button goes up.
    std::function<void(QDrag& drag, Qt::DropActions offered)> execDrag;

    // Starts editing the cell of the row and column in place.
    void editCell(int row, const QString& identifier);

    // Replaces the header (QTreeView::setHeader is not virtual): carries the columns' widths,
    // hidden state and order over to the new header and connects its clicks and resizes.
    void setHeaderView(QHeaderView* header);

    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    void doItemsLayout() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Model;
    // The rows shown from the top, rebuilt lazily after any change of rows or expansion. While
    // no item with children is expanded the rows are the model's top level itself, and no
    // list of them is made (a large flat folder costs nothing here).
    struct VisibleRows {
        bool valid = false;
        bool flat = true;
        std::vector<OutlineItem> items;
        std::vector<int> levels;
        QHash<OutlineItem, int> rowOfItem;
    };

    void wireHeader();
    void headerSectionClicked(int logicalIndex);
    void headerSectionResized(int logicalIndex, int oldSize, int newSize);
    void applyIndicator();
    // Asks the data source for the item's children again; expanded descendants whose list
    // is unchanged are refreshed the same way, collapsed ones are forgotten.
    void refreshChildren(OutlineItem item);
    // Notifications for an expansion or collapse that did not come through expandItem or
    // collapseItem (QTreeView's own slots, drag auto-expansion, accessibility).
    void viewDidExpand(const QModelIndex& index);
    void viewDidCollapse(const QModelIndex& index);
    // The item whose disclosure triangle is under the viewport point, nullptr when none.
    OutlineItem disclosureItemAt(const QPoint& viewportPoint) const;
    void toggleExpansion(OutlineItem item);
    // Opens the item and everything below it: the delegate's way, or expandItem(item, true).
    void expandAll(OutlineItem item);
    void invalidateRows();
    const VisibleRows& visibleRows() const;
    void appendVisibleRows(OutlineItem parent, int level, VisibleRows& rows) const;
    QModelIndex indexForRow(int row, int column = 0) const;
    void detachHeaderSelection();
    // Drags one row out: what the data source makes of it, pictured as the row is drawn.
    void dragRow(OutlineItem item);
    QPixmap rowPicture(int row) const;

    std::unique_ptr<Model> m_model;
    OutlineDelegate* m_delegate = nullptr;
    int m_clickedRow = -1;
    // Non-zero while the view expands or collapses on its own behalf: the view's expanded and
    // collapsed signals are then already handled.
    int m_routing = 0;
    bool m_pressOnDisclosure = false;
    bool m_rightPressSelects = true;
    bool m_selectsOnClick = false;
    // A left press on a row that waits for its release (see setSelectsOnClick), and where it was.
    struct PendingClick {
        OutlineItem item = nullptr;
        QPoint point;
    };
    std::optional<PendingClick> m_pendingClick;
    bool m_clampingWidth = false;
    // A large reload is not painted until Qt's delayed layout of its rows has run (on a timer,
    // in a turn of its own).
    bool m_layoutDeferred = false;
    mutable VisibleRows m_rows;
    std::vector<SortDescriptor> m_sortDescriptors;
    std::optional<QString> m_indicatorColumn;
    bool m_indicatorAscending = true;
    std::optional<QString> m_highlightedColumn;
    std::vector<QMetaObject::Connection> m_headerConnections;
    // Draws the header's sort arrow in the direction of the sort (owned by the view).
    QPointer<QStyle> m_headerStyle;
    QMetaObject::Connection m_selectionConnection;
    // The header's own selection, always empty. Given the rows' selection, the toolkit's header
    // asks in every paint after a change whether each whole column is selected, row by row
    // (tens of milliseconds with 100,000 rows selected), for section states this view never
    // shows: it sorts on a click and selects no columns.
    std::unique_ptr<QItemSelectionModel> m_headerSelection;
};

} // namespace qs
