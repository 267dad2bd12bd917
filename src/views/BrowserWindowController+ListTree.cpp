// The list view's tree of folders that open in place, as the pane shows it: the glue between
// the ListTree (views/ListTree.h), which holds the nodes and reads folders in the background,
// and the outline, the status line and the watches of open folders.
//
// Every walk over the outline's rows below keeps its own stack and a set of nodes already
// seen: the tree is user data of any depth, and a node reached twice is handled once.
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "platform/appkit/Beep.h"
#include "platform/foundation/WeakCallback.h"
#include "views/FileTableView.h"
#include "views/ViewsTrace.h"

#include <QDebug>
#include <QLocale>
#include <QScopedValueRollback>

#include <algorithm>
#include <unordered_set>

namespace qs {

namespace {

using NodeSet = std::unordered_set<const FileListNode*>;

bool isOpenableFolder(const FileItem& item)
{
    return item.isDirectory && !item.isPackage;
}

// The tree with the pane's current order, filter and hidden-files switch handed in.
ListTree& syncedTree(BrowserWindowController& pane)
{
    pane.listTree.setSettings(pane.listTreeSettings());
    return pane.listTree;
}

// The registered nodes of the outline's rows, top to bottom.
std::vector<FileListNodePtr> shownNodes(const BrowserWindowController& pane)
{
    const auto byAddress = pane.listTree.nodesByAddress();
    std::vector<FileListNodePtr> shown;
    const int rows = pane.table->numberOfRows();
    for (int row = 0; row < rows; ++row) {
        const auto found = byAddress.find(static_cast<const FileListNode*>(pane.table->itemAtRow(row)));
        if (found != byAddress.end())
            shown.push_back(found->second);
    }
    return shown;
}

// The URLs of the selected rows.
std::set<FileURL> selectedNodeURLs(const BrowserWindowController& pane)
{
    std::set<FileURL> selection;
    const auto byAddress = pane.listTree.nodesByAddress();
    for (const int row : pane.table->selectedRows()) {
        const auto found = byAddress.find(static_cast<const FileListNode*>(pane.table->itemAtRow(row)));
        if (found != byAddress.end())
            selection.insert(found->second->item.url);
    }
    return selection;
}

} // namespace

ListTree::Settings BrowserWindowController::listTreeSettings() const
{
    ListTree::Settings settings;
    settings.showHiddenFiles = showHiddenFiles;
    settings.sortKey = FileSortKey(sortKey);
    settings.ascending = sortAscending;
    settings.filterText = filterText;
    settings.filterIsLive = filterIsLive;
    settings.isFolderLocation = location.kind() == Location::Kind::folder;
    if (sortTextsKey == settings.sortKey)
        settings.sortTexts = sortTexts;
    return settings;
}

bool BrowserWindowController::listCanOpenFolders() const
{
    return listTreeSettings().canOpenFolders();
}

bool BrowserWindowController::treeFilterActive() const
{
    return listTreeSettings().filterActive();
}

void BrowserWindowController::rebuildListRoots(bool rereadingOpenFolders)
{
    ListTree& tree = syncedTree(*this);
    tree.rebuild(allItems, items);
    // A refresh in place reads the open branches again, in the background; until they arrive
    // the branches show what they had, re-sorted.
    if (rereadingOpenFolders)
        for (const FileListNodePtr& branch : tree.openRoots())
            tree.readBranch(this, branch, whileAlive(this, &BrowserWindowController::listBranchArrived));
}

void BrowserWindowController::restoreOpenFolders()
{
    ListTree& tree = syncedTree(*this);
    // Folders cannot open while a committed filter shows a flat list.
    if (!tree.canOpenFolders())
        return;
    NodeSet seen;
    std::vector<FileListNodePtr> pending;
    // Only open roots are walked into, so a large flat folder costs one look at each root.
    for (const FileListNodePtr& root : tree.roots()) {
        if (!root || !root->isOpen)
            continue;
        pending.assign(1, root);
        while (!pending.empty()) {
            const FileListNodePtr node = std::move(pending.back());
            pending.pop_back();
            if (!node || !node->isOpen || !isOpenableFolder(node->item) || !seen.insert(node.get()).second)
                continue;
            if (!table->isItemExpanded(node.get())) {
                node->childrenAreFresh = node->children.has_value();
                table->expandItem(node.get());
                node->childrenAreFresh = false;
            }
            if (table->isItemExpanded(node.get())) {
                const auto children = tree.children(node);
                pending.insert(pending.end(), children.rbegin(), children.rend());
            }
        }
    }
}

void BrowserWindowController::resetListTree()
{
    listTree.reset();
    setTreeNotice(QString());
}

void BrowserWindowController::releaseListTree()
{
    resetListTree();
    table->reloadData();
}

int BrowserWindowController::listRow(const FileURL& url) const
{
    const FileListNodePtr node = listTree.node(url);
    return node ? table->rowForItem(node.get()) : -1;
}

void BrowserWindowController::outlineViewItemWillExpand(FileListNode* item)
{
    const FileListNodePtr node = listTree.registered(item);
    if (!node)
        return;
    if (node->childrenAreFresh) {
        node->childrenAreFresh = false;
        return;
    }
    // A folder the user opens is read anew every time, in the background: it opens with what
    // it had loaded (nothing, the first time) and fills in when the read arrives.
    syncedTree(*this).readBranch(this, node, whileAlive(this, &BrowserWindowController::listBranchArrived));
}

void BrowserWindowController::outlineViewItemDidExpand(FileListNode* item)
{
    const FileListNodePtr node = listTree.registered(item);
    if (!node)
        return;
    listTree.open(node);
    if (!isReloadingListRows)
        updateContentWatches();
}

void BrowserWindowController::outlineViewItemDidCollapse(FileListNode* item)
{
    if (isReloadingListRows)
        return;
    const FileListNodePtr node = listTree.registered(item);
    if (!node)
        return;
    listTree.close(node);
    // Items the collapse hid are no longer selected: the status line and the selection panel
    // stop counting them.
    table->deselectHiddenItems();
    updateContentWatches();
}

void BrowserWindowController::listBranchArrived(const FileListNodePtr& node, const ListTree::Listings& listings)
{
    // The outline may still show nodes the new listing drops: its rows are reloaded at once.
    const std::set<FileURL> selection = selectedNodeURLs(*this);
    listTree.applyBranch(node, listings);
    if (table->rowForItem(node.get()) >= 0) {
        const QScopedValueRollback reloading(isReloadingListRows, true);
        table->reloadItem(node.get(), true);
        restoreOpenFolders();
    }
    if (table->rowForItem(node.get()) >= 0)
        restoreSelection(selection);
    updateContentWatches();
    updateEmptyState();
    updateStatus();
}

void BrowserWindowController::treeSegmentClicked(int segment)
{
    switch (segment) {
    case 0:
        collapseAllFolders();
        break;
    case 1:
        collapseOneLevel();
        break;
    case 2:
        expandShownFolders(1);
        break;
    case 3:
        expandShownFolders(std::nullopt);
        break;
    default:
        break;
    }
}

void BrowserWindowController::collapseAllFolders()
{
    listTree.cancelExpansion();
    listTree.renewToken();
    setTreeNotice(QString());
    {
        const QScopedValueRollback reloading(isReloadingListRows, true);
        for (const FileListNodePtr& root : listTree.roots())
            table->collapseItem(root.get(), true);
    }
    listTree.closeAll();
    table->deselectHiddenItems();
}

void BrowserWindowController::collapseOneLevel()
{
    listTree.cancelExpansion();
    listTree.renewToken();
    setTreeNotice(QString());

    ListTree& tree = syncedTree(*this);
    std::vector<FileListNodePtr> expanded;
    for (const FileListNodePtr& node : shownNodes(*this)) {
        if (isOpenableFolder(node->item) && table->isItemExpanded(node.get()))
            expanded.push_back(node);
    }
    std::vector<FileListNodePtr> deepest;
    for (const FileListNodePtr& node : expanded) {
        const auto children = tree.children(node);
        const bool hasExpandedChild = std::any_of(children.begin(), children.end(),
            [&](const FileListNodePtr& child) { return table->isItemExpanded(child.get()); });
        if (!hasExpandedChild)
            deepest.push_back(node);
    }
    if (deepest.empty()) {
        setTreeNotice(QStringLiteral("No open folders"));
        return;
    }
    for (const FileListNodePtr& node : deepest)
        table->collapseItem(node.get());
}

void BrowserWindowController::expandShownFolders(std::optional<int> maxDepth)
{
    ListTree& tree = syncedTree(*this);
    if (!tree.canOpenFolders()) {
        Beep::beep();
        return;
    }
    std::vector<FileURL> closedFolders;
    for (const FileListNodePtr& node : shownNodes(*this)) {
        if (isOpenableFolder(node->item) && !table->isItemExpanded(node.get()))
            closedFolders.push_back(node->item.url);
    }
    tree.cancelExpansion();
    if (closedFolders.empty()) {
        // The token stays: the cancelled expansion is dropped all the same.
        setTreeNotice(QStringLiteral("No closed folders"));
        return;
    }
    expandFolders(std::move(closedFolders), maxDepth);
}

void BrowserWindowController::expandFolderAndAllBelow(FileListNode* item)
{
    const FileListNodePtr node = listTree.registered(item);
    if (!node || !isOpenableFolder(node->item))
        return;
    if (!syncedTree(*this).canOpenFolders()) {
        Beep::beep();
        return;
    }
    // The whole branch is read in one background walk and opens when it arrives, so a folder
    // whose own contents come later is opened all the same; an open folder is read again with
    // everything below it. A link to a folder is never walked into: it opens its own contents,
    // as a click would.
    expandFolders({node->item.url}, std::nullopt, [this, node] {
        if (listTree.registered(node.get()))
            table->expandItem(node.get());
    });
}

void BrowserWindowController::expandFolders(std::vector<FileURL> folders, std::optional<int> maxDepth,
                                            std::function<void()> whenAllAreLinks)
{
    ListTree& tree = syncedTree(*this);
    const std::vector<FileURL> beingRead = tree.foldersBeingRead();
    tree.cancelExpansion();
    tree.renewToken();
    // The new token drops the reads of open folders still under way: they are asked again, or
    // those folders would wait for entries that never come.
    for (const FileURL& url : beingRead)
        if (const FileListNodePtr node = tree.node(url); node && table->isItemExpanded(node.get()))
            tree.readBranch(this, node, whileAlive(this, &BrowserWindowController::listBranchArrived));
    tree.expand(this, std::move(folders), maxDepth,
        whileAlive(this, [whenAllAreLinks](BrowserWindowController& pane, ListTree::ExpansionAnswer answer) {
            if (answer.foundClosedFolders) {
                pane.applyExpansion(answer.expansion);
            } else if (whenAllAreLinks) {
                pane.setTreeNotice(QString());
                whenAllAreLinks();
            } else {
                pane.setTreeNotice(QStringLiteral("No closed folders"));
            }
        }));
    setTreeNotice(QStringLiteral("Reading folders…"));
}

void BrowserWindowController::applyExpansion(const FileTree::Expansion& expansion)
{
    const std::vector<FileListNodePtr> filled = listTree.applyExpansion(expansion);
    // The folders open as one change: the watches follow once, after the last. A folder that
    // was open already shows its new contents first; the closed ones below it then open.
    {
        const QScopedValueRollback reloading(isReloadingListRows, true);
        for (const FileListNodePtr& node : filled)
            if (table->isItemExpanded(node.get()))
                table->reloadItem(node.get(), true);
        for (const FileListNodePtr& node : filled)
            if (!table->isItemExpanded(node.get()))
                table->expandItem(node.get());
    }
    for (const FileListNodePtr& node : filled)
        node->childrenAreFresh = false;
    updateContentWatches();

    if (expansion.truncated) {
        QLocale numbers;
        numbers.setNumberOptions(numbers.numberOptions() & ~QLocale::OmitGroupSeparator);
        setTreeNotice(QStringLiteral("Opened the first ") + numbers.toString(ListTree::entryLimit)
            + QStringLiteral(" items; folders further down are left closed."));
    } else {
        setTreeNotice(QString());
    }
}

void BrowserWindowController::setTreeNotice(const QString& notice)
{
    if (listTree.setNotice(notice))
        updateStatus();
}

void BrowserWindowController::contentFolderChangedOnDisk(const FileURL& folder)
{
    if (location.kind() != Location::Kind::folder || holdsDiskChanges() || isRenamingInline) {
        qCDebug(viewsTrace) << "disk change ignored while busy, renaming or outside a folder:" << folder.displayString();
        return;
    }
    switch (viewMode) {
    case ViewMode::icons:
    case ViewMode::gallery:
        return;
    case ViewMode::columns:
        columnFolderChangedOnDisk(folder);
        return;
    case ViewMode::list:
        break;
    }

    const FileListNodePtr node = listTree.folderNode(folder);
    if (!node || !node->isOpen)
        return;
    qCDebug(viewsTrace) << "disk change in an open list folder:" << folder.displayString();
    syncedTree(*this).readBranch(this, node,
        whileAlive(this, [](BrowserWindowController& pane, const FileListNodePtr& changed, const ListTree::Listings& listings) {
            // An operation or a rename that started meanwhile: the change is left alone, as it
            // would have been had it come a moment later.
            if (pane.holdsDiskChanges() || pane.isRenamingInline) {
                qCDebug(viewsTrace) << "disk change reread dropped: the pane is busy";
                return;
            }
            pane.listBranchArrived(changed, listings);
        }));
}

} // namespace qs
