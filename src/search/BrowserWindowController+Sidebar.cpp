// The pane's sidebar: the rows (Recents, Trash, Shared, then the sections Favorites,
// Locations, Tags and Smart Folders), their rebuilds and rescans, the selection that opens a
// row and follows the pane's location, and the reveal of the shown folder.
#include "app/BrowserWindowController.h"
#include "browser/FloatingPanelView.h"
#include "model/FileTags.h"
#include "model/ICloudDrive.h"
#include "model/RootVolumeName.h"
#include "operations/FullDiskAccess.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/files/Trash.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "search/SidebarNode.h"
#include "search/SidebarVolumeEvents.h"
#include "search/SmartFolder.h"

#include <QAction>
#include <QDir>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>

namespace qs {

namespace {

const QString sidebarFavoritesTitle = QStringLiteral("Favorites");
const QString sidebarLocationsTitle = QStringLiteral("Locations");
const QString sidebarTagsTitle = QStringLiteral("Tags");
const QString sidebarSmartFoldersTitle = QStringLiteral("Smart Folders");

constexpr int sidebarMinimumWidth = 200;

// The sidebar's column: the rows above and the information panel below it. The panel never
// takes more than half the column, so a short window keeps showing rows.
class SidebarColumn : public QWidget {
public:
    QPointer<QWidget> infoPanel;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (infoPanel)
            infoPanel->setMaximumHeight(height() / 2);
    }
};

std::shared_ptr<SidebarNode> makeSidebarNode(const QString& name, const QString& symbol, FileURL url,
    SidebarKind kind, bool isFavorite = false, std::optional<QColor> tint = std::nullopt)
{
    return std::make_shared<SidebarNode>(name, symbol, std::move(url), isFavorite, std::move(kind), tint);
}

FileURL sidebarRootURL()
{
    return FileURL::fromPath(std::string("/"), true);
}

std::string sidebarStandardPath(const FileURL& url)
{
    return url.standardized().path();
}

// Whether a node's path covers the path t: equal, or t lies below it.
bool sidebarCovers(const std::string& nodePath, const std::string& t)
{
    if (nodePath == t)
        return true;
    if (nodePath.empty())
        return false;
    const std::string prefix = nodePath.back() == '/' ? nodePath : nodePath + "/";
    return t.size() > prefix.size() && t.compare(0, prefix.size(), prefix) == 0;
}

// The freedesktop Trash is made on first use: a new account has none, and may not even have
// the data folder it lives in. Opening the Trash row makes its files and info folders with
// their parents (0700), so only a refusal keeps the Trash from listing. Reads the disk: runs
// in the background.
bool sidebarTrashIsListable(const FileURL& files)
{
    try {
        Trash::current().makeHomeTrashFolders();
    } catch (const std::exception&) {
        return false;
    }
    return FullDiskAccess::isGranted(files);
}

} // namespace

const QString& BrowserWindowController::favoritesSectionTitle()
{
    return sidebarFavoritesTitle;
}

bool BrowserWindowController::isSidebarSectionTitle(OutlineItem item) const
{
    return item == &sidebarFavoritesTitle || item == &sidebarLocationsTitle || item == &sidebarTagsTitle
        || item == &sidebarSmartFoldersTitle;
}

