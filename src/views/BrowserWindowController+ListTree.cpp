// The list view's tree of folders that open in place: nodes reused by URL across every reload,
// so open folders and the selection survive sorting, filtering, refreshes and disk changes.
//
// Every walk over nodes below keeps its own stack and a set of nodes already seen: the tree
// is user data of any depth, and a node reached twice is handled once.
#include "app/BrowserWindowController.h"
#include "platform/foundation/Tasks.h"
#include "model/FileItemSort.h"
#include "model/FileListNode.h"
#include "model/FolderLink.h"
#include "platform/appkit/Beep.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/Error.h"
#include "views/FileTableView.h"

#include <QLocale>

#include <algorithm>

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qs {

namespace {

// The background expansion stops starting folders once this many entries are listed: enough
// to open a sizeable project in one click, few enough that the outline stays quick to show.
constexpr int treeEntryLimit = 10000;

using NodeSet = std::unordered_set<const FileListNode*>;

FileSortKey sortKeyOf(const BrowserWindowController& pane)
{
    return FileSortKey(pane.sortKey);
}

std::vector<FileItem> sortedForPane(const BrowserWindowController& pane, const std::vector<FileItem>& items)
{
    return sorted(items, sortKeyOf(pane), pane.sortAscending, false);
}

// Freeing this many nodes takes milliseconds; such trees are freed on the task pool (nodes
// hold file records only, nothing of the interface).
constexpr size_t backgroundFreeCount = 10000;

void releaseTree(std::vector<FileListNodePtr> roots, std::unordered_map<FileURL, FileListNodePtr> nodes)
{
    if (nodes.size() < backgroundFreeCount)
        return;
    auto tree = std::make_shared<std::pair<std::vector<FileListNodePtr>, std::unordered_map<FileURL, FileListNodePtr>>>(
        std::move(roots), std::move(nodes));
    Tasks::shared().run([tree](const CancellationToken&) mutable { tree.reset(); });
}

// The node registered for each item, its item replaced by the newer record; a new closed
// node, registered under the item's URL, for an item seen for the first time.
std::vector<FileListNodePtr> nodesReusing(BrowserWindowController& pane, const std::vector<FileItem>& items,
    std::vector<FileListNodePtr> inListingOrder = {})
{
    std::vector<FileListNodePtr> nodes;
    nodes.reserve(items.size());
    // Nodes made with the listing, in its order, are taken in step with the items while they
    // match: a large folder shown afresh costs no lookup per item.
    for (size_t i = 0; i < items.size() && i < inListingOrder.size() && inListingOrder[i]->item.isCopyOf(items[i]); ++i)
        nodes.push_back(std::move(inListingOrder[i]));
    if (nodes.size() == items.size())
        return nodes;
    if (pane.listNodes.empty())
        pane.listNodes.reserve(items.size());
    for (size_t i = nodes.size(); i < items.size(); ++i) {
        const FileItem& item = items[i];
        auto& registered = pane.listNodes[item.url];
        if (registered) {
            // A node made with the listing already holds this record; copying it again
            // would touch every record of a large folder for nothing.
            if (!registered->item.isCopyOf(item))
                registered->item = item;
        }
        else
            registered = FileListNode::make(item);
        nodes.push_back(registered);
    }
    return nodes;
}

// The sorted records of a folder's entries. A link to a folder is read through its target,
// but its entries are named under the link's own URL: a link that leads to its own folder or
// to an ancestor then gives every entry a URL of its own, one level deeper, instead of handing
// back the nodes of the folder it lies in (which would make a node its own child). A folder
// that cannot be read has no entries.
std::vector<FileItem> folderItems(const BrowserWindowController& pane, const FileURL& folder)
{
    const FileURL target = FolderLink::target(folder);
    std::vector<DirectoryEntry> entries;
    try {
        entries = readDirectoryEntries(target.path(), pane.showHiddenFiles ? HiddenFiles::include : HiddenFiles::skip);
    } catch (const Error&) {
        return {};
    }
    std::vector<FileURL> urls;
    urls.reserve(entries.size());
    for (const DirectoryEntry& entry : entries)
        urls.push_back(folder.appendingPathComponent(entry.name, entry.type == DirectoryEntry::Type::directory));
    try {
        return sortedForPane(pane, FileItem::makeCancellableListing(urls));
    } catch (const CancellationError&) {
        return {};
    }
}

bool isOpenableFolder(const FileItem& item)
{
    return item.isDirectory && !item.isPackage;
}

bool isSymbolicLink(const FileURL& url)
{
    const auto values = readResourceValues(url, ResourceKey::isSymbolicLink);
    return values && values->isSymbolicLink.value_or(false);
}

bool nameMatches(const FileItem& item, const QString& filter)
{
    return item.name.contains(filter, Qt::CaseInsensitive);
}

// The registered node behind an outline item. The outline hands back the node objects it was
// given; they are looked up by address rather than read, as a row's item may outlive the tree.
std::unordered_map<const FileListNode*, FileListNodePtr> nodesByAddress(const BrowserWindowController& pane)
{
    std::unordered_map<const FileListNode*, FileListNodePtr> byAddress;
    byAddress.reserve(pane.listNodes.size());
    for (const auto& entry : pane.listNodes)
        byAddress.emplace(entry.second.get(), entry.second);
    return byAddress;
}

// The registered nodes of the outline's rows, top to bottom.
std::vector<FileListNodePtr> shownNodes(const BrowserWindowController& pane)
{
    const auto byAddress = nodesByAddress(pane);
    std::vector<FileListNodePtr> shown;
    const int rows = pane.table->numberOfRows();
    for (int row = 0; row < rows; ++row) {
        const auto found = byAddress.find(static_cast<const FileListNode*>(pane.table->itemAtRow(row)));
        if (found != byAddress.end())
            shown.push_back(found->second);
    }
    return shown;
}

// The registered node for a node the outline reports, or nothing when it is not (or no
// longer) part of the tree.
FileListNodePtr registeredNode(const BrowserWindowController& pane, const FileListNode* node)
{
    if (!node)
        return nullptr;
    const auto found = pane.listNodes.find(node->item.url);
    if (found == pane.listNodes.end() || found->second.get() != node)
        return nullptr;
    return found->second;
}

// The node of a folder the watchers name; they may give the path with or without the
// directory mark.
FileListNodePtr nodeForFolder(const BrowserWindowController& pane, const FileURL& url)
{
    for (const FileURL& candidate : {url, url.asDirectory(!url.hasDirectoryPath())}) {
        if (const auto found = pane.listNodes.find(candidate); found != pane.listNodes.end())
            return found->second;
    }
    return nullptr;
}

void cancelExpansion(BrowserWindowController& pane)
{
    if (pane.treeWorker)
        pane.treeWorker->cancel();
    pane.treeWorker.reset();
}

} // namespace

bool BrowserWindowController::listCanOpenFolders() const
{
    return location.kind() == Location::Kind::folder && (filterText.isEmpty() || filterIsLive);
}

bool BrowserWindowController::treeFilterActive() const
{
    return filterIsLive && !filterText.isEmpty() && location.kind() == Location::Kind::folder;
}

std::vector<std::shared_ptr<FileListNode>> BrowserWindowController::listChildren(const std::shared_ptr<FileListNode>& node)
{
    if (!node || !listCanOpenFolders() || !isOpenableFolder(node->item))
        return {};
    if (!node->children)
        loadChildren(node);
    if (!treeFilterActive())
        return node->children.value_or(std::vector<FileListNodePtr>{});
    if (const auto cached = filteredChildrenCache.find(node.get()); cached != filteredChildrenCache.end())
        return cached->second;
    auto filtered = filterTree(node->children.value_or(std::vector<FileListNodePtr>{}));
    filteredChildrenCache[node.get()] = filtered;
    return filtered;
}

void BrowserWindowController::loadChildren(const std::shared_ptr<FileListNode>& node)
{
    // Open branches are re-read all the way down; closed ones forget what they had loaded.
    NodeSet seen;
    std::vector<FileListNodePtr> pending{node};
    while (!pending.empty()) {
        const FileListNodePtr folder = std::move(pending.back());
        pending.pop_back();
        if (!folder || !seen.insert(folder.get()).second)
            continue;
        folder->children = nodesReusing(*this, folderItems(*this, folder->item.url));
        filteredChildrenCache.erase(folder.get());
        for (const FileListNodePtr& child : *folder->children) {
            if (!child->children)
                continue;
            if (child->isOpen)
                pending.push_back(child);
            else
                child->children.reset();
        }
    }
}

std::vector<std::shared_ptr<FileListNode>> BrowserWindowController::filterTree(const std::vector<std::shared_ptr<FileListNode>>& nodes)
{
    // A node is kept when its name matches, or when it is an open folder with loaded children
    // of which at least one is kept. Worked out bottom-up (children before their parent); a
    // node met again while its own answer is pending counts as not kept.
    enum class State { pending, kept, dropped };
    std::unordered_map<const FileListNode*, State> states;
    struct Step {
        FileListNodePtr node;
        bool childrenDone;
    };
    const auto decide = [&](const FileListNodePtr& start) {
        std::vector<Step> stack{{start, false}};
        while (!stack.empty()) {
            Step step = std::move(stack.back());
            stack.pop_back();
            const FileListNode* node = step.node.get();
            if (step.childrenDone) {
                const bool anyKept = std::any_of(step.node->children->begin(), step.node->children->end(),
                    [&](const FileListNodePtr& child) { return states[child.get()] == State::kept; });
                states[node] = anyKept ? State::kept : State::dropped;
                continue;
            }
            if (states.contains(node))
                continue;
            if (nameMatches(step.node->item, filterText)) {
                states[node] = State::kept;
                continue;
            }
            if (!step.node->isOpen || !step.node->children) {
                states[node] = State::dropped;
                continue;
            }
            states[node] = State::pending;
            stack.push_back({step.node, true});
            for (const FileListNodePtr& child : *step.node->children)
                stack.push_back({child, false});
        }
    };
    std::vector<FileListNodePtr> kept;
    for (const FileListNodePtr& node : nodes) {
        decide(node);
        if (states[node.get()] == State::kept)
            kept.push_back(node);
    }
    return kept;
}

void BrowserWindowController::rebuildListRoots(bool rereadingOpenFolders)
{
    std::vector<FileListNodePtr> base = nodesReusing(*this, allItems, std::exchange(freshListNodes, {}));
    for (const FileListNodePtr& node : base)
        if (node->children) // a node with nothing loaded has nothing to settle
            settleOpenFolder(node, rereadingOpenFolders);

    // Only what is reachable now stays registered: vanished items and the branches below
    // closed folders are dropped, and a later listing of their URLs makes fresh nodes. When the
    // registry holds just the base nodes and none has loaded children (a folder shown afresh),
    // it already is that set, and large folders are spared a second pass over every node.
    const bool onlyBase = listNodes.size() == base.size()
        && std::none_of(base.begin(), base.end(), [](const FileListNodePtr& node) { return node->children.has_value(); });
    if (!onlyBase) {
        std::unordered_map<FileURL, FileListNodePtr> reachable;
        reachable.reserve(listNodes.size());
        forEachReachableNode(base, [&](const FileListNodePtr& node) { reachable.emplace(node->item.url, node); });
        listNodes = std::move(reachable);
    }
    filteredChildrenCache.clear();

    if (treeFilterActive())
        listRoots = filterTree(base);
    else if (!filterText.isEmpty())
        listRoots = nodesReusing(*this, items); // a committed filter: a flat list of matches
    else
        listRoots = std::move(base);
}

void BrowserWindowController::settleOpenFolder(const std::shared_ptr<FileListNode>& node, bool reread)
{
    NodeSet seen;
    std::vector<FileListNodePtr> pending{node};
    while (!pending.empty()) {
        const FileListNodePtr folder = std::move(pending.back());
        pending.pop_back();
        if (!folder || !folder->children || !seen.insert(folder.get()).second)
            continue;
        if (!folder->isOpen) {
            folder->children.reset();
            continue;
        }
        if (reread) {
            loadChildren(folder);
            continue;
        }
        // Re-sort the loaded children without reading the disk: the same node objects come
        // back in the new order.
        std::unordered_map<FileURL, FileListNodePtr> byURL;
        std::vector<FileItem> childItems;
        for (const FileListNodePtr& child : *folder->children) {
            byURL.emplace(child->item.url, child);
            childItems.push_back(child->item);
        }
        std::vector<FileListNodePtr> resorted;
        resorted.reserve(childItems.size());
        for (const FileItem& item : sortedForPane(*this, childItems))
            resorted.push_back(byURL.at(item.url));
        folder->children = std::move(resorted);
        // Pushed in reverse so that the children are settled in their new order.
        pending.insert(pending.end(), folder->children->rbegin(), folder->children->rend());
    }
}

void BrowserWindowController::restoreOpenFolders()
{
    // Folders cannot open while a committed filter shows a flat list.
    if (!listCanOpenFolders())
        return;
    NodeSet seen;
    std::vector<FileListNodePtr> pending;
    // Only open roots are walked into, so a large flat folder costs one look at each root.
    for (const FileListNodePtr& root : listRoots) {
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
                const auto children = listChildren(node);
                pending.insert(pending.end(), children.rbegin(), children.rend());
            }
        }
    }
}

