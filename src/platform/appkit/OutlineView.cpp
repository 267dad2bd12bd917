#include "platform/appkit/OutlineView.h"

#include <QAbstractItemModel>

namespace qs {

// Placeholder until the outline model lands: an outline without rows.
class OutlineView::Model { };

OutlineView::OutlineView(QWidget* parent) : QTreeView(parent), m_model(std::make_unique<Model>()) { }
OutlineView::~OutlineView() = default;
void OutlineView::setDataSource(OutlineDataSource*) { }
void OutlineView::setOutlineDelegate(OutlineDelegate* delegate) { m_delegate = delegate; }
OutlineDataSource* OutlineView::dataSource() const { return nullptr; }
void OutlineView::addTableColumn(const QString&, const QString&, int, int, Qt::Alignment) { }
int OutlineView::columnIndex(const QString&) const { return -1; }
QString OutlineView::columnIdentifier(int) const { return {}; }
std::vector<QString> OutlineView::tableColumns() const { return {}; }
QString OutlineView::columnTitle(const QString&) const { return {}; }
void OutlineView::setColumnTitle(const QString&, const QString&) { }
bool OutlineView::isTableColumnHidden(const QString&) const { return false; }
void OutlineView::setTableColumnHidden(const QString&, bool) { }
int OutlineView::tableColumnWidth(const QString&) const { return 0; }
void OutlineView::setTableColumnWidth(const QString&, int) { }
void OutlineView::moveTableColumn(const QString&, int) { }
std::vector<SortDescriptor> OutlineView::sortDescriptors() const { return {}; }
void OutlineView::setSortDescriptors(const std::vector<SortDescriptor>&) { }
void OutlineView::setIndicator(const std::optional<QString>&, bool) { }
std::optional<QString> OutlineView::indicatorColumn() const { return {}; }
void OutlineView::setHighlightedColumn(const std::optional<QString>&) { }
std::optional<QString> OutlineView::highlightedColumn() const { return {}; }
void OutlineView::reloadData() { }
void OutlineView::reloadItem(OutlineItem, bool) { }
void OutlineView::expandItem(OutlineItem, bool) { }
void OutlineView::collapseItem(OutlineItem, bool) { }
bool OutlineView::isItemExpanded(OutlineItem) const { return false; }
OutlineItem OutlineView::parentForItem(OutlineItem) const { return nullptr; }
int OutlineView::rowForItem(OutlineItem) const { return -1; }
OutlineItem OutlineView::itemAtRow(int) const { return nullptr; }
int OutlineView::numberOfRows() const { return 0; }
int OutlineView::rowAt(const QPoint&) const { return -1; }
int OutlineView::levelForRow(int) const { return -1; }
std::vector<int> OutlineView::selectedRows() const { return {}; }
void OutlineView::selectRows(const std::vector<int>&, bool) { }
void OutlineView::deselectAll() { }
void OutlineView::scrollRowToVisible(int) { }
int OutlineView::clickedRow() const { return m_clickedRow; }
void OutlineView::editCell(int, const QString&) { }
void OutlineView::mouseDoubleClickEvent(QMouseEvent* event) { QTreeView::mouseDoubleClickEvent(event); }
void OutlineView::mousePressEvent(QMouseEvent* event) { QTreeView::mousePressEvent(event); }

} // namespace qs