QWidget* BrowserWindowController::makeSidebar()
{
    auto* column = new SidebarColumn;
    column->setObjectName(QStringLiteral("sidebar"));
    column->setMinimumWidth(sidebarMinimumWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto* listPanel = new FloatingPanelView(QMargins(10, 8, 2, 8), 10, 0.45);
    auto* listLayout = new QVBoxLayout(listPanel->panel());
    listLayout->setContentsMargins(7, 6, 7, 6);
    listLayout->addWidget(sidebarOutline);
    columnLayout->addWidget(listPanel, 1);
    column->infoPanel = makeSelectionInfoPanel();
    columnLayout->addWidget(column->infoPanel);

    sidebarSource = std::make_unique<SidebarOutlineSource>(*this, *sidebarOutline);
    sidebarOutline->addTableColumn(QStringLiteral("sidebar"), QString(), 180, 50);
    // The one column is kept as wide as the outline's viewport (by the source): names are cut
    // at their end to fit. Only rows too deep for the viewport widen it, and a sideways bar
    // then brings back what is out of view. Title rows are taller than the others, so rows
    // are measured one by one.
    sidebarOutline->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sidebarOutline->setUniformRowHeights(false);
    sidebarOutline->setHeaderHidden(true);
    sidebarOutline->setFrameShape(QFrame::NoFrame);
    sidebarOutline->setAttribute(Qt::WA_MacShowFocusRect, false);
    sidebarOutline->setRootIsDecorated(true);
    sidebarOutline->setDataSource(sidebarSource.get());
    sidebarOutline->setOutlineDelegate(sidebarSource.get());
    sidebarOutline->setDragEnabled(true);
    sidebarOutline->setAcceptDrops(true);
    sidebarOutline->viewport()->setAcceptDrops(true);
    sidebarOutline->setDropIndicatorShown(true);
    sidebarOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selecting a row shows its place: a right-click only shows the row's menu, and a press
    // waits for its click, as the press may start a drag of a favourite.
    sidebarOutline->setRightPressSelects(false);
    sidebarOutline->setSelectsOnClick(true);
    sidebarOutline->doubleAction = whileAlive(this, &BrowserWindowController::sidebarRowDoubleClicked);
    sidebarOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sidebarOutline, &QWidget::customContextMenuRequested, this,
        whileAlive(this, [](BrowserWindowController& pane, const QPoint& point) {
            pane.showSidebarContextMenu(point);
        }));

    sidebarExpandabilityObserver = NotificationCenter::defaultCenter().addObserver(SidebarNode::expandabilityDidChange,
        whileAlive(this, [](BrowserWindowController& pane, const Notification& note) {
            pane.sidebarNodeExpandabilityDidChange(static_cast<SidebarNode*>(const_cast<void*>(note.sender)));
        }));
    // Mounts, unmounts and renames rebuild the Locations; after an unmount the pane checks
    // that its folder is still there.
    for (const QString& name : {SidebarVolumeEvents::didMount, SidebarVolumeEvents::didUnmount,
             SidebarVolumeEvents::didRename}) {
        const bool unmount = name == SidebarVolumeEvents::didUnmount;
        volumeObservers.push_back(NotificationCenter::defaultCenter().addObserver(name,
            whileAlive(this, [unmount](BrowserWindowController& pane, const Notification& note) {
                pane.reloadSidebar();
                if (!unmount)
                    return;
                const QByteArray volume = note.userInfo.value(QStringLiteral("url")).toByteArray();
                pane.handleVolumeUnmounted(
                    !volume.isEmpty() && pane.showsFolderOn(FileURL::fromPath(volume.toStdString(), true)));
            })));
    }
    // The start-up disk's row shows the fallback name until its volume's label arrives.
    volumeObservers.push_back(NotificationCenter::defaultCenter().addObserver(RootVolumeName::didChange,
        whileAlive(this, [](BrowserWindowController& pane, const Notification&) {
            if (pane.systemLocationNodes.empty())
                return;
            pane.systemLocationNodes.front()->name = RootVolumeName::current();
            pane.reloadSidebar();
        })));
    if (watchesSystemVolumes)
        SidebarVolumeEvents::startWatching();
    // The path bar's Add to Sidebar: the crumb's folder becomes a favourite.
    setActionHandler(QStringLiteral("addCrumbToSidebar:"), [this](QObject* sender) {
        if (const std::optional<FileURL> folder = ActionRouter::representedURL(sender))
            addFavorites({FileURL::fromPath(folder->path(), true)});
    });
    sidebarContainer = column;
    reloadSidebar();
    return column;
}