void BrowserWindowController::resetListTree()
{
    cancelExpansion(*this);
    treeToken = QUuid::createUuid();
    releaseTree(std::move(listRoots), std::move(listNodes));
    listRoots.clear();
    listNodes.clear();
    filteredChildrenCache.clear();
    setTreeNotice(QString());
}

int BrowserWindowController::listRow(const FileURL& url) const
{
    const auto found = listNodes.find(url);
    if (found == listNodes.end())
        return -1;
    return table->rowForItem(found->second.get());
}

void BrowserWindowController::outlineViewItemWillExpand(FileListNode* item)
{
    const FileListNodePtr node = registeredNode(*this, item);
    if (!node)
        return;
    if (node->childrenAreFresh)
        node->childrenAreFresh = false;
    else
        loadChildren(node); // a folder the user opens is read anew every time
}

void BrowserWindowController::outlineViewItemDidExpand(FileListNode* item)
{
    const FileListNodePtr node = registeredNode(*this, item);
    if (!node)
        return;
    node->isOpen = true;
    if (!isReloadingListRows)
        updateContentWatches();
}

void BrowserWindowController::outlineViewItemDidCollapse(FileListNode* item)
{
    if (isReloadingListRows)
        return;
    const FileListNodePtr node = registeredNode(*this, item);
    if (!node)
        return;
    node->isOpen = false;
    updateContentWatches();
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
    cancelExpansion(*this);
    treeToken = QUuid::createUuid();
    setTreeNotice(QString());
    isReloadingListRows = true;
    for (const FileListNodePtr& root : listRoots)
        table->collapseItem(root.get(), true);
    isReloadingListRows = false;
    for (const auto& entry : listNodes)
        entry.second->isOpen = false;
}

