// Every walk over nodes below keeps its own stack and a set of nodes already seen: the tree is
// user data of any depth, and a node reached twice is handled once.
#include "views/ListTree.h"

#include "model/FileItemSort.h"
#include "model/FolderLink.h"
#include "model/MountPointRecords.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FreedMemory.h"
#include "views/ViewsTrace.h"

#include <QDebug>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

namespace qs {

namespace {

using NodeSet = std::unordered_set<const FileListNode*>;

// Freeing this many nodes takes milliseconds; such trees are freed in the background (nodes
// hold file records only, nothing of the interface).
constexpr size_t backgroundFreeCount = 10000;

void releaseTree(std::vector<FileListNodePtr> roots, std::unordered_map<FileURL, FileListNodePtr> nodes)
{
    if (nodes.size() < backgroundFreeCount && roots.size() < backgroundFreeCount)
        return;
    auto tree = std::make_shared<std::pair<std::vector<FileListNodePtr>, std::unordered_map<FileURL, FileListNodePtr>>>(
        std::move(roots), std::move(nodes));
    freeInBackground([tree]() mutable { tree.reset(); });
}

std::vector<FileItem> sortedFor(const ListTree::Settings& settings, const std::vector<FileItem>& items)
{
    return sorted(items, settings.sortKey, settings.ascending, false);
}

// The same without reading the disk, for the main thread.
std::vector<FileItem> resortedFor(const ListTree::Settings& settings, const std::vector<FileItem>& items)
{
    if (!sortsByTextsOnDisk(settings.sortKey))
        return sortedFor(settings, items);
    return sorted(items, settings.sortKey, settings.ascending, false, knownSortTexts(settings.sortTexts.get(), items));
}

// The sorted records of a folder's entries. A link to a folder is read through its target,
// but its entries are named under the link's own URL: a link that leads to its own folder or
// to an ancestor then gives every entry a URL of its own, one level deeper, instead of handing
// back the nodes of the folder it lies in (which would make a node its own child). A folder
// that cannot be read has no entries.
std::vector<FileItem> folderItems(const FileURL& folder, const ListTree::Settings& settings)
{
    const FileURL target = FolderLink::target(folder);
    const HiddenFiles hidden = settings.showHiddenFiles ? HiddenFiles::include : HiddenFiles::skip;
    std::vector<DirectoryEntry> entries;
    try {
        entries = readDirectoryEntries(target.path(), hidden);
    } catch (const Error&) {
        return {};
    }
    // Mount points are examined apart, as in the shown folder: one that does not answer is
    // listed as waiting and holds up nothing else of the branch.
    std::set<std::string> mountNames;
    std::vector<FileURL> mountPoints;
    for (const FileURL& point : MountPointRecords::inFolder(target, hidden)) {
        mountNames.insert(point.lastPathComponent());
        mountPoints.push_back(folder.appendingPathComponent(point.lastPathComponent(), true));
    }
    std::vector<FileURL> urls;
    urls.reserve(entries.size());
    for (const DirectoryEntry& entry : entries)
        if (!mountNames.count(entry.name))
            urls.push_back(folder.appendingPathComponent(entry.name, entry.type == DirectoryEntry::Type::directory));
    std::vector<FileItem> records = FileItem::makeCancellableListing(urls);
    for (FileItem& record : MountPointRecords::make(mountPoints, {}))
        records.push_back(std::move(record));
    return sortedFor(settings, std::move(records));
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
    return NameFilter::nameMatches(item.name, filter);
}

// The path of a folder without its directory mark, the root as "/".
std::string folderPath(const FileURL& url)
{
    std::string path = url.path();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

ListTree::ListTree() : m_token(QUuid::createUuid()), m_expansion(QStringLiteral("list tree expansion"), &viewsTrace) { }

ListTree::~ListTree()
{
    for (const auto& read : m_branchReads)
        read.second.cancel();
}

FileListNodePtr ListTree::node(const FileURL& url) const
{
    const auto found = m_nodes.find(url);
    return found == m_nodes.end() ? nullptr : found->second;
}

FileListNodePtr ListTree::registered(const FileListNode* node) const
{
    if (!node)
        return nullptr;
    const auto found = m_nodes.find(node->item.url);
    if (found == m_nodes.end() || found->second.get() != node)
        return nullptr;
    return found->second;
}

FileListNodePtr ListTree::folderNode(const FileURL& url) const
{
    for (const FileURL& candidate : {url, url.asDirectory(!url.hasDirectoryPath())}) {
        if (const auto found = m_nodes.find(candidate); found != m_nodes.end())
            return found->second;
    }
    return nullptr;
}

std::unordered_map<const FileListNode*, FileListNodePtr> ListTree::nodesByAddress() const
{
    std::unordered_map<const FileListNode*, FileListNodePtr> byAddress;
    byAddress.reserve(m_nodes.size());
    for (const auto& entry : m_nodes)
        byAddress.emplace(entry.second.get(), entry.second);
    return byAddress;
}

std::vector<FileListNodePtr> ListTree::children(const FileListNodePtr& node)
{
    if (!node || !canOpenFolders() || !isOpenableFolder(node->item) || !node->children)
        return {};
    if (!filterActive())
        return *node->children;
    if (const auto cached = m_filteredChildren.find(node.get()); cached != m_filteredChildren.end())
        return cached->second;
    auto kept = filtered(*node->children);
    m_filteredChildren[node.get()] = kept;
    return kept;
}

void ListTree::adopt(std::unordered_map<FileURL, FileListNodePtr> registry, std::vector<FileListNodePtr> inListingOrder)
{
    if (!m_nodes.empty() || !m_roots.empty())
        return;
    m_nodes = std::move(registry);
    m_fresh = std::move(inListingOrder);
}

// The node registered for each item, its item replaced by the newer record; a new closed
// node, registered under the item's URL, for an item seen for the first time.
std::vector<FileListNodePtr> ListTree::nodesReusing(const std::vector<FileItem>& items, std::vector<FileListNodePtr> inListingOrder)
{
    std::vector<FileListNodePtr> nodes;
    nodes.reserve(items.size());
    // Nodes made with the listing, in its order, are taken in step with the items while they
    // match: a large folder shown afresh costs no lookup per item.
    for (size_t i = 0; i < items.size() && i < inListingOrder.size() && inListingOrder[i]->item.isCopyOf(items[i]); ++i)
        nodes.push_back(std::move(inListingOrder[i]));
    if (nodes.size() == items.size())
        return nodes;
    if (m_nodes.empty())
        m_nodes.reserve(items.size());
    for (size_t i = nodes.size(); i < items.size(); ++i) {
        const FileItem& item = items[i];
        auto& registeredNode = m_nodes[item.url];
        if (registeredNode) {
            // A node made with the listing already holds this record; copying it again
            // would touch every record of a large folder for nothing.
            if (!registeredNode->item.isCopyOf(item))
                registeredNode->item = item;
        } else
            registeredNode = FileListNode::make(item);
        nodes.push_back(registeredNode);
    }
    return nodes;
}

std::vector<FileListNodePtr> ListTree::filtered(const std::vector<FileListNodePtr>& nodes, const std::vector<char>* namedNodes)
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
            if (nameMatches(step.node->item, m_settings.filterText)) {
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
    for (size_t i = 0; i < nodes.size(); ++i) {
        const FileListNodePtr& node = nodes[i];
        // Most nodes are decided by their name alone, without the bookkeeping of the walk.
        const bool named = namedNodes ? (*namedNodes)[i] != 0 : nameMatches(node->item, m_settings.filterText);
        if (named) {
            kept.push_back(node);
            continue;
        }
        if (!node->isOpen || !node->children)
            continue;
        decide(node);
        if (states[node.get()] == State::kept)
            kept.push_back(node);
    }
    return kept;
}

void ListTree::rebuild(const std::vector<FileItem>& allItems, const std::vector<FileItem>& matches)
{
    m_baseItems.clear();
    rebuild(allItems, matches, false);
}

void ListTree::rebuild(const FileItemList& allItems, const std::vector<FileItem>& matches)
{
    // Top-level nodes keep their records while the listing stays the same: only listings of
    // the folders below replace records, and those are of other URLs.
    const bool sameListing = m_fresh.empty() && !allItems.empty() && &allItems.vector() == &m_baseItems.vector()
        && m_base.size() == allItems.size();
    m_baseItems = allItems;
    rebuild(allItems.vector(), matches, sameListing);
}

void ListTree::rebuild(const std::vector<FileItem>& allItems, const std::vector<FileItem>& matches, bool sameListing)
{
    // The same listing with no node registered below the top level (no folder holds loaded
    // children) leaves nothing to settle or to forget: a key typed in the filter over a large
    // folder then costs no pass over its nodes but the filter's own.
    const bool topLevelAlone = sameListing && holdsTopLevelOnly();
    std::vector<FileListNodePtr> base = sameListing
        ? std::exchange(m_base, {})
        : nodesReusing(allItems, m_fresh.empty() ? std::exchange(m_base, {}) : std::exchange(m_fresh, {}));
    if (!topLevelAlone)
        for (const FileListNodePtr& node : base)
            if (node->children) // a node with nothing loaded has nothing to settle
                settleOpenFolder(node);

    // Only what is reachable now stays registered: vanished items and the branches below
    // closed folders are dropped, and a later listing of their URLs makes fresh nodes. When the
    // registry holds just the base nodes and none has loaded children (a folder shown afresh),
    // it already is that set, and large folders are spared a second pass over every node.
    const bool onlyBase = topLevelAlone || (m_nodes.size() == base.size()
        && std::none_of(base.begin(), base.end(), [](const FileListNodePtr& node) { return node->children.has_value(); }));
    if (!onlyBase) {
        std::unordered_map<FileURL, FileListNodePtr> reachable;
        reachable.reserve(m_nodes.size());
        forEachReachableNode(base, [&](const FileListNodePtr& node) { reachable.emplace(node->item.url, node); });
        m_nodes = std::move(reachable);
    }
    m_filteredChildren.clear();

    const std::vector<char>* nameMatches
        = m_nameFilter.answers(allItems, m_settings.filterText) ? &m_nameFilter.flags() : nullptr;
    // The rows shown before hold a reference to every node: a large list of them is let go
    // in the background.
    releaseTree(std::exchange(m_roots, {}), {});
    if (filterActive()) {
        m_roots = filtered(base, nameMatches);
    } else if (!m_settings.filterText.isEmpty()) {
        // A committed filter: a flat list of matches.
        if (nameMatches && matches.size() == size_t(std::count(nameMatches->begin(), nameMatches->end(), 1))) {
            m_roots.clear();
            for (size_t i = 0; i < base.size(); ++i)
                if ((*nameMatches)[i])
                    m_roots.push_back(base[i]);
        } else {
            m_roots = nodesReusing(matches);
        }
    } else {
        m_roots = base;
    }
    m_base = std::move(base);
}

void ListTree::settleOpenFolder(const FileListNodePtr& node)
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
        for (const FileItem& item : resortedFor(m_settings, childItems))
            resorted.push_back(byURL.at(item.url));
        folder->children = std::move(resorted);
        // Pushed in reverse so that the children are settled in their new order.
        pending.insert(pending.end(), folder->children->rbegin(), folder->children->rend());
    }
}

std::vector<FileListNodePtr> ListTree::openRoots() const
{
    std::vector<FileListNodePtr> open;
    for (const FileListNodePtr& root : m_roots)
        if (root->isOpen && root->children && isOpenableFolder(root->item))
            open.push_back(root);
    return open;
}

void ListTree::closeAll()
{
    for (const auto& entry : m_nodes)
        entry.second->isOpen = false;
}

void ListTree::reset()
{
    m_expansion.cancel();
    for (const auto& read : m_branchReads)
        read.second.cancel();
    m_branchReads.clear();
    renewToken();
    releaseTree(std::move(m_roots), std::move(m_nodes));
    m_roots.clear();
    m_nodes.clear();
    m_fresh.clear();
    m_base.clear();
    m_baseItems.clear();
    m_nameFilter.clear();
    m_filteredChildren.clear();
    m_readingRows.clear();
    m_readingRowAddresses.clear();
}

std::vector<FileURL> ListTree::branchFolders(const FileListNodePtr& folder) const
{
    std::vector<FileURL> folders;
    NodeSet seen;
    std::vector<FileListNodePtr> pending{folder};
    while (!pending.empty()) {
        const FileListNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node || !seen.insert(node.get()).second)
            continue;
        folders.push_back(node->item.url);
        if (!node->children)
            continue;
        for (const FileListNodePtr& child : *node->children)
            if (child->isOpen && child->children)
                pending.push_back(child);
    }
    return folders;
}

