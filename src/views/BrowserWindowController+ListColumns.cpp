// The list's columns: reading and applying their layout, saving it for the folder or as the
// default, fitting widths to contents, the header's drag bracket and its context menu.
#include "app/BrowserWindowController.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/WeakCallback.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "views/FileListCell.h"
#include "views/FileTableView.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace qs {

namespace {

const QString nameColumn = QStringLiteral("name");

// Fitting a column measures at most this many items, so a huge folder fits quickly.
constexpr size_t fitSampleSize = 2000;
// Fonts measured: the cells' text and the header's titles.
constexpr int cellFontPoints = 13;
constexpr int headerFontPoints = 11;
// Room added around a measured header title and cell text (icon, indentation and margins of
// the name cell; margins of the others).
constexpr double headerTitleRoom = 30;
constexpr double nameCellRoom = 70;
constexpr double otherCellRoom = 24;
// Fitted widths stay within these bounds.
constexpr double smallestFittedNameWidth = 160;
constexpr double smallestFittedWidth = 70;
constexpr double largestFittedWidth = 600;
// Room kept free beside the name column, and the least it is narrowed to.
constexpr double roomBesideName = 40;
constexpr double smallestSqueezedNameWidth = 160;

// RAII for the pane's own column changes: the header's move and resize signals in between
// are not the user's.
class ApplyingColumns {
public:
    explicit ApplyingColumns(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = true; }
    ~ApplyingColumns() { m_flag = m_saved; }
    ApplyingColumns(const ApplyingColumns&) = delete;
    ApplyingColumns& operator=(const ApplyingColumns&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace

ColumnLayout BrowserWindowController::currentColumnLayout() const
{
    ColumnLayout layout;
    for (const QString& id : table->tableColumns()) {
        double width = table->tableColumnWidth(id);
        // A name column narrowed only to show the others keeps its own width in the layout,
        // so saving after another change does not store the narrowed one.
        if (id == nameColumn && nameWidthBeforeSqueeze)
            width = *nameWidthBeforeSqueeze;
        layout.columns.push_back({id, width, !table->isTableColumnHidden(id)});
    }
    return layout.normalized();
}

void BrowserWindowController::applyColumnLayout(const ColumnLayout& layout)
{
    if (layout == currentColumnLayout())
        return;
    {
        ApplyingColumns applying(applyingColumnLayout);
        nameWidthBeforeSqueeze.reset();
        const std::vector<QString> present = table->tableColumns();
        for (size_t position = 0; position < layout.columns.size(); ++position) {
            const ColumnLayout::Column& column = layout.columns[position];
            if (std::find(present.begin(), present.end(), column.id) == present.end())
                continue;
            const std::vector<QString> order = table->tableColumns();
            if (position >= order.size())
                break;
            if (order[position] != column.id)
                table->moveTableColumn(column.id, int(position));
            table->setTableColumnHidden(column.id, !column.visible);
            table->setTableColumnWidth(column.id, int(std::lround(column.width)));
        }
        keepNameColumnFromCrowdingTheOthers();
    }
}

// The narrowing is only what the list shows: the name column's own width is kept aside and
// read back as the layout's, so a narrow window never makes a folder save a narrower name
// column with its next change. It stays aside until the user sizes the name column (divider
// drag or fit), a layout is applied, or the list grows wide enough to show that width again.
void BrowserWindowController::keepNameColumnFromCrowdingTheOthers()
{
    if (table->columnIndex(nameColumn) < 0 || !table->viewport())
        return;
    const double visibleWidth = table->viewport()->width();
    if (visibleWidth <= 0)
        return;
    double others = 0;
    for (const QString& id : table->tableColumns())
        if (id != nameColumn && !table->isTableColumnHidden(id))
            others += table->tableColumnWidth(id);
    const double available = visibleWidth - others - roomBesideName;
    const int width = table->tableColumnWidth(nameColumn);
    const int narrowed = int(std::max(available, smallestSqueezedNameWidth));
    if (width <= available || narrowed >= width)
        return;
    if (!nameWidthBeforeSqueeze)
        nameWidthBeforeSqueeze = width;
    ApplyingColumns applying(applyingColumnLayout);
    table->setTableColumnWidth(nameColumn, narrowed);
}

void BrowserWindowController::tableColumnResized(int logicalIndex, int newWidth)
{
    if (!nameWidthBeforeSqueeze || logicalIndex != table->columnIndex(nameColumn))
        return;
    const bool usersOwn = headerDragging && !applyingColumnLayout;
    if (usersOwn || newWidth >= *nameWidthBeforeSqueeze)
        nameWidthBeforeSqueeze.reset();
}

void BrowserWindowController::saveColumnLayout()
{
    const ColumnLayout layout = currentColumnLayout();
    if (FolderViewSettings::isEnabled() && location.kind() == Location::Kind::folder) {
        rememberedLayout = layout;
        FolderViewSettings::write(directory, std::nullopt, std::nullopt, layout);
        return;
    }
    ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    preferences.setLayout(layout);
    ViewPreferencesStore::save(preferences, Defaults::standard(), true);
}

void BrowserWindowController::useColumnsAsDefaults()
{
    const ColumnLayout layout = currentColumnLayout();
    rememberedLayout.reset();
    ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    preferences.setLayout(layout);
    ViewPreferencesStore::save(preferences, Defaults::standard(), true);
}

void BrowserWindowController::fit(const QString& columnIdentifier)
{
    if (table->columnIndex(columnIdentifier) < 0)
        return;
    ApplyingColumns applying(applyingColumnLayout);
    const bool isName = columnIdentifier == nameColumn;
    if (isName)
        nameWidthBeforeSqueeze.reset(); // the user sizes it: the fitted width is its own
    const bool inRecents = location.kind() == Location::Kind::recents;
    const QFontMetricsF headerMetrics(SystemFont::ofSize(headerFontPoints, QFont::DemiBold));
    const QFontMetricsF cellMetrics(SystemFont::ofSize(cellFontPoints));

    double widest = headerMetrics.horizontalAdvance(table->columnTitle(columnIdentifier)) + headerTitleRoom;
    const double cellRoom = isName ? nameCellRoom : otherCellRoom;
    const size_t sampled = std::min(items.size(), fitSampleSize);
    // Texts that need a read of their own are measured as the list has read them for its rows:
    // fitting never reads the disk, where a hung mount would stop the window.
    const bool readsOnItsOwn = FileListCellTexts::readsOnItsOwn(columnIdentifier);
    for (size_t i = 0; i < sampled; ++i) {
        const QString text = PlainText::displayName(readsOnItsOwn
                ? listCellTexts.known(items[i], columnIdentifier).value_or(QString())
                : FileListCell::columnText(items[i], columnIdentifier, inRecents));
        widest = std::max(widest, cellMetrics.horizontalAdvance(text) + cellRoom);
    }
    const double smallest = isName ? smallestFittedNameWidth : smallestFittedWidth;
    table->setTableColumnWidth(columnIdentifier, int(std::ceil(std::clamp(widest, smallest, largestFittedWidth))));
}

void BrowserWindowController::fitShownColumn(int shownIndex)
{
    int index = 0;
    for (const QString& id : table->tableColumns()) {
        if (table->isTableColumnHidden(id))
            continue;
        if (index++ == shownIndex) {
            fit(id);
            saveColumnLayout();
            return;
        }
    }
}

void BrowserWindowController::sizeColumnsToFit()
{
    {
        ApplyingColumns applying(applyingColumnLayout);
        for (const QString& id : table->tableColumns())
            if (!table->isTableColumnHidden(id))
                fit(id);
    }
    saveColumnLayout();
}

void BrowserWindowController::headerDragEnded()
{
    headerDragging = false;
    if (!columnsDirty)
        return; // a click, nothing moved or resized
    columnsDirty = false;
    const std::vector<QString> order = table->tableColumns();
    if (!order.empty() && order.front() != nameColumn && table->columnIndex(nameColumn) >= 0) {
        ApplyingColumns applying(applyingColumnLayout);
        table->moveTableColumn(nameColumn, 0);
    }
    saveColumnLayout();
}

void BrowserWindowController::populateColumnHeaderMenu(QMenu* menu)
{
    menu->clear();
    for (const QString& id : ViewPreferences::hideableColumns()) {
        if (table->columnIndex(id) < 0)
            continue;
        QAction* item = menu->addAction(table->columnTitle(id));
        item->setCheckable(true);
        item->setChecked(!table->isTableColumnHidden(id));
        item->setData(id);
        connect(item, &QAction::triggered, this,
            whileAlive(this, [item](BrowserWindowController& pane) { pane.toggleListColumn(*item); }));
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Size All Columns to Fit")), &QAction::triggered, this,
        whileAlive(this, &BrowserWindowController::sizeColumnsToFit));
    connect(menu->addAction(QStringLiteral("Use as Defaults")), &QAction::triggered, this,
        whileAlive(this, &BrowserWindowController::useColumnsAsDefaults));
}

void BrowserWindowController::toggleListColumn(const QAction& item)
{
    if (item.data().typeId() != QMetaType::QString)
        return;
    const QString id = item.data().toString();
    if (table->columnIndex(id) >= 0)
        table->setTableColumnHidden(id, !item.isChecked());
    saveColumnLayout();
}

} // namespace qs
