#pragma once

#include "model/FileItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace qs {

class FileListNode;
using FileListNodePtr = std::shared_ptr<FileListNode>;

// A node's loaded children, or nothing when they were never loaded: reads like
// std::optional<std::vector<FileListNodePtr>>, kept behind one pointer. Most nodes of a large
// folder never load children, and an optional vector would take four times the space in each.
class LoadedChildren {
public:
    using List = std::vector<FileListNodePtr>;

    LoadedChildren() = default;
    LoadedChildren(std::nullopt_t) { }
    LoadedChildren(List children) : m_list(std::make_unique<List>(std::move(children))) { }
    LoadedChildren& operator=(List children)
    {
        if (m_list)
            *m_list = std::move(children);
        else
            m_list = std::make_unique<List>(std::move(children));
        return *this;
    }
    LoadedChildren& operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }

    bool has_value() const { return m_list != nullptr; }
    explicit operator bool() const { return has_value(); }
    List& operator*() { return *m_list; }
    const List& operator*() const { return *m_list; }
    List* operator->() { return m_list.get(); }
    const List* operator->() const { return m_list.get(); }
    List value_or(List fallback) const { return m_list ? *m_list : std::move(fallback); }
    void reset() { m_list.reset(); }

private:
    std::unique_ptr<List> m_list;
};

// One row of the list view's outline. The outline holds the objects themselves, so a node
// keeps its identity (and with it its open state and loaded children) while its item is
// replaced by newer listings of the same URL. Main thread only.
class FileListNode {
public:
    explicit FileListNode(FileItem item) : item(std::move(item)) { }
    FileListNode(const FileListNode&) = delete;
    FileListNode& operator=(const FileListNode&) = delete;

    static FileListNodePtr make(FileItem item) { return std::make_shared<FileListNode>(std::move(item)); }

    // The file shown in this row.
    FileItem item;
    // Nothing: the folder's children have not been loaded; a list (possibly empty): the
    // loaded children in display order.
    LoadedChildren children;
    // The children were just filled in from a background expansion, so the next opening
    // shows them without reading the folder again.
    bool childrenAreFresh = false;
    // The user has this folder open in the outline.
    bool isOpen = false;
};

// Calls visit(node) once for every node reachable from the given ones through loaded
// children (the given ones included), parents before their children, siblings in display
// order. Nodes are shared by URL, so a folder link that leads to its own folder or to an
// ancestor can make a node reachable from itself; each node is visited once all the same,
// and the walk keeps its own stack, so deep trees cost no call depth.
void forEachReachableNode(const std::vector<FileListNodePtr>& from, const std::function<void(const FileListNodePtr&)>& visit);

// Adds to urls the item URL of the node and of every node reachable below it through loaded
// children. A node whose children were never loaded adds only its own URL.
void collectSubtreeURLs(const FileListNodePtr& node, std::unordered_set<FileURL>& urls);

} // namespace qs