std::vector<std::shared_ptr<SidebarNode>> BrowserWindowController::locationNodes()
{
    if (systemLocationNodes.empty()) {
        // iCloud Drive joins when the background read of reloadSidebar() finds its folder.
        systemLocationNodes.push_back(makeSidebarNode(
            RootVolumeName::current(), QStringLiteral("internaldrive"), sidebarRootURL(), SidebarKind::folder()));
    }
    const std::vector<VolumeEntry> ordered = VolumeListing::ordered(sidebarVolumes);
    const std::map<FileURL, QString> names = VolumeListing::displayNames(ordered);
    std::map<FileURL, std::shared_ptr<SidebarNode>> kept;
    std::vector<std::shared_ptr<SidebarNode>> result = systemLocationNodes;
    for (const VolumeEntry& volume : ordered) {
        std::shared_ptr<SidebarNode> row;
        if (const auto found = volumeNodes.find(volume.url); found != volumeNodes.end()) {
            row = found->second;
        } else {
            const auto name = names.find(volume.url);
            VolumeResourceValues values;
            values.isInternal = volume.isInternal;
            values.isLocal = volume.isLocal;
            row = makeSidebarNode(name != names.end() ? name->second : volume.name, volumeSymbol(values), volume.url,
                SidebarKind::folder());
        }
        kept.emplace(volume.url, row);
        result.push_back(row);
    }
    volumeNodes = std::move(kept);
    return result;
}

void BrowserWindowController::rebuildSidebarNodes()
{
    std::map<std::string, std::shared_ptr<SidebarNode>> byURL;
    for (const SidebarSection& section : sidebarNodeSections)
        for (const auto& node : section.nodes)
            if (node->kind.isFolder())
                byURL.try_emplace(node->url.path(), node);

    std::vector<std::shared_ptr<SidebarNode>> favorites;
    for (const SidebarItem& item : favoriteItems) {
        const auto found = byURL.find(item.url.path());
        if (found != byURL.end() && found->second->isFavorite && found->second->name == item.name
            && found->second->symbol == item.symbol) {
            found->second->checkExpandabilityIfNeeded();
            favorites.push_back(found->second);
        } else {
            favorites.push_back(makeSidebarNode(item.name, item.symbol, item.url, SidebarKind::folder(), true));
        }
    }

    std::vector<std::shared_ptr<SidebarNode>> smartFolders;
    for (const auto& [file, folder] : sidebarSmartFolders)
        smartFolders.push_back(makeSidebarNode(
            folder.name, QStringLiteral("folder.badge.gearshape"), file, SidebarKind::saved(SavedSearch::file(folder))));

    if (tagNodes.empty())
        for (const auto& [name, color] : FileTags::colors())
            tagNodes.push_back(makeSidebarNode(name, QStringLiteral("circle.fill"), sidebarRootURL(),
                SidebarKind::saved(SavedSearch::tag(name)), false, color));
    if (!recentsNode) {
        recentsNode = makeSidebarNode(QStringLiteral("Recents"), QStringLiteral("clock"), sidebarRootURL(), SidebarKind::recents());
        trashNode = makeSidebarNode(QStringLiteral("Trash"), QStringLiteral("trash"), trashURL(), SidebarKind::trash());
        sharedNode = makeSidebarNode(QStringLiteral("Shared"), QStringLiteral("person.2"), sidebarRootURL(),
            SidebarKind::saved(SavedSearch::shared()));
    }

    sidebarNodeSections.clear();
    sidebarNodeSections.push_back({&sidebarFavoritesTitle, std::move(favorites)});
    sidebarNodeSections.push_back({&sidebarLocationsTitle, locationNodes()});
    sidebarNodeSections.push_back({&sidebarTagsTitle, tagNodes});
    if (!smartFolders.empty())
        sidebarNodeSections.push_back({&sidebarSmartFoldersTitle, std::move(smartFolders)});
    sidebarRootItems = {recentsNode.get(), trashNode.get(), sharedNode.get()};
    for (const SidebarSection& section : sidebarNodeSections)
        sidebarRootItems.push_back(section.title);
}

