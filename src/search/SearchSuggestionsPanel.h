#pragma once

#include "search/SearchSuggestions.h"

#include <QFrame>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QStandardItemModel;

namespace qs {

// The suggestions table: hovering a selectable row selects it, so the pointer and the arrow
// keys move one highlight; leaving clears it. It never takes the keyboard focus.
class HoverTableView : public QTableView {
public:
    explicit HoverTableView(QWidget* parent = nullptr);
    // Whether a row may be selected (hovered, moved to, committed); all rows without it.
    std::function<bool(int row)> shouldSelectRow;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// Paints both kinds of suggestion rows: a section title low in its row, or a suggestion with
// its symbol, title and scope (SuggestionHeaderCellView and SuggestionCellView of the design).
class SuggestionCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintSuggestion(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

// The drop-down of suggested searches under a pane's search field. It is an overlay child of
// the field's window, shown above the pane's views and never focused, so the field keeps
// the keyboard on every platform (a separate pop-up window would take focus on some window
// systems and be placed by others). Main thread only.
class SearchSuggestionsPanel : public QObject {
public:
    // One row: a section title or a suggestion.
    using Row = std::variant<QString, SearchQuery>;

    static constexpr int headerRowHeight = 26;
    static constexpr int queryRowHeight = 30;
    // Room above and below the rows.
    static constexpr int verticalInset = 6;
    static constexpr int maxHeight = 340;
    static constexpr int minWidth = 260;
    // The gap between the field and the panel.
    static constexpr int gapBelowAnchor = 6;

    SearchSuggestionsPanel();
    ~SearchSuggestionsPanel() override;

    // Called with the chosen query after the panel has hidden.
    std::function<void(const SearchQuery&)> onCommit;

    // Shows the suggestions of the term under the anchor, or hides when there are none.
    void update(const QString& term, const std::optional<FileURL>& folder, QWidget* below);
    // Moves the highlight among the suggestions (+1 down, -1 up), wrapping; whether it moved.
    bool moveSelection(int step);
    // Commits the highlighted suggestion; whether there was one.
    bool commitSelection();
    void hide();
    bool isVisible() const;

    const std::vector<Row>& rows() const { return m_rows; }
    // The highlighted row, if any.
    std::optional<int> selectedRow() const;
    // A click on the row: commits a suggestion, ignores a header.
    void rowClicked(int row);
    // The panel's frame in its window's coordinates (tests).
    QRect frame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* window);
    void reloadTable();
    void position(QWidget* below);
    bool isQueryRow(int row) const;
    void selectRow(int row);

    QPointer<QFrame> m_panel;
    QPointer<HoverTableView> m_table;
    QStandardItemModel* m_model = nullptr;
    std::vector<Row> m_rows;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_observedWindow;
};

} // namespace qs
