// The suggestions panel: an overlay under the search field that lists suggested searches.
#include "search/SearchSuggestionsPanel.h"

#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/SystemFont.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qs {

namespace {

// Shows suggested searches in a frame laid over the window below the search field and reports the
// picked one through onCommit. update() flattens the sections into m_rows, refills the model from
// them, places the frame and shows it; the delegate draws each row from the roles declared here.
// Hovering, moveSelection() and clicks all work with table row numbers, which are also indexes
// into m_rows, so the model and m_rows must change together. While the panel is shown, an event
// filter on the window keeps it in place or hides it.
enum SuggestionRole {
    suggestionScopeRole = Qt::UserRole + 1, // the suggestion's scope text
    suggestionSymbolRole,                   // its symbol name
    suggestionHeaderRole,                   // true for a section title
};

constexpr double suggestionCornerRadius = 10;
constexpr int suggestionCellInset = 8;
constexpr int suggestionIconWidth = 16;
constexpr int suggestionIconPoints = 12;
constexpr int suggestionHeaderPoints = 11;
constexpr int suggestionScopePoints = 11;
constexpr int suggestionTitlePoints = 13;
// A header's title sits this far above the bottom of its row.
constexpr int suggestionHeaderBaselineInset = 4;

QString suggestionSymbol(const SearchQuery& query)
{
    if (query.criterion.isName())
        return QStringLiteral("textformat");
    if (query.criterion.isContents())
        return QStringLiteral("doc.text.magnifyingglass");
    return QStringLiteral("square.grid.2x2");
}

// The room of a suggestion's title and scope in a row whose texts have `room` between them
// (less the gap). Both are whole when they fit side by side. Otherwise the scope keeps what the
// whole title leaves, but never less than its own width up to half the room, so neither a long
// term nor a long folder name takes the other's text away; the title has the rest.
struct SuggestionTextWidths {
    int title = 0;
    int scope = 0;
};

SuggestionTextWidths suggestionTextWidths(int room, qreal titleAdvance, qreal scopeAdvance)
{
    // Whole pixels up: a text given less than its fractional width is elided to "…".
    const int titleWidth = int(std::ceil(titleAdvance));
    const int scopeWidth = int(std::ceil(scopeAdvance));
    // Spare pixels go to the title's side, which keeps the scope flush right: room 200 with widths
    // 41 and 60 gives 140 and 60.
    if (titleWidth + scopeWidth <= room)
        return {room - scopeWidth, scopeWidth};
    // With room 200, a title of 250 and a scope of 60 give the scope 60 and the title 140. A title
    // of 41 beside a scope of 300 stays whole, and the scope gets the other 159.
    const int scope = std::max(room - titleWidth, std::min(scopeWidth, room / 2));
    return {room - scope, scope};
}

// Headers take up row numbers too: two sections of two queries make six rows, with headers at 0
// and 3.
std::vector<SearchSuggestionsPanel::Row> suggestionRows(const std::vector<SearchSuggestions::Section>& sections)
{
    std::vector<SearchSuggestionsPanel::Row> rows;
    for (const SearchSuggestions::Section& section : sections) {
        rows.emplace_back(section.section);
        for (const SearchQuery& query : section.queries)
            rows.emplace_back(query);
    }
    return rows;
}

} // namespace

HoverTableView::HoverTableView(QWidget* parent) : QTableView(parent)
{
    // Without tracking, Qt reports mouse moves only while a button is held, and hovering would
    // select nothing.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void HoverTableView::mouseMoveEvent(QMouseEvent* event)
{
    // Below the last row this is -1. There, and over a header, the selection stays on the query it
    // was on.
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && (!shouldSelectRow || shouldSelectRow(row)))
        selectRow(row);
    QTableView::mouseMoveEvent(event);
}

void HoverTableView::leaveEvent(QEvent* event)
{
    // This also drops a selection made with the keys, since hovering and moveSelection() share the
    // table's one selection.
    clearSelection();
    QTableView::leaveEvent(event);
}

void SuggestionCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(suggestionHeaderRole).toBool())
        paintHeader(painter, option, index);
    else
        paintSuggestion(painter, option, index);
}

void SuggestionCellDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setFont(SystemFont::sized(option.font, suggestionHeaderPoints, QFont::DemiBold));
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    const QRect text = option.rect.adjusted(suggestionCellInset, 0, -suggestionCellInset, -suggestionHeaderBaselineInset);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

void SuggestionCellDelegate::paintSuggestion(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool highlighted = option.state & QStyle::State_Selected;
    if (highlighted)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
    const QColor titleColor = option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    QColor scopeColor = highlighted ? titleColor : option.palette.color(QPalette::PlaceholderText);
    // On the highlight both texts have the same colour, so only transparency sets the scope back
    // from the title.
    if (highlighted)
        scopeColor.setAlphaF(0.8f);

    const QRect icon(option.rect.left() + suggestionCellInset, option.rect.center().y() - suggestionIconPoints / 2, suggestionIconWidth, suggestionIconPoints);
    Symbols::icon(index.data(suggestionSymbolRole).toString()).paint(painter, icon);

    const QFont titleFont = SystemFont::sized(option.font, suggestionTitlePoints);
    const QFont scopeFont = SystemFont::sized(option.font, suggestionScopePoints);
    const QString title = index.data(Qt::DisplayRole).toString();
    // A folder's name, drawn on its one line.
    const QString scope = PlainText::displayName(index.data(suggestionScopeRole).toString());
    // QRect::right() is the last pixel inside, hence the + 1 here and below. In a row 300 wide
    // starting at 0 the icon covers 8 to 23, the title starts at 32 and the texts end at 292.
    const int titleLeft = icon.right() + 1 + suggestionCellInset;
    const int textRight = option.rect.right() + 1 - suggestionCellInset;
    // One more inset is taken off as the gap between the texts, leaving 252 of those 300 pixels. A
    // row too narrow for any text gives 0, not a negative room.
    const SuggestionTextWidths widths = suggestionTextWidths(std::max(0, textRight - titleLeft - suggestionCellInset),
        QFontMetricsF(titleFont).horizontalAdvance(title), QFontMetricsF(scopeFont).horizontalAdvance(scope));

    const QRect scopeRect(textRight - widths.scope, option.rect.top(), widths.scope, option.rect.height());
    painter->setFont(scopeFont);
    painter->setPen(scopeColor);
    // Cutting in the middle keeps both the start and the end of a long folder name readable.
    painter->drawText(scopeRect, Qt::AlignRight | Qt::AlignVCenter,
        QFontMetrics(scopeFont).elidedText(scope, Qt::ElideMiddle, widths.scope));

    const QRect titleRect(titleLeft, option.rect.top(), widths.title, option.rect.height());
    painter->setFont(titleFont);
    painter->setPen(titleColor);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, widths.title));
    painter->restore();
}

SearchSuggestionsPanel::SearchSuggestionsPanel() = default;

SearchSuggestionsPanel::~SearchSuggestionsPanel()
{
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    // The frame's parent is the window, not this object, so it would outlive the panel if it were
    // not deleted here.
    delete m_panel.data();
}

// Makes the frame and its table once for a window and keeps them across updates. A field in
// another window gets a new frame; deleting the old one takes its table, delegate and model along,
// as they are its descendants.
void SearchSuggestionsPanel::build(QWidget* window)
{
    if (m_panel && m_panel->parentWidget() == window)
        return;
    delete m_panel.data();
    auto* panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("searchSuggestions"));
    // Neither the frame nor the table takes focus, so a click on a suggestion leaves the keyboard
    // with the search field.
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::StyledPanel);
    // The rule names the object because the table is a QFrame as well and a plain QFrame rule
    // would put a border around it too.
    panel->setStyleSheet(QStringLiteral("QFrame#searchSuggestions { border-radius: %1px; border: 1px solid rgba(128,128,128,90); }")
                             .arg(suggestionCornerRadius));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, verticalInset, 0, verticalInset);

    auto* table = new HoverTableView(panel);
    table->setObjectName(QStringLiteral("searchSuggestionsTable"));
    table->setFocusPolicy(Qt::NoFocus);
    table->viewport()->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setItemDelegate(new SuggestionCellDelegate(table));
    table->shouldSelectRow = [this](int row) { return isQueryRow(row); };
    m_model = new QStandardItemModel(table);
    table->setModel(m_model);
    QObject::connect(table, &QTableView::clicked, this, [this](const QModelIndex& index) { rowClicked(index.row()); });
    layout->addWidget(table);
    // Starts hidden, which update() takes as the cue to begin watching the window.
    panel->hide();
    m_panel = panel;
    m_table = table;
}

