#pragma once

#include "model/FileItem.h"
#include "model/FileItemList.h"
#include "model/FileItemSort.h"
#include "model/FileListNode.h"
#include "model/FileSortKey.h"
#include "model/FileTree.h"
#include "views/NameFilter.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/LatestTask.h"
#include "platform/foundation/Tasks.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QObject;

namespace qs {

// The list view's tree of folders that open in place. Nodes are registered by URL and reused
// across every rebuild, so open folders and the selection survive sorting, filtering,
// refreshes and disk changes. The tree never reads the disk on the calling thread: a folder's
// entries arrive from a background read (readBranch, expand) and are applied only while the
// tree's token is the one they were asked under. Knows no view: the pane shows what it holds
// (views/BrowserWindowController+ListTree.cpp). Main thread only.
class ListTree {
public:
    // What the tree's reads, order and filter follow; the pane hands in its own.
    struct Settings {
        bool showHiddenFiles = true;
        FileSortKey sortKey = FileSortKey::name;
        bool ascending = true;
        QString filterText;
        // The filter is being typed: folders stay open and show their matches; a committed
        // filter shows a flat list of matches in which no folder opens.
        bool filterIsLive = false;
        // Searches, saved searches and Recents list results, which never open as folders.
        bool isFolderLocation = true;
        // The sort key's texts that are read from the disk, as last read in the background:
        // loaded children re-sorted on the main thread take theirs from here, and an item
        // without one sorts as having none.
        std::shared_ptr<const SortTexts> sortTexts;

        bool canOpenFolders() const { return isFolderLocation && (filterText.isEmpty() || filterIsLive); }
        bool filterActive() const { return filterIsLive && !filterText.isEmpty() && isFolderLocation; }
    };
    // The sorted entries of folders read in the background, by the folder's URL; an unreadable
    // folder has none.
    using Listings = std::unordered_map<FileURL, std::vector<FileItem>>;
    // What opening many folders at once brought back. No closed folder could be opened when
    // every candidate turned out to be a link.
    struct ExpansionAnswer {
        FileTree::Expansion expansion;
        bool foundClosedFolders = true;
    };

    ListTree();
    // Cancels every read still under way; none of their answers arrives.
    ~ListTree();
    ListTree(const ListTree&) = delete;
    ListTree& operator=(const ListTree&) = delete;

    void setSettings(Settings settings) { m_settings = std::move(settings); }
    const Settings& settings() const { return m_settings; }
    bool canOpenFolders() const { return m_settings.canOpenFolders(); }
    bool filterActive() const { return m_settings.filterActive(); }

    // ---- What the tree holds ----
    const std::vector<FileListNodePtr>& roots() const { return m_roots; }
    // Every registered node by its URL.
    const std::unordered_map<FileURL, FileListNodePtr>& nodes() const { return m_nodes; }
    // The node registered under the URL; nothing when there is none.
    FileListNodePtr node(const FileURL& url) const;
    // The registered node behind a node a view hands back, looked up by address; nothing when
    // it is not (or no longer) part of the tree.
    FileListNodePtr registered(const FileListNode* node) const;
    // The node of a folder a watcher names, with or without the directory mark.
    FileListNodePtr folderNode(const FileURL& url) const;
    std::unordered_map<const FileListNode*, FileListNodePtr> nodesByAddress() const;
    // The children a view shows under an openable folder: its loaded children, narrowed by a
    // live filter. Nothing for a folder not loaded yet; the disk is never read here.
    std::vector<FileListNodePtr> children(const FileListNodePtr& node);

    // ---- Building ----
    // Takes the nodes made with a navigation's listing when the tree is empty, so that the
    // first rebuild from those items makes no node of its own.
    void adopt(std::unordered_map<FileURL, FileListNodePtr> registry, std::vector<FileListNodePtr> inListingOrder);
    // The top level for the items: registered nodes reused, open folders re-sorted (not read),
    // closed branches and vanished items forgotten; then the filter: live, a tree of matches;
    // committed, the matching items flat.
    // When the name filter last answered for these very items and the filter text, its
    // flags stand for the top level's names.
    void rebuild(const std::vector<FileItem>& allItems, const std::vector<FileItem>& matches);
    // The same for a shared listing: a rebuild from the very listing of the last one (a key
    // typed in the filter) takes the top-level nodes as they are.
    void rebuild(const FileItemList& allItems, const std::vector<FileItem>& matches);
    // Whether the tree holds the top level alone: no folder has loaded children.
    bool holdsTopLevelOnly() const { return m_nodes.size() == m_base.size(); }
    // The name filter over the pane's listing, prepared once per listing; rebuild uses its
    // answer.
    NameFilter& nameFilter() { return m_nameFilter; }
    // The top-level folders that are open with loaded children, in display order.
    std::vector<FileListNodePtr> openRoots() const;
    void open(const FileListNodePtr& node) { node->isOpen = true; }
    void close(const FileListNodePtr& node) { node->isOpen = false; }
    void closeAll();
    // Forgets every node, cancels every read and takes a new token.
    void reset();
    const QUuid& token() const { return m_token; }
    // Reads and expansions asked before are dropped when they arrive.
    void renewToken() { m_token = QUuid::createUuid(); }