void BrowserWindowController::collapseOneLevel()
{
    cancelExpansion(*this);
    treeToken = QUuid::createUuid();
    setTreeNotice(QString());

    std::vector<FileListNodePtr> expanded;
    for (const FileListNodePtr& node : shownNodes(*this)) {
        if (isOpenableFolder(node->item) && table->isItemExpanded(node.get()))
            expanded.push_back(node);
    }
    std::vector<FileListNodePtr> deepest;
    for (const FileListNodePtr& node : expanded) {
        const auto children = listChildren(node);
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
    if (!listCanOpenFolders()) {
        Beep::beep();
        return;
    }
    std::vector<FileURL> closedFolders;
    for (const FileListNodePtr& node : shownNodes(*this)) {
        if (isOpenableFolder(node->item) && !isSymbolicLink(node->item.url) && !table->isItemExpanded(node.get()))
            closedFolders.push_back(node->item.url);
    }
    cancelExpansion(*this);
    if (closedFolders.empty()) {
        // The token stays: the cancelled expansion is dropped all the same.
        setTreeNotice(QStringLiteral("No closed folders"));
        return;
    }

    treeToken = QUuid::createUuid();
    const QUuid token = treeToken;
    const bool showHidden = showHiddenFiles;
    const FileSortKey key = sortKeyOf(*this);
    const bool ascending = sortAscending;
    treeWorker = Tasks::shared().run(
        this,
        [closedFolders, maxDepth, showHidden, key, ascending](const CancellationToken& cancellation) {
            return FileTree::expansion(closedFolders, maxDepth, showHidden, key, ascending, treeEntryLimit,
                [cancellation] { return cancellation.isCancelled(); });
        },
        [this, token](FileTree::Expansion expansion) {
            // The task service drops the result of a cancelled task; a newer expansion, a
            // collapse or a new location has changed the token.
            if (treeToken == token)
                applyExpansion(expansion);
        });
    setTreeNotice(QStringLiteral("Reading folders…"));
}

void BrowserWindowController::applyExpansion(const FileTree::Expansion& expansion)
{
    std::vector<FileListNodePtr> filled;
    for (const FileTree::Listing& listing : expansion.listings) {
        const auto found = listNodes.find(listing.folder);
        if (found == listNodes.end())
            continue;
        const FileListNodePtr node = found->second;
        node->children = nodesReusing(*this, listing.children);
        filteredChildrenCache.erase(node.get());
        node->childrenAreFresh = true;
        filled.push_back(node);
    }
    // The folders open as one change: the watches follow once, after the last.
    isReloadingListRows = true;
    for (const FileListNodePtr& node : filled)
        table->expandItem(node.get());
    isReloadingListRows = false;
    for (const FileListNodePtr& node : filled)
        node->childrenAreFresh = false;
    updateContentWatches();

    if (expansion.truncated) {
        QLocale numbers;
        numbers.setNumberOptions(numbers.numberOptions() & ~QLocale::OmitGroupSeparator);
        setTreeNotice(QStringLiteral("Opened the first ") + numbers.toString(treeEntryLimit)
            + QStringLiteral(" items; folders further down are left closed."));
    } else {
        setTreeNotice(QString());
    }
}

void BrowserWindowController::setTreeNotice(const QString& notice)
{
    if (notice == treeNotice)
        return;
    treeNotice = notice;
    updateStatus();
}

void BrowserWindowController::contentFolderChangedOnDisk(const FileURL& folder)
{
    if (location.kind() != Location::Kind::folder || busy || isRenamingInline)
        return;
    switch (viewMode) {
    case ViewMode::icons:
    case ViewMode::gallery:
        return;
    case ViewMode::columns:
        columnChildrenCache.erase(folder);
        updateContentWatches();
        return;
    case ViewMode::list:
        break;
    }

    const FileListNodePtr node = nodeForFolder(*this, folder);
    if (!node || !node->isOpen)
        return;

    std::set<FileURL> selection;
    {
        const auto byAddress = nodesByAddress(*this);
        for (const int row : table->selectedRows()) {
            const auto found = byAddress.find(static_cast<const FileListNode*>(table->itemAtRow(row)));
            if (found != byAddress.end())
                selection.insert(found->second->item.url);
        }
    }

    loadChildren(node);

    // Forget the nodes of items gone from below the folder, so a later listing of the same
    // URL starts closed; nodes beside the folder keep theirs, whatever their names share.
    std::unordered_set<FileURL> below;
    for (const FileListNodePtr& child : node->children.value_or(std::vector<FileListNodePtr>{}))
        collectSubtreeURLs(child, below);
    const std::string& path = node->item.url.path();
    const std::string prefix = path == "/" ? path : path + "/";
    for (auto entry = listNodes.begin(); entry != listNodes.end();) {
        if (entry->first.path().starts_with(prefix) && !below.contains(entry->first)) {
            filteredChildrenCache.erase(entry->second.get());
            entry = listNodes.erase(entry);
        } else {
            ++entry;
        }
    }

    if (table->rowForItem(node.get()) >= 0) {
        isReloadingListRows = true;
        table->reloadItem(node.get(), true);
        restoreOpenFolders();
        isReloadingListRows = false;
        restoreSelection(selection);
    }
    updateContentWatches();
    updateStatus();
}

} // namespace qs
