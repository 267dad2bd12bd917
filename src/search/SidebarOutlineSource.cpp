#include "search/SidebarOutlineSource.h"

#include "app/BrowserWindowController.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "search/SidebarCellView.h"
#include "search/SidebarNode.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QApplication>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qs {

namespace {

constexpr int sidebarRowHeight = 26;
constexpr int sidebarTitleHeight = 30;
constexpr int sidebarHeaderPoints = 11;
// What a row at any depth keeps of its name: the first letters and the ellipsis.
constexpr int deepRowNameRoom = 40;
// The narrowest step between levels that still shows which row lies inside which, with room
// for the disclosure triangle.
constexpr int readableIndentation = 12;

// Draws every row through the sidebar's cells: the selection background from the style, then
// the configured cell over it.
class SidebarCellDelegate : public QStyledItemDelegate {
public:
    SidebarCellDelegate(SidebarOutlineSource& source, const OutlineView& outline, QObject* parent)
        : QStyledItemDelegate(parent), m_source(source), m_outline(outline)
    {
    }

    // The row is known by its index: a painter may draw it anywhere (a drag's picture at the top
    // of an image of its own), so the place it is drawn at names no row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* cell = m_source.viewFor(m_outline.itemForIndex(index));
        if (!cell) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        if (auto* row = qobject_cast<SidebarCellView*>(cell))
            row->setEmphasized(option.state.testFlag(QStyle::State_Selected) && option.state.testFlag(QStyle::State_Active));
        if (option.rect.isEmpty())
            return;
        // The cell is drawn into an image of the row's size and that image at the row. A
        // widget rendered straight into the painter lands where the painter's device puts the
        // viewport in the window, not at the row.
        cell->resize(option.rect.size());
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn(option.rect.size() * ratio);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        cell->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->drawPixmap(option.rect.topLeft(), drawn);
    }

private:
    SidebarOutlineSource& m_source;
    const OutlineView& m_outline;
};