    // ---- Background reads ----
    // Reads the folder and the open folders below it in the background; when they arrive
    // under the same token and the folder is still registered, hands them to onArrived with
    // the folder, for applyBranch. A newer read of the same folder replaces this one.
    using BranchArrived = std::function<void(const FileListNodePtr& folder, const Listings& listings)>;
    void readBranch(QObject* context, const FileListNodePtr& folder, BranchArrived onArrived);
    // The folders whose branch read is under way, to be watched before their entries arrive.
    std::vector<FileURL> foldersBeingRead() const;
    // The row an open folder shows in place of its entries while they are read for the first
    // time, so that a slow read does not look like an empty folder; nothing for a folder that
    // has loaded entries (it shows those until the read arrives) or that no read is under way
    // for. The same row each time for the same folder, kept until reset(): the outline may
    // still hold it after the entries arrived, until the folder's rows are reloaded.
    FileListNodePtr readingRow(const FileListNodePtr& folder);
    // Whether a row a view hands back is a reading row; the row is looked up by address, never
    // looked at, so a view may ask about rows it has not let go of yet.
    bool isReadingRow(const void* row) const { return m_readingRowAddresses.contains(row); }
    // The folders readBranch reads: the folder and every open folder with loaded children
    // below it.
    std::vector<FileURL> branchFolders(const FileListNodePtr& folder) const;
    // Reads folders as the tree lists them. Synchronous: meant for a background task; throws
    // CancellationError when the running task is cancelled.
    static Listings readFolders(const std::vector<FileURL>& folders, const Settings& settings);
    // Replaces the children of the folder and of the open folders below it that were read;
    // closed folders below forget what they had loaded, and nodes of items gone from below
    // the folder are forgotten, so a later listing of the same URL starts closed.
    void applyBranch(const FileListNodePtr& folder, const Listings& listings);
    // Opens the closed folders (those that are no links) and, down to maxDepth, the folders
    // below them in the background; onArrived gets the answer under the same token. A newer
    // expansion replaces this one.
    void expand(QObject* context, std::vector<FileURL> closedFolders, std::optional<int> maxDepth,
        std::function<void(ExpansionAnswer)> onArrived);
    void cancelExpansion() { m_expansion.cancel(); }
    // Fills the registered folders of the listings with their children, marked fresh so that
    // opening them reads nothing again; the folders filled, in the listings' order.
    std::vector<FileListNodePtr> applyExpansion(const FileTree::Expansion& expansion);

    // The line the status shows about the last expansion or collapse; empty when none.
    const QString& notice() const { return m_notice; }
    // True when the notice changed.
    bool setNotice(const QString& notice);

    // For tests: every registry entry is under its node's URL; every node reachable from the
    // roots is the one registered under its URL, lies directly below its parent's URL and has
    // one parent; the filter cache names registered nodes only; no node is left fresh.
    bool isConsistent() const;

    // The background expansion stops starting folders once this many entries are listed:
    // enough to open a sizeable project in one click, few enough that the outline stays quick
    // to show.
    static constexpr int entryLimit = 10000;

private:
    void rebuild(const std::vector<FileItem>& allItems, const std::vector<FileItem>& matches, bool sameListing);
    std::vector<FileListNodePtr> nodesReusing(const std::vector<FileItem>& items,
        std::vector<FileListNodePtr> inListingOrder = {});
    std::vector<FileListNodePtr> filtered(const std::vector<FileListNodePtr>& nodes, const std::vector<char>* namedNodes = nullptr);
    void settleOpenFolder(const FileListNodePtr& node);
    void forgetBelow(const FileListNodePtr& folder);

    Settings m_settings;
    std::vector<FileListNodePtr> m_roots;
    std::unordered_map<FileURL, FileListNodePtr> m_nodes;
    // Nodes made with a folder's listing, in its order, for the first tree built from it.
    std::vector<FileListNodePtr> m_fresh;
    // The top level of the last rebuild, one node per item in the items' order: a rebuild
    // from the same items (a key typed in the filter, a re-sort back) takes them in step,
    // without a lookup per item.
    std::vector<FileListNodePtr> m_base;
    // The shared listing m_base was made from, when it was one (held, so its address stays
    // its own).
    FileItemList m_baseItems;
    NameFilter m_nameFilter;
    // The children a live filter keeps, by folder, until the folder or the filter changes.
    std::map<const FileListNode*, std::vector<FileListNodePtr>> m_filteredChildren;
    // Answers asked under another token are dropped.
    QUuid m_token;
    LatestTask m_expansion;
    // The branch reads under way, by folder.
    std::unordered_map<FileURL, TaskHandle> m_branchReads;
    // The reading rows handed out, by folder, and their addresses.
    std::unordered_map<FileURL, FileListNodePtr> m_readingRows;
    std::unordered_set<const void*> m_readingRowAddresses;
    QString m_notice;
};

} // namespace qs