namespace {

// The expanded node rows in row order, so that parents come before their children.
std::vector<std::shared_ptr<SidebarNode>> expandedSidebarRows(
    const OutlineView& outline, const SidebarOutlineSource& source, int first = 0, int end = -1)
{
    std::vector<std::shared_ptr<SidebarNode>> rows;
    const int count = end < 0 ? outline.numberOfRows() : end;
    for (int row = first; row < count; ++row) {
        const OutlineItem item = outline.itemAtRow(row);
        if (SidebarNode* node = source.node(item); node && outline.isItemExpanded(item))
            rows.push_back(node->shared_from_this());
    }
    return rows;
}

void reexpandSidebarRows(OutlineView& outline, const std::vector<std::shared_ptr<SidebarNode>>& rows)
{
    for (const auto& node : rows)
        if (outline.rowForItem(node.get()) >= 0 && !outline.isItemExpanded(node.get()))
            outline.expandItem(node.get());
}

} // namespace

void BrowserWindowController::reloadSidebar()
{
    if (!sidebarSource)
        return;
    const auto expanded = expandedSidebarRows(*sidebarOutline, *sidebarSource);
    SidebarNode* selected = selectedSidebarNode();
    const std::shared_ptr<SidebarNode> keptSelection = selected ? selected->shared_from_this() : nullptr;

    rebuildSidebarNodes();
    const bool wasRescanning = isRescanningSidebar;
    isRescanningSidebar = true;
    sidebarSource->reloadAll();
    for (const SidebarSection& section : sidebarNodeSections)
        sidebarOutline->expandItem(section.title);
    reexpandSidebarRows(*sidebarOutline, expanded);
    if (keptSelection) {
        if (const int row = sidebarOutline->rowForItem(keptSelection.get()); row >= 0)
            sidebarOutline->selectRows({row}, false);
    }
    isRescanningSidebar = wasRescanning;
    renewSidebarWatches();

    // The volumes, the smart folders and whether the iCloud Drive folder exists are read in
    // the background; the sidebar is built again when they changed.
    struct SidebarDiskFacts {
        std::vector<VolumeEntry> volumes;
        std::vector<std::pair<FileURL, SmartFolder>> smartFolders;
        bool hasCloudDrive = false;
    };
    Tasks::shared().run(
        this,
        [volumes = sidebarMountSource](const CancellationToken&) {
            SidebarDiskFacts found;
            found.volumes = VolumeListing::mounted(volumes);
            for (const FileURL& file : SmartFolder::installed(SmartFolder::savedSearchesFolder())) {
                try {
                    found.smartFolders.emplace_back(file, SmartFolder::read(file));
                } catch (const std::exception&) {
                }
            }
            struct stat info {};
            found.hasCloudDrive = ::stat(ICloudDrive::documentsURL().path().c_str(), &info) == 0;
            return found;
        },
        [this](SidebarDiskFacts found) {
            const bool showsCloudDrive = std::any_of(systemLocationNodes.begin(), systemLocationNodes.end(),
                [](const auto& node) { return node->symbol == QLatin1String("icloud"); });
            if (found.volumes == sidebarVolumes && found.smartFolders == sidebarSmartFolders
                && found.hasCloudDrive == showsCloudDrive)
                return;
            sidebarVolumes = std::move(found.volumes);
            sidebarSmartFolders = std::move(found.smartFolders);
            if (found.hasCloudDrive != showsCloudDrive) {
                systemLocationNodes.resize(1);
                if (found.hasCloudDrive)
                    systemLocationNodes.push_back(makeSidebarNode(QStringLiteral("iCloud Drive"),
                        QStringLiteral("icloud"), ICloudDrive::documentsURL(), SidebarKind::folder()));
            }
            reloadSidebar();
            syncSidebarSelection();
        });
}

std::vector<SidebarNode*> BrowserWindowController::visibleSidebarFolderNodes() const
{
    std::vector<SidebarNode*> nodes;
    if (!sidebarSource)
        return nodes;
    for (int row = 0, count = sidebarOutline->numberOfRows(); row < count; ++row)
        if (SidebarNode* node = sidebarSource->node(sidebarOutline->itemAtRow(row)); node && node->kind.isFolder())
            nodes.push_back(node);
    return nodes;
}

void BrowserWindowController::renewSidebarWatches()
{
    // The watch set keeps a bounded number of watches, the shallowest folders of the visible
    // rows, so an open folder of a thousand subfolders adds no watches beyond that bound.
    std::set<FileURL> folders;
    for (const SidebarNode* node : visibleSidebarFolderNodes())
        folders.insert(node->url);
    sidebarWatches.watch(folders);
}