ListTree::Listings ListTree::readFolders(const std::vector<FileURL>& folders, const Settings& settings)
{
    Listings listings;
    for (const FileURL& folder : folders) {
        Task::checkCancellation();
        listings.emplace(folder, folderItems(folder, settings));
    }
    return listings;
}

std::vector<FileURL> ListTree::foldersBeingRead() const
{
    std::vector<FileURL> folders;
    folders.reserve(m_branchReads.size());
    for (const auto& [url, read] : m_branchReads)
        folders.push_back(url);
    return folders;
}

FileListNodePtr ListTree::readingRow(const FileListNodePtr& folder)
{
    if (!folder || folder->children || !canOpenFolders() || !isOpenableFolder(folder->item)
        || !m_branchReads.contains(folder->item.url))
        return nullptr;
    FileListNodePtr& row = m_readingRows[folder->item.url];
    if (!row) {
        row = FileListNode::make(FileItem());
        m_readingRowAddresses.insert(row.get());
    }
    return row;
}

void ListTree::readBranch(QObject* context, const FileListNodePtr& folder, BranchArrived onArrived)
{
    const FileURL url = folder->item.url;
    if (const auto running = m_branchReads.find(url); running != m_branchReads.end()) {
        qCDebug(viewsTrace) << "list branch read replaced:" << url.displayString();
        running->second.cancel();
    }
    const QUuid token = m_token;
    m_branchReads[url] = Tasks::shared().run(
        context,
        [folders = branchFolders(folder), settings = m_settings](const CancellationToken&) {
            return readFolders(folders, settings);
        },
        [this, url, token, onArrived = std::move(onArrived)](Listings listings) {
            m_branchReads.erase(url);
            if (token != m_token) {
                qCDebug(viewsTrace) << "list branch read dropped: the tree moved on" << url.displayString();
                return;
            }
            const FileListNodePtr node = this->node(url);
            if (!node) {
                qCDebug(viewsTrace) << "list branch read dropped: the folder left the tree" << url.displayString();
                return;
            }
            qCDebug(viewsTrace) << "list branch read arrived:" << url.displayString() << listings.size() << "folders";
            onArrived(node, listings);
        });
}