// Any row number may be asked about: -1 and rows past the end answer false, as headers do.
bool SearchSuggestionsPanel::isQueryRow(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() && std::holds_alternative<SearchQuery>(m_rows[size_t(row)]);
}

void SearchSuggestionsPanel::reloadTable()
{
    m_model->clear();
    for (const Row& row : m_rows) {
        auto* item = new QStandardItem;
        if (const QString* title = std::get_if<QString>(&row)) {
            item->setText(*title);
            item->setData(true, suggestionHeaderRole);
            // Leaving out ItemIsSelectable keeps a click from selecting a header.
            item->setFlags(Qt::ItemIsEnabled);
        } else {
            const SearchQuery& query = std::get<SearchQuery>(row);
            item->setText(query.criterionDescription());
            item->setData(query.scopeDescription(), suggestionScopeRole);
            item->setData(suggestionSymbol(query), suggestionSymbolRole);
            item->setData(false, suggestionHeaderRole);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        m_model->appendRow(item);
    }
    // Heights are set after the rows are appended, since they can be given only to rows that
    // exist.
    for (int row = 0; row < int(m_rows.size()); ++row)
        m_table->setRowHeight(row, isQueryRow(row) ? queryRowHeight : headerRowHeight);
    // Every refill starts without a selection, so commitSelection() answers false until a row is
    // hovered or stepped to.
    m_table->clearSelection();
}

// Called with the current term, the folder if there is one, and the widget to hang under. A blank
// term gives no sections, so it closes the panel.
void SearchSuggestionsPanel::update(const QString& term, const std::optional<FileURL>& folder, QWidget* below)
{
    const std::vector<SearchSuggestions::Section> sections = SearchSuggestions::suggestions(term, folder);
    if (sections.empty() || !below) {
        hide();
        return;
    }
    // Must come first: reloadTable() and position() use the table, model and frame made here.
    build(below->window());
    m_rows = suggestionRows(sections);
    m_anchor = below;
    reloadTable();
    position(below);
    if (!m_panel->isVisible()) {
        QWidget* window = below->window();
        // The filter moves along when the field is in another window, so only one window is
        // watched at a time.
        if (m_observedWindow != window) {
            if (m_observedWindow)
                m_observedWindow->removeEventFilter(this);
            window->installEventFilter(this);
            m_observedWindow = window;
        }
    }
    m_panel->show();
    // The frame is an ordinary child of the window, so it has to be lifted above its siblings.
    m_panel->raise();
}

void SearchSuggestionsPanel::position(QWidget* below)
{
    if (!m_panel || !below || !below->window())
        return;
    // The panel's border lies inside the insets: the rows keep all the rest, since a pixel
    // less and the table would show a scroll bar for rows that fit.
    m_panel->ensurePolished();
    const int inset = std::max(0, verticalInset - m_panel->frameWidth());
    m_panel->layout()->setContentsMargins(0, inset, 0, inset);
    // Both insets plus the height of every row, so two sections of two queries need two headers
    // and four query rows. Beyond maxHeight the table scrolls.
    int height = 2 * verticalInset;
    for (int row = 0; row < int(m_rows.size()); ++row)
        height += isQueryRow(row) ? queryRowHeight : headerRowHeight;
    height = std::min(height, maxHeight);
    // Under the field, its left edge on the field's, as wide as the field but at least
    // minWidth; under a field near the window's right edge the panel keeps that width and is
    // moved left to stay inside the window (narrowing it would cut its suggestions short). Only a
    // window narrower than that has the panel as wide as the window.
    const QWidget* window = below->window();
    const QPoint topLeft = below->mapTo(window, QPoint(0, below->height() + gapBelowAnchor));
    const int width = std::min(std::max(below->width(), minWidth), window->width());
    // In a window 800 wide, a panel of 300 under a field at 700 moves left to 500. The width was
    // capped at the window's first, so the upper bound is not below 0, which std::clamp requires.
    const int left = std::clamp(topLeft.x(), 0, window->width() - width);
    m_panel->setGeometry(left, topLeft.y(), width, height);
}

// Moves by step among the query rows, wrapping at both ends. The result tells whether the panel
// acted: false when it is hidden or has nothing to select.
bool SearchSuggestionsPanel::moveSelection(int step)
{
    if (!isVisible())
        return false;
    // Stepping through this list of row numbers, not through the table, is what skips the headers.
    std::vector<int> queries;
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (isQueryRow(row))
            queries.push_back(row);
    if (queries.empty())
        return false;
    const int count = int(queries.size());
    int target;
    const std::optional<int> selected = selectedRow();
    const auto found = selected ? std::find(queries.begin(), queries.end(), *selected) : queries.end();
    // In C++ the remainder keeps the sign of step, so count is added before the second one. From
    // the first of 5 queries, step -1 gives (0 - 1 + 5) % 5 = 4, the last.
    if (found != queries.end())
        target = int(((found - queries.begin()) + step % count + count) % count);
    else
        target = step > 0 ? 0 : count - 1;
    selectRow(queries[size_t(target)]);
    return true;
}

void SearchSuggestionsPanel::selectRow(int row)
{
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
}

std::optional<int> SearchSuggestionsPanel::selectedRow() const
{
    if (!m_table)
        return std::nullopt;
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    // The table allows a single selection, so the front is the only row.
    return selected.front().row();
}

bool SearchSuggestionsPanel::commitSelection()
{
    if (!isVisible())
        return false;
    const std::optional<int> row = selectedRow();
    if (!row || !isQueryRow(*row))
        return false;
    // A copy, taken before hiding, because onCommit may lead to an update() that replaces m_rows.
    // The panel is already closed when the callback runs.
    const SearchQuery query = std::get<SearchQuery>(m_rows[size_t(*row)]);
    hide();
    if (onCommit)
        onCommit(query);
    return true;
}

// Goes by the clicked row rather than the selection, and ignores a click on a header, leaving the
// panel open.
void SearchSuggestionsPanel::rowClicked(int row)
{
    if (!isQueryRow(row))
        return;
    const SearchQuery query = std::get<SearchQuery>(m_rows[size_t(row)]);
    hide();
    if (onCommit)
        onCommit(query);
}

void SearchSuggestionsPanel::hide()
{
    if (!isVisible())
        return;
    m_table->clearSelection();
    m_panel->hide();
    // A closed panel has nothing to place, so the window is let go until the next update() that
    // shows it.
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    m_observedWindow = nullptr;
}

bool SearchSuggestionsPanel::isVisible() const
{
    // Asks whether the frame itself was hidden. QWidget::isVisible() would also be false while the
    // window around it is not shown.
    return m_panel && !m_panel->isHidden();
}

QRect SearchSuggestionsPanel::frame() const
{
    // In the window's coordinates; empty before the first build, and the last place while hidden.
    return m_panel ? m_panel->geometry() : QRect();
}

bool SearchSuggestionsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_observedWindow) {
        // A resize or a new layout may have moved or widened the field, so the place is worked out
        // again from m_anchor.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            position(m_anchor);
        else if (event->type() == QEvent::WindowDeactivate)
            hide();
    }
    // The events are only observed; returning true would keep them from the window.
    return false;
}

} // namespace qs