void BrowserWindowController::reloadSidebarRow(SidebarNode* node)
{
    const int row = sidebarOutline->rowForItem(node);
    if (row < 0) {
        // Below a collapsed row: the outline forgets what it holds of it and asks again when
        // the row shows.
        sidebarOutline->reloadItem(node, true);
        sidebarSource->releaseForgottenNodes();
        return;
    }
    // The outline forgets the subtree: the open rows below that survive are opened again.
    int end = row + 1;
    const int level = sidebarOutline->levelForRow(row);
    while (end < sidebarOutline->numberOfRows() && sidebarOutline->levelForRow(end) > level)
        ++end;
    const auto expanded = expandedSidebarRows(*sidebarOutline, *sidebarSource, row + 1, end);
    const bool wasExpanded = sidebarOutline->isItemExpanded(node);
    sidebarOutline->reloadItem(node, true);
    if (wasExpanded && !sidebarOutline->isItemExpanded(node) && node->cachedIsExpandable.value_or(false))
        sidebarOutline->expandItem(node);
    reexpandSidebarRows(*sidebarOutline, expanded);
    sidebarSource->releaseForgottenNodes();
}

void BrowserWindowController::announceSidebarChildren(SidebarNode* node)
{
    if (!sidebarSource || !node || sidebarSource->node(node) != node || !sidebarOutline->containsItem(node))
        return;
    // The reload is the program's own: a selection it moves or clears opens nothing.
    SidebarNode* selected = selectedSidebarNode();
    const std::shared_ptr<SidebarNode> remembered = selected ? selected->shared_from_this() : nullptr;
    const bool wasRescanning = isRescanningSidebar;
    isRescanningSidebar = true;
    reloadSidebarRow(node);
    // The outline moves the selection of a reloaded row's child to the row itself: the
    // remembered row is selected again, or the row of the shown location when it went.
    if (remembered && selectedSidebarNode() != remembered.get()) {
        if (const int row = sidebarOutline->rowForItem(remembered.get()); row >= 0)
            sidebarOutline->selectRows({row}, false);
        else
            syncSidebarSelection();
    }
    isRescanningSidebar = wasRescanning;
    renewSidebarWatches();
}

void BrowserWindowController::rescanSidebar(const FileURL& folder)
{
    for (SidebarNode* node : visibleSidebarFolderNodes()) {
        if (!folder.path().empty() && node->url.path() != folder.path())
            continue;
        // A folder whose disk keeps a listing waiting is asked nothing more until it answers:
        // every activation would otherwise queue another request behind the stuck one.
        if (node->isWaitingOnDisk())
            continue;
        node->rescan([pane = QPointer<BrowserWindowController>(this), node](bool changed) {
            if (changed && pane)
                pane->announceSidebarChildren(node);
        });
    }
}

void BrowserWindowController::sidebarNodeExpandabilityDidChange(SidebarNode* node)
{
    if (!sidebarSource || !node || sidebarSource->node(node) != node || sidebarOutline->rowForItem(node) < 0)
        return;
    const bool wasRescanning = isRescanningSidebar;
    isRescanningSidebar = true;
    reloadSidebarRow(node);
    isRescanningSidebar = wasRescanning;
}

SidebarNode* BrowserWindowController::selectedSidebarNode() const
{
    if (!sidebarSource)
        return nullptr;
    const std::vector<int> rows = sidebarOutline->selectedRows();
    return rows.empty() ? nullptr : sidebarSource->node(sidebarOutline->itemAtRow(rows.front()));
}

namespace {

Location sidebarLocationOf(const SidebarNode& node)
{
    switch (node.kind.kase()) {
    case SidebarKind::Case::recents:
        return Location::recents();
    case SidebarKind::Case::saved:
        return Location::saved(*node.kind.savedSearch());
    case SidebarKind::Case::folder:
    case SidebarKind::Case::trash:
        break;
    }
    return Location::folder(node.url);
}

} // namespace