// The line or frame that shows where a hovering drag would drop, over the outline's rows.
class SidebarDropIndicatorView : public QWidget {
public:
    explicit SidebarDropIndicatorView(QWidget* viewport) : QWidget(viewport)
    {
        setObjectName(QStringLiteral("sidebarDropIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    // A line along the top of the rectangle (a gap), or a frame around it (a target row).
    void point(const QRect& target, bool isGap)
    {
        m_target = target;
        m_isGap = isGap;
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }
    bool isGap() const { return m_isGap; }
    QRect target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = palette().color(QPalette::Highlight);
        if (m_isGap) {
            painter.setPen(QPen(color, 2));
            painter.setBrush(Qt::NoBrush);
            const int y = m_target.top();
            painter.drawEllipse(QPointF(m_target.left() + 4, y), 3, 3);
            painter.drawLine(QPointF(m_target.left() + 7, y), QPointF(m_target.right(), y));
        } else {
            painter.setPen(QPen(color, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(m_target).adjusted(1, 1, -1, -1), 5, 5);
        }
    }

private:
    QRect m_target;
    bool m_isGap = false;
};

} // namespace

SidebarOutlineSource::SidebarOutlineSource(BrowserWindowController& pane, OutlineView& outline)
    : m_pane(pane)
    , m_outline(outline)
    , m_outlineAlive(&outline)
    , m_viewport(outline.viewport())
    , m_usualIndentation(outline.indentation())
{
    outline.viewport()->installEventFilter(this);
    outline.installEventFilter(this);
    outline.setItemDelegate(new SidebarCellDelegate(*this, outline, this));
    m_indicator = new SidebarDropIndicatorView(outline.viewport());
    m_waitingObserver = NotificationCenter::defaultCenter().addObserver(SidebarNode::waitingOnDiskDidChange,
        [this, alive = QPointer<QObject>(this)](const Notification& note) {
            const auto item = OutlineItem(note.sender);
            if (!alive || !m_outlineAlive || !m_handed.count(item))
                return;
            if (const int row = m_outline.rowForItem(item); row >= 0)
                m_viewport->update(m_outline.rectOfRow(row));
        });
}

SidebarOutlineSource::~SidebarOutlineSource()
{
    if (m_outlineAlive) {
        m_outline.setItemDelegate(nullptr);
        delete m_indicator.data();
        m_outline.removeEventFilter(this);
        m_viewport->removeEventFilter(this);
        m_outline.setDataSource(nullptr);
        m_outline.setOutlineDelegate(nullptr);
    }
}

void SidebarOutlineSource::retain(const std::shared_ptr<SidebarNode>& node)
{
    m_handed.try_emplace(node.get(), node);
}

SidebarNode* SidebarOutlineSource::node(OutlineItem item) const
{
    if (!item || m_pane.isSidebarSectionTitle(item))
        return nullptr;
    const auto found = m_handed.find(item);
    return found != m_handed.end() ? found->second.get() : nullptr;
}

void SidebarOutlineSource::reloadAll()
{
    // The outline forgets the old rows in reloadData; they are released after that.
    std::unordered_map<OutlineItem, std::shared_ptr<SidebarNode>> old;
    old.swap(m_handed);
    m_outline.reloadData();
    releaseForgottenNodes();
    fitToWidth();
}

void SidebarOutlineSource::fitToWidth()
{
    if (!m_outlineAlive)
        return;
    const int width = m_viewport->width();
    int deepest = 0;
    for (int row = 0; row < m_outline.numberOfRows(); ++row)
        deepest = std::max(deepest, m_outline.levelForRow(row));
    // Every level is indented, the top one too (its rows have disclosure triangles).
    const int levels = deepest + 1;
    const int room = width - deepRowCellWidth();
    const int step = std::clamp(room / levels, std::min(readableIndentation, m_usualIndentation), m_usualIndentation);
    if (step != m_outline.indentation())
        m_outline.setIndentation(step);
    // The header is hidden, and a hidden header never stretches its column to the viewport.
    // Rows deeper than the viewport holds at the narrowest step widen the column, and the
    // sideways bar brings back what is then out of view.
    const int column = std::max(width, levels * step + deepRowCellWidth());
    if (m_outline.tableColumnWidth(QStringLiteral("sidebar")) != column)
        m_outline.setTableColumnWidth(QStringLiteral("sidebar"), column);
}

int SidebarOutlineSource::deepRowCellWidth()
{
    return SidebarCellView::iconSize + SidebarCellView::iconToLabel + deepRowNameRoom - SidebarCellView::trailingWithEject;
}

void SidebarOutlineSource::showRow(int row)
{
    if (!m_outlineAlive || row < 0)
        return;
    m_outline.scrollRowToVisible(row);
    // Sideways, as little as it takes: the row's icon and the start of its name, and its
    // triangle too when there is room.
    QScrollBar* bar = m_outline.horizontalScrollBar();
    const int left = m_outline.rectOfRow(row).left() + bar->value();
    const int start = left - m_outline.indentation();
    const int end = left + deepRowCellWidth();
    // The start of the name wins when the viewport cannot hold both.
    const int value = std::max(std::min(bar->value(), start), end - m_viewport->width());
    bar->setValue(std::clamp(value, 0, bar->maximum()));
}

void SidebarOutlineSource::keepSelectedRowInView(int oldHeight)
{
    const std::vector<int> selected = m_outline.selectedRows();
    if (selected.empty())
        return;
    const QRect row = m_outline.rectOfRow(selected.front());
    const bool wasShown = row.top() >= 0 && row.bottom() < oldHeight;
    if (wasShown && row.bottom() >= m_viewport->height())
        showRow(selected.front());
}

void SidebarOutlineSource::releaseForgottenNodes()
{
    if (!m_outlineAlive)
        return;
    for (auto it = m_handed.begin(); it != m_handed.end();)
        it = m_outline.containsItem(it->first) ? std::next(it) : m_handed.erase(it);
}

std::vector<OutlineItem> SidebarOutlineSource::children(OutlineItem item)
{
    std::vector<OutlineItem> result;
    if (!item) {
        for (OutlineItem root : m_pane.sidebarRootItems)
            result.push_back(root);
        for (const auto* held : {&m_pane.recentsNode, &m_pane.trashNode, &m_pane.sharedNode})
            if (*held)
                retain(*held);
        return result;
    }
    if (m_pane.isSidebarSectionTitle(item)) {
        for (const auto& section : m_pane.sidebarNodeSections)
            if (section.title == item) {
                for (const auto& child : section.nodes) {
                    retain(child);
                    result.push_back(child.get());
                }
                break;
            }
        return result;
    }
    SidebarNode* parent = node(item);
    if (!parent || !parent->kind.isFolder())
        return result;
    if (!parent->cachedIsExpandable) {
        parent->checkExpandabilityIfNeeded();
        return result;
    }
    if (!*parent->cachedIsExpandable)
        return result;
    if (!parent->cachedChildren) {
        // Listed in the background: the row fills in when the listing arrives.
        parent->listChildrenInBackground([pane = QPointer<BrowserWindowController>(&m_pane), node = parent](bool) {
            if (pane)
                pane->announceSidebarChildren(node);
        });
        return result;
    }
    for (const auto& child : *parent->cachedChildren) {
        retain(child);
        result.push_back(child.get());
    }
    return result;
}

bool SidebarOutlineSource::isExpandable(OutlineItem item)
{
    if (m_pane.isSidebarSectionTitle(item))
        return true;
    SidebarNode* found = node(item);
    if (!found || !found->kind.isFolder())
        return false;
    if (!found->cachedIsExpandable) {
        found->checkExpandabilityIfNeeded();
        return false;
    }
    return *found->cachedIsExpandable;
}

QVariant SidebarOutlineSource::data(OutlineItem item, const QString&, int role)
{
    if (m_pane.isSidebarSectionTitle(item)) {
        const auto* title = static_cast<const QString*>(item);
        switch (role) {
        case Qt::DisplayRole:
            return *title;
        case Qt::FontRole: {
            return SystemFont::sized(m_outline.font(), sidebarHeaderPoints, QFont::Bold);
        }
        case Qt::ForegroundRole:
            return m_outline.palette().color(QPalette::PlaceholderText);
        case Qt::SizeHintRole:
            return QSize(-1, sidebarTitleHeight);
        default:
            return {};
        }
    }
    const SidebarNode* found = node(item);
    if (!found)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return found->name;
    case Qt::ToolTipRole:
        return PlainText::toolTip(found->name);
    case Qt::SizeHintRole:
        return QSize(-1, sidebarRowHeight);
    case Qt::AccessibleTextRole:
        return found->name;
    default:
        return {};
    }
}

QMimeData* SidebarOutlineSource::dragData(const std::vector<OutlineItem>& items)
{
    if (items.size() != 1)
        return nullptr;
    const SidebarNode* found = node(items.front());
    if (!found || !found->isFavorite || !found->kind.isFolder())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(UriList::mimeType, UriList::write({found->url}));
    return data;
}

void SidebarOutlineSource::outlineItemWillExpand(OutlineItem item)
{
    SidebarNode* found = node(item);
    if (!found || !found->kind.isFolder())
        return;
    // The children known so far show at once; a fresh listing replaces them when it differs.
    if (found->cachedChildren)
        found->listChildrenInBackground([pane = QPointer<BrowserWindowController>(&m_pane), node = found](bool changed) {
            if (pane && changed)
                pane->announceSidebarChildren(node);
        });
}

void SidebarOutlineSource::outlineItemDidExpand(OutlineItem)
{
    m_pane.renewSidebarWatches();
    fitToWidth();
}

void SidebarOutlineSource::outlineItemDidCollapse(OutlineItem)
{
    // A selected row the collapse hid is no longer selected: the selection panel stops
    // describing it, and no command acts on a row out of sight.
    m_outline.deselectHiddenItems();
    m_pane.renewSidebarWatches();
    fitToWidth();
}

void SidebarOutlineSource::outlineSelectionDidChange()
{
    m_pane.sidebarSelectionDidChange(m_inKeyPress);
}

OutlineItem SidebarOutlineSource::itemAt(const QPoint& viewportPoint) const
{
    const int row = m_outline.rowAt(viewportPoint);
    return row >= 0 ? m_outline.itemAtRow(row) : nullptr;
}

QWidget* SidebarOutlineSource::viewFor(OutlineItem item)
{
    if (item && m_pane.isSidebarSectionTitle(item)) {
        if (!m_headerCell)
            m_headerCell = std::make_unique<SidebarHeaderCellView>();
        m_headerCell->setTitle(*static_cast<const QString*>(item));
        return m_headerCell.get();
    }
    const SidebarNode* found = node(item);
    if (!found)
        return nullptr;
    if (!m_rowCell) {
        m_rowCell = std::make_unique<SidebarCellView>();
        m_rowCell->setFont(m_outline.font());
    }
    SidebarCellView& cell = *m_rowCell;
    // A row whose folder keeps its listing waiting says so with its icon.
    if (found->isWaitingOnDisk())
        cell.configure(found->name, QStringLiteral("hourglass"), std::nullopt);
    else
        cell.configure(found->name, found->symbol, found->tint);
    // A mounted volume's row ejects it; the callback holds the pane weakly and copies of what
    // it needs, as the cell outlives any one row.
    if (m_pane.volumeNodes.count(found->url))
        cell.onEject = [pane = QPointer<BrowserWindowController>(&m_pane), url = found->url, name = found->name] {
            if (pane)
                pane->ejectVolume(url, name);
        };
    else
        cell.onEject = nullptr;
    cell.updateEjectButton();
    return &cell;
}

void SidebarOutlineSource::showDropIndicator(const SidebarDropDecision& decision)
{
    auto* indicator = static_cast<SidebarDropIndicatorView*>(m_indicator.data());
    if (!indicator)
        return;
    if (decision.operation == SidebarDropDecision::Operation::none) {
        indicator->hide();
        return;
    }
    // The row's band across the viewport.
    const auto rowRect = [&](OutlineItem item) -> QRect {
        const QRect cell = m_outline.rectOfRow(m_outline.rowForItem(item));
        return cell.isValid() ? QRect(0, cell.top(), m_outline.viewport()->width(), cell.height()) : QRect();
    };
    const OutlineItem title = &BrowserWindowController::favoritesSectionTitle();
    if (decision.childIndex < 0) {
        indicator->point(rowRect(title), false);
        return;
    }
    // The gap before favourite i, or after the last one.
    std::vector<SidebarNode*> favorites;
    for (const auto& section : m_pane.sidebarNodeSections)
        if (section.title == title)
            for (const auto& favorite : section.nodes)
                favorites.push_back(favorite.get());
    if (favorites.empty()) {
        indicator->point(rowRect(title).translated(0, rowRect(title).height()), true);
        return;
    }
    const std::size_t at = std::min<std::size_t>(std::size_t(decision.childIndex), favorites.size());
    QRect target = at < favorites.size() ? rowRect(favorites[at]) : rowRect(favorites.back());
    if (at == favorites.size())
        target.moveTop(target.bottom() + 1);
    indicator->point(target, true);
}

SidebarDropProposal SidebarOutlineSource::proposal(const QPoint& point) const
{
    using Target = SidebarDropProposal::Target;
    const int row = m_outline.rowAt(point);
    if (row < 0) {
        // Below the last row: the gap after the last favourite when that is the last section
        // shown above; anywhere else is no target.
        return {};
    }
    const OutlineItem item = m_outline.itemAtRow(row);
    if (item == &BrowserWindowController::favoritesSectionTitle())
        return {Target::favoritesTitle, -1};
    const SidebarNode* found = node(item);
    if (!found || !found->isFavorite)
        return {};
    const auto& items = m_pane.favoriteItems;
    const auto at = std::find_if(items.begin(), items.end(),
        [&](const SidebarItem& favorite) { return favorite.url.path() == found->url.path(); });
    const int index = at == items.end() ? -1 : int(at - items.begin());
    // The bottom quarter of a favourite is the gap after it.
    const QRect rect = m_outline.visualRect(m_outline.indexAt(point));
    if (index >= 0 && rect.isValid() && point.y() >= rect.bottom() - rect.height() / 4)
        return {Target::favoritesTitle, index + 1};
    return {Target::favoriteRow, index};
}

SidebarDropDecision SidebarOutlineSource::judge(
    const QMimeData* data, const QObject* source, const QPoint& point) const
{
    const std::vector<FileURL> urls = data && data->hasFormat(UriList::mimeType)
        ? UriList::read(data->data(UriList::mimeType)) : std::vector<FileURL>();
    return decideSidebarDrop(!urls.empty(), source == &m_outline, proposal(point));
}

bool SidebarOutlineSource::accept(const QMimeData* data, const QObject* source, const QPoint& point)
{
    const SidebarDropDecision decision = judge(data, source, point);
    if (decision.operation == SidebarDropDecision::Operation::none)
        return false;
    const std::vector<FileURL> urls = UriList::read(data->data(UriList::mimeType));
    if (decision.operation == SidebarDropDecision::Operation::move)
        m_pane.moveFavorite(urls, decision.childIndex);
    else
        m_pane.addFavorites(urls);
    return true;
}

bool SidebarOutlineSource::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_outlineAlive)
        return false;
    if (watched == &m_outline) {
        if (event->type() == QEvent::KeyPress)
            m_inKeyPress = true;
        return false;
    }
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        fitToWidth();
        keepSelectedRowInView(static_cast<QResizeEvent*>(event)->oldSize().height());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        m_inKeyPress = false;
        // A click on a volume's eject button ejects it and neither selects nor opens the row.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = m_outline.indexAt(point);
        const SidebarNode* found = node(itemAt(point));
        if (!index.isValid() || !found || !m_pane.volumeNodes.count(found->url)
            || !SidebarCellView::ejectRect(m_outline.visualRect(index)).contains(point))
            return false;
        if (event->type() == QEvent::MouseButtonRelease)
            if (auto* cell = qobject_cast<SidebarCellView*>(viewFor(itemAt(point))))
                cell->ejectClicked();
        return true;
    }
    case QEvent::DragLeave:
        showDropIndicator({});
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const auto decision = judge(drag->mimeData(), drag->source(), drag->position().toPoint());
        showDropIndicator(decision);
        if (decision.operation == SidebarDropDecision::Operation::none) {
            drag->ignore();
        } else {
            drag->setDropAction(decision.operation == SidebarDropDecision::Operation::move ? Qt::MoveAction
                                                                                         : Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        showDropIndicator({});
        auto* drop = static_cast<QDropEvent*>(event);
        if (accept(drop->mimeData(), drop->source(), drop->position().toPoint())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace qs
