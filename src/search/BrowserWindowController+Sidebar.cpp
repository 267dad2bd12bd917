// The sidebar as it stands until the sidebar is built: the favourites, Recents and the smart
// folders in a floating panel; clicking a favourite shows that folder, Recents shows Recents,
// a smart folder shows its search.
#include "app/BrowserWindowController.h"
#include "browser/FloatingPanelView.h"
#include "platform/appkit/Symbols.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "search/SmartFolder.h"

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
// What a row stands for besides a folder.
constexpr int rowKindRole = Qt::UserRole + 2;
enum class SidebarRowKind { folder, recents, smartFolder };
const QString smartFoldersTitle = QStringLiteral("Smart Folders");

QStandardItemModel* sidebarModel(QTreeView* outline)
{
    return qobject_cast<QStandardItemModel*>(outline->model());
}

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
    auto* recents = new QStandardItem(Symbols::icon(QStringLiteral("clock")), QStringLiteral("Recents"));
    recents->setData(int(SidebarRowKind::recents), rowKindRole);
    recents->setEditable(false);
    favorites->insertRow(0, recents);
    model->appendRow(favorites);
    auto* smartFolders = new QStandardItem(smartFoldersTitle);
    smartFolders->setSelectable(false);
    model->appendRow(smartFolders);
    sidebarOutline->setModel(model);
    sidebarOutline->setHeaderHidden(true);
    sidebarOutline->setFrameShape(QFrame::NoFrame);
    sidebarOutline->setAttribute(Qt::WA_MacShowFocusRect, false);
    sidebarOutline->expandAll();
    connect(sidebarOutline, &QTreeView::clicked, this,
        whileAlive(this, [](BrowserWindowController& pane, const QModelIndex& index) {
            const QString path = index.data(urlRole).toString();
            switch (SidebarRowKind(index.data(rowKindRole).toInt())) {
            case SidebarRowKind::recents:
                pane.navigateToRecents(true);
                break;
            case SidebarRowKind::smartFolder:
                pane.openSavedSearchFile(FileURL::fromPath(path));
                break;
            case SidebarRowKind::folder:
                if (!path.isEmpty())
                    pane.navigate(FileURL::fromPath(path, true), true);
                break;
            }
        }));
    container->setMinimumWidth(150);
    reloadSidebar();
    return container;
}

void BrowserWindowController::reloadSidebar()
{
    // Smart folders that cannot be read or parsed are left out; the folder is listed and each
    // file read in the background.
    Tasks::shared().run(
        this,
        [](const CancellationToken&) {
            std::vector<FileURL> usable;
            for (const FileURL& file : SmartFolder::installed(SmartFolder::savedSearchesFolder())) {
                try {
                    SmartFolder::read(file);
                    usable.push_back(file);
                } catch (const std::exception&) {
                }
            }
            return usable;
        },
        [this](std::vector<FileURL> files) { sidebarSmartFoldersArrived(files); });
}

void BrowserWindowController::sidebarSmartFoldersArrived(const std::vector<FileURL>& files)
{
    QStandardItemModel* model = sidebarModel(sidebarOutline);
    if (!model)
        return;
    const QList<QStandardItem*> found = model->findItems(smartFoldersTitle);
    if (found.isEmpty())
        return;
    QStandardItem* section = found.front();
    section->removeRows(0, section->rowCount());
    for (const FileURL& file : files) {
        QString name = file.lastPathComponentDisplay();
        name.chop(int(strlen(".savedSearch")));
        auto* row = new QStandardItem(Symbols::icon(QStringLiteral("gearshape")), name);
        row->setData(QString::fromStdString(file.path()), urlRole);
        row->setData(int(SidebarRowKind::smartFolder), rowKindRole);
        row->setEditable(false);
        section->appendRow(row);
    }
    sidebarOutline->expandAll();
}

void BrowserWindowController::rescanSidebar(const FileURL&) { }

std::optional<SidebarItem> BrowserWindowController::sidebarInfoNode() const
{
    return std::nullopt;
}

} // namespace qs