void BrowserWindowController::sidebarSelectionDidChange(bool byKey)
{
    refreshSelectionInfo();
    if (isRescanningSidebar)
        return;
    SidebarNode* node = selectedSidebarNode();
    if (!node)
        return;
    const std::shared_ptr<SidebarNode> held = node->shared_from_this();
    if (node->kind.kase() == SidebarKind::Case::trash) {
        if (!sidebarRow(*node, location))
            openSidebarTrash(node->url, true, byKey);
        return;
    }
    const Location target = sidebarLocationOf(*node);
    if (sidebarRow(*node, location))
        return;
    if (const SavedSearch* saved = target.savedSearch())
        navigateToSavedSearch(*saved, true);
    else if (target.kind() == Location::Kind::recents)
        navigateToRecents(true);
    else
        navigate(FileURL::fromPath(node->url.path(), true), true);
    if (!byKey)
        if (QWidget* view = currentFileView())
            view->setFocus(Qt::MouseFocusReason);
}

void BrowserWindowController::sidebarRowDoubleClicked()
{
    const int row = sidebarOutline->clickedRow();
    if (row < 0 || !sidebarSource)
        return;
    if (SidebarNode* node = sidebarSource->node(sidebarOutline->itemAtRow(row)))
        openSidebarNode(*node);
}

void BrowserWindowController::openSidebarNode(const SidebarNode& node)
{
    switch (node.kind.kase()) {
    case SidebarKind::Case::folder:
        navigate(FileURL::fromPath(node.url.path(), true), true);
        break;
    case SidebarKind::Case::recents:
        navigateToRecents(true);
        break;
    case SidebarKind::Case::saved:
        navigateToSavedSearch(*node.kind.savedSearch(), true);
        break;
    case SidebarKind::Case::trash:
        openSidebarTrash(node.url, false, false);
        break;
    }
}

void BrowserWindowController::openSidebarTrash(const FileURL& files, bool fromSelection, bool byKey)
{
    Tasks::shared().run(
        this, [files](const CancellationToken&) { return sidebarTrashIsListable(files); },
        [this, files, fromSelection, byKey](bool listable) {
            const SidebarNode* selected = selectedSidebarNode();
            // Another row picked meanwhile wins over this late answer.
            if (fromSelection && (!selected || selected->kind.kase() != SidebarKind::Case::trash))
                return;
            if (!listable) {
                showCannotSeeTrash();
                if (fromSelection)
                    syncSidebarSelection();
                return;
            }
            if (!(location.kind() == Location::Kind::folder && sidebarStandardPath(directory) == sidebarStandardPath(files)))
                navigate(FileURL::fromPath(files.path(), true), true);
            if (fromSelection && !byKey)
                if (QWidget* view = currentFileView())
                    view->setFocus(Qt::MouseFocusReason);
        });
}

bool BrowserWindowController::sidebarRow(const SidebarNode& node, const Location& shown) const
{
    if (shown.kind() == Location::Kind::folder) {
        if (node.kind.kase() != SidebarKind::Case::folder && node.kind.kase() != SidebarKind::Case::trash)
            return false;
        const std::string path = sidebarStandardPath(node.url);
        return path == sidebarStandardPath(directory) || (directoryLink && path == sidebarStandardPath(*directoryLink));
    }
    if (node.kind.kase() == SidebarKind::Case::folder || node.kind.kase() == SidebarKind::Case::trash)
        return false;
    return sidebarLocationOf(node) == shown;
}

void BrowserWindowController::syncSidebarSelection()
{
    if (!sidebarSource)
        return;
    const bool wasRescanning = isRescanningSidebar;
    isRescanningSidebar = true;
    const auto finish = [&] { isRescanningSidebar = wasRescanning; };
    if (location.kind() == Location::Kind::search) {
        sidebarOutline->deselectAll();
        return finish();
    }
    if (SidebarNode* selected = selectedSidebarNode(); selected && sidebarRow(*selected, location))
        return finish();
    for (int row = 0, count = sidebarOutline->numberOfRows(); row < count; ++row) {
        const SidebarNode* node = sidebarSource->node(sidebarOutline->itemAtRow(row));
        if (node && sidebarRow(*node, location)) {
            sidebarOutline->selectRows({row}, false);
            sidebarSource->showRow(row);
            return finish();
        }
    }
    if (location.kind() == Location::Kind::folder && sidebarMayExpandToReveal && revealDirectoryInSidebar())
        return finish();
    sidebarOutline->deselectAll();
    finish();
}

