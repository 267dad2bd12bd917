#include "model/FileListNode.h"

#include <unordered_set>

namespace qs {

void forEachReachableNode(const std::vector<FileListNodePtr>& from, const std::function<void(const FileListNodePtr&)>& visit)
{
    std::unordered_set<const FileListNode*> visited;
    // Pushed in reverse so that the top of the stack is the next node in display order.
    std::vector<FileListNodePtr> pending(from.rbegin(), from.rend());
    while (!pending.empty()) {
        FileListNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node || !visited.insert(node.get()).second)
            continue;
        visit(node);
        if (node->children)
            pending.insert(pending.end(), node->children->rbegin(), node->children->rend());
    }
}

void collectSubtreeURLs(const FileListNodePtr& node, std::unordered_set<FileURL>& urls)
{
    forEachReachableNode({node}, [&](const FileListNodePtr& reached) { urls.insert(reached->item.url); });
}

} // namespace qs