void ListTree::applyBranch(const FileListNodePtr& folder, const Listings& listings)
{
    // Open branches are replaced all the way down; closed ones forget what they had loaded.
    NodeSet seen;
    std::vector<FileListNodePtr> pending{folder};
    while (!pending.empty()) {
        const FileListNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node || !seen.insert(node.get()).second)
            continue;
        const auto listing = listings.find(node->item.url);
        if (listing == listings.end())
            continue; // opened after the read started: it keeps what it has
        node->children = nodesReusing(listing->second);
        m_filteredChildren.erase(node.get());
        for (const FileListNodePtr& child : *node->children) {
            if (!child->children)
                continue;
            if (child->isOpen)
                pending.push_back(child);
            else
                child->children.reset();
        }
    }
    forgetBelow(folder);
}

void ListTree::forgetBelow(const FileListNodePtr& folder)
{
    // Forget the nodes of items gone from below the folder, so a later listing of the same
    // URL starts closed; nodes beside the folder keep theirs, whatever their names share.
    std::unordered_set<FileURL> below;
    for (const FileListNodePtr& child : folder->children.value_or(std::vector<FileListNodePtr>{}))
        collectSubtreeURLs(child, below);
    const std::string path = folderPath(folder->item.url);
    const std::string prefix = path == "/" ? path : path + "/";
    for (auto entry = m_nodes.begin(); entry != m_nodes.end();) {
        if (entry->first.path().starts_with(prefix) && !below.contains(entry->first)) {
            m_filteredChildren.erase(entry->second.get());
            entry = m_nodes.erase(entry);
        } else {
            ++entry;
        }
    }
}

