// The sidebar as it stands until the sidebar is built: the favourites in a floating panel;
// clicking one shows that folder.
#include "app/BrowserWindowController.h"
#include "browser/FloatingPanelView.h"
#include "platform/appkit/Symbols.h"
#include "platform/foundation/WeakCallback.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace qs {

namespace {

// The sidebar floats 8 points inside its column with the panel's rounded corners.
constexpr int sidebarInset = 8;
constexpr double sidebarCornerRadius = 10;
constexpr int urlRole = Qt::UserRole + 1;

} // namespace

QWidget* BrowserWindowController::makeSidebar()
{
    auto* container = new FloatingPanelView(
        QMargins(sidebarInset, sidebarInset, 0, sidebarInset), sidebarCornerRadius, 0);
    container->setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(container->panel());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(sidebarOutline);
    layout->addWidget(makeSelectionInfoPanel());

    auto* model = new QStandardItemModel(sidebarOutline);
    auto* favorites = new QStandardItem(QStringLiteral("Favorites"));
    favorites->setSelectable(false);
    for (const SidebarItem& item : favoriteItems) {
        auto* row = new QStandardItem(Symbols::icon(item.symbol), item.name);
        row->setData(QString::fromStdString(item.url.path()), urlRole);
        row->setEditable(false);
        favorites->appendRow(row);
    }
    model->appendRow(favorites);
    sidebarOutline->setModel(model);
    sidebarOutline->setHeaderHidden(true);
    sidebarOutline->setFrameShape(QFrame::NoFrame);
    sidebarOutline->setAttribute(Qt::WA_MacShowFocusRect, false);
    sidebarOutline->expandAll();
    connect(sidebarOutline, &QTreeView::clicked, this,
        whileAlive(this, [](BrowserWindowController& pane, const QModelIndex& index) {
            const QString path = index.data(urlRole).toString();
            if (!path.isEmpty())
                pane.navigate(FileURL::fromPath(path, true), true);
        }));
    container->setMinimumWidth(150);
    return container;
}

void BrowserWindowController::rescanSidebar(const FileURL&) { }

std::optional<SidebarItem> BrowserWindowController::sidebarInfoNode() const
{
    return std::nullopt;
}

void BrowserWindowController::runSearch(const SearchQuery& query, bool record)
{
    finishNavigation(Location::search(query), record);
    setPaneTitle(QStringLiteral("Search: ") + query.term, std::nullopt);
}

} // namespace qs