bool BrowserWindowController::revealDirectoryInSidebar()
{
    const std::string t = sidebarStandardPath(directory);
    std::shared_ptr<SidebarNode> start;
    std::size_t longest = 0;
    for (const SidebarSection& section : sidebarNodeSections)
        for (const auto& node : section.nodes) {
            if (!node->kind.isFolder())
                continue;
            const std::string path = sidebarStandardPath(node->url);
            if (sidebarCovers(path, t) && (!start || path.size() > longest)) {
                start = node;
                longest = path.size();
            }
        }
    if (!start)
        return false;

    // The folders listed afresh for this target: a row that still has no covering child after
    // such a listing ends the walk. Another target starts over.
    SidebarOutlineSource::RevealListings& listings = sidebarSource->reveal;
    if (listings.target != t)
        listings = {t, {}};
    std::vector<std::shared_ptr<SidebarNode>> path {start};
    while (sidebarStandardPath(path.back()->url) != t) {
        const std::shared_ptr<SidebarNode> last = path.back();
        std::shared_ptr<SidebarNode> next;
        if (last->cachedChildren)
            for (const auto& child : *last->cachedChildren)
                if (sidebarCovers(sidebarStandardPath(child->url), t)) {
                    next = child;
                    break;
                }
        if (next) {
            path.push_back(std::move(next));
            continue;
        }
        if (std::find(listings.listed.begin(), listings.listed.end(), last) != listings.listed.end())
            return false; // listed for this folder and still not on the way to it
        // Not listed yet, or listed before the folder was made: list it in the background and
        // go on from the top when the answer comes, if the pane still shows that folder.
        listings.listed.push_back(last);
        last->listChildrenInBackground([pane = QPointer<BrowserWindowController>(this), node = last.get(), t](bool changed) {
            if (!pane)
                return;
            if (changed)
                pane->announceSidebarChildren(node);
            if (pane->location.kind() == Location::Kind::folder && sidebarStandardPath(pane->directory) == t
                && pane->sidebarSource && pane->sidebarSource->reveal.target == t)
                pane->syncSidebarSelection();
        });
        return false;
    }

    const auto onPath = [&](const std::shared_ptr<SidebarNode>& node) {
        return std::find(path.begin(), path.end(), node) != path.end();
    };
    for (auto it = revealedSidebarNodes.rbegin(); it != revealedSidebarNodes.rend(); ++it)
        if (!onPath(*it) && sidebarOutline->rowForItem(it->get()) >= 0)
            sidebarOutline->collapseItem(it->get());
    std::vector<std::shared_ptr<SidebarNode>> revealed;
    for (const auto& node : revealedSidebarNodes)
        if (onPath(node))
            revealed.push_back(node);
    for (std::size_t index = 0; index + 1 < path.size(); ++index) {
        SidebarNode* node = path[index].get();
        if (sidebarOutline->isItemExpanded(node))
            continue;
        sidebarOutline->reloadItem(node, false);
        sidebarOutline->expandItem(node);
        revealed.push_back(path[index]);
    }
    revealedSidebarNodes = std::move(revealed);
    const int row = sidebarOutline->rowForItem(path.back().get());
    if (row < 0)
        return false;
    sidebarOutline->selectRows({row}, false);
    sidebarSource->showRow(row);
    return true;
}

std::optional<SidebarItem> BrowserWindowController::sidebarInfoNode() const
{
    SidebarNode* node = selectedSidebarNode();
    if (!node || !node->kind.isFolder())
        return std::nullopt;
    const QWidget* focus = sidebarOutline->window() ? sidebarOutline->window()->focusWidget() : nullptr;
    if (focus != sidebarOutline && !selectedURLs().empty())
        return std::nullopt;
    return SidebarItem {node->name, node->symbol, node->url};
}

} // namespace qs