void ListTree::expand(QObject* context, std::vector<FileURL> closedFolders, std::optional<int> maxDepth,
    std::function<void(ExpansionAnswer)> onArrived)
{
    const QUuid token = m_token;
    const Settings settings = m_settings;
    m_expansion.run(
        context,
        [closedFolders = std::move(closedFolders), maxDepth, settings](const CancellationToken& cancellation) {
            // Links are left closed: opening one would walk into the folder it leads to.
            std::vector<FileURL> roots;
            for (const FileURL& folder : closedFolders)
                if (!isSymbolicLink(folder))
                    roots.push_back(folder);
            ExpansionAnswer answer;
            answer.foundClosedFolders = !roots.empty();
            if (answer.foundClosedFolders)
                answer.expansion = FileTree::expansion(roots, maxDepth, settings.showHiddenFiles, settings.sortKey,
                    settings.ascending, entryLimit, [cancellation] { return cancellation.isCancelled(); });
            return answer;
        },
        [this, token, onArrived = std::move(onArrived)](ExpansionAnswer answer) {
            // A collapse or a new location since has changed the token.
            if (token != m_token) {
                qCDebug(viewsTrace) << "list tree expansion dropped: the tree moved on";
                return;
            }
            onArrived(std::move(answer));
        });
}

std::vector<FileListNodePtr> ListTree::applyExpansion(const FileTree::Expansion& expansion)
{
    std::vector<FileListNodePtr> filled;
    for (const FileTree::Listing& listing : expansion.listings) {
        const auto found = m_nodes.find(listing.folder);
        if (found == m_nodes.end())
            continue;
        const FileListNodePtr node = found->second;
        node->children = nodesReusing(listing.children);
        m_filteredChildren.erase(node.get());
        node->childrenAreFresh = true;
        filled.push_back(node);
    }
    return filled;
}

bool ListTree::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return false;
    m_notice = notice;
    return true;
}

bool ListTree::isConsistent() const
{
    for (const auto& [url, node] : m_nodes)
        if (!node || !(node->item.url == url) || node->childrenAreFresh)
            return false;
    const auto byAddress = nodesByAddress();
    for (const auto& entry : m_filteredChildren)
        if (!byAddress.contains(entry.first))
            return false;
    // Every node reachable from the roots is registered, and is a child of one parent only,
    // named directly below that parent.
    NodeSet reached;
    std::vector<FileListNodePtr> pending(m_roots.begin(), m_roots.end());
    for (const FileListNodePtr& root : m_roots)
        if (!root || !reached.insert(root.get()).second)
            return false;
    while (!pending.empty()) {
        const FileListNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (registered(node.get()) != node)
            return false;
        if (!node->children)
            continue;
        const std::string parent = folderPath(node->item.url);
        for (const FileListNodePtr& child : *node->children) {
            if (!child || folderPath(child->item.url.deletingLastPathComponent()) != parent)
                return false;
            if (!reached.insert(child.get()).second)
                return false;
            pending.push_back(child);
        }
    }
    return true;
}

} // namespace qs
