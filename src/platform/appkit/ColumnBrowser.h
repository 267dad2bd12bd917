#pragma once

#include "platform/foundation/FileURL.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractItemDelegate;
class QDropEvent;
class QListView;
class QScrollArea;
class QHBoxLayout;

namespace qs {

class ColumnBrowser;

// What a column browser asks of the object that owns its items. Items are file URLs; the
// root item (the first column's parent) is none.
class ColumnBrowserDelegate {
public:
    virtual ~ColumnBrowserDelegate() = default;
    // The item's children in display order, or nothing while they are still being read (the
    // column shows a busy mark until reloadColumn() is called for it).
    virtual std::optional<std::vector<FileURL>> childrenOfItem(ColumnBrowser& browser, const std::optional<FileURL>& item) = 0;
    // Whether selecting the item opens no further column.
    virtual bool isLeafItem(ColumnBrowser& browser, const std::optional<FileURL>& item) = 0;
};

// A column browser: a row of lists, each showing the children of the item selected in the
// list to its left, scrolled sideways with at most `maxVisibleColumns` in sight. Columns are
// untitled and separated; each takes several rows. Selecting one item that is not a leaf opens
// the next column; any other selection closes the columns to its right. Main thread only.
class ColumnBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxVisibleColumns = 3;
    static constexpr int rowHeight = 24;
    static constexpr int minimumColumnWidth = 160;

    explicit ColumnBrowser(QWidget* parent = nullptr);
    ~ColumnBrowser() override;

    void setDelegate(ColumnBrowserDelegate* delegate) { m_delegate = delegate; }
    // The painter of every row (the cell class); the browser keeps it.
    void setCellDelegate(QAbstractItemDelegate* cell);

    // Called when the selection of a column changes, and on a double click of a row.
    std::function<void()> onAction;
    std::function<void()> onDoubleAction;
    // Makes the drag data of the selected rows; nothing refuses the drag.
    std::function<QMimeData*()> onDragData;

    // Where a drag over a column would drop: on a row, or above it (a row of the column's
    // count, or -1 for the column's empty space, is above nothing).
    struct DropProposal {
        enum class Kind { on, above };
        int column = 0;
        int row = -1;
        Kind kind = Kind::above;
    };
    // The owner's drop rules: the action a drag position gets (Qt::IgnoreAction refuses it; the
    // owner may change the proposal), and the drop itself (false refuses it). Without them the
    // columns take no drops.
    std::function<Qt::DropAction(QDropEvent& event, DropProposal& proposal, bool entering)> onValidateDrop;
    std::function<bool(QDropEvent& event, const DropProposal& proposal)> onAcceptDrop;

    // Closes every column and asks for the root's children again.
    void loadColumnZero();
    // Asks for the column's children again, keeping the selection of the items still there.
    void reloadColumn(int column);

    int columnCount() const { return int(m_columns.size()); }
    // The rightmost column with a selected row; -1 when none.
    int selectedColumn() const;
    std::vector<int> selectedRowIndexes(int column) const;
    // The item whose children the column shows (none for column 0 and past the last column).
    std::optional<FileURL> parentForItems(int column) const;
    std::optional<FileURL> item(int row, int column) const;
    // Whether the column waits for its children.
    bool isColumnLoading(int column) const;
    void selectRow(int row, int column);
    void scrollRowToVisible(int row, int column);
    // Selects every row of the selected column (column 0 when none).
    void selectAll();
    // The list showing a column (tests and focus).
    QListView* columnView(int column) const;
    // Gives the column the keyboard, selecting its first row when asked and it has none
    // selected (a column still being read selects it when filled); false when there is no such
    // column, or going back to an empty one.
    bool focusColumn(int column, bool selectFirstRow);
    // The column and row at a point of the browser, when a row is there.
    std::optional<std::pair<int, int>> rowAt(const QPoint& point) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class ColumnModel;
    class ColumnList;
    struct Column;

    void addColumn(const std::optional<FileURL>& parent);
    void fill(int column);
    void removeColumnsAfter(int column);
    void columnSelectionChanged(int column);
    int indexOf(const QListView* view) const;
    std::optional<DropProposal> dropProposal(const QListView* view, const QPoint& point) const;
    void sizeColumns();

    ColumnBrowserDelegate* m_delegate = nullptr;
    QAbstractItemDelegate* m_cell = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_layout;
    std::vector<Column*> m_columns;
    bool m_changingColumns = false;
};

} // namespace qs
