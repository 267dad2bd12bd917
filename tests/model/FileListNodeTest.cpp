#include "model/FileListNode.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

FileListNodePtr node(const std::string& path)
{
    FileItem item;
    item.url = FileURL::fromPath(path, true);
    return FileListNode::make(item);
}

std::vector<std::string> reachablePaths(const std::vector<FileListNodePtr>& roots)
{
    std::vector<std::string> paths;
    forEachReachableNode(roots, [&](const FileListNodePtr& node) { paths.push_back(node->item.url.path()); });
    return paths;
}

} // namespace

TEST(FileListNode, StartsClosedWithNothingLoaded)
{
    const auto fresh = node("/a");
    EXPECT_FALSE(fresh->children);
    EXPECT_FALSE(fresh->childrenAreFresh);
    EXPECT_FALSE(fresh->isOpen);
}

TEST(FileListNode, WalkVisitsParentsFirstInDisplayOrder)
{
    const auto a = node("/a"), b = node("/b"), a1 = node("/a/1"), a2 = node("/a/2"), a1x = node("/a/1/x");
    a->children = std::vector{a1, a2};
    a1->children = std::vector{a1x};
    a2->children = std::vector<FileListNodePtr>{};
    EXPECT_EQ(reachablePaths({a, b}), (std::vector<std::string>{"/a", "/a/1", "/a/1/x", "/a/2", "/b"}));
}

// Nodes are shared by URL: a folder link to its own folder or to an ancestor puts a node
// among its own descendants. Each node is still visited once and the walk ends.
TEST(FileListNode, WalkVisitsEachNodeOnceThroughCycles)
{
    const auto root = node("/r"), sub = node("/r/sub"), self = node("/r/X11");
    root->children = std::vector{sub, self};
    self->children = std::vector{sub, self}; // X11 -> "."
    sub->children = std::vector{root}; // a link to the parent, reused as the same node
    EXPECT_EQ(reachablePaths({root, sub}), (std::vector<std::string>{"/r", "/r/sub", "/r/X11"}));
    // Break the cycles so the nodes are freed.
    root->children.reset();
    self->children.reset();
    sub->children.reset();
}

TEST(FileListNode, SubtreeCollectionFollowsLoadedChildrenOnly)
{
    const auto top = node("/t"), open = node("/t/open"), closed = node("/t/closed"), leaf = node("/t/open/leaf");
    std::unordered_set<FileURL> urls;
    collectSubtreeURLs(top, urls);
    EXPECT_EQ(urls, (std::unordered_set<FileURL>{top->item.url}));

    top->children = std::vector{open, closed};
    open->children = std::vector{leaf};
    closed->children.reset();
    urls.clear();
    collectSubtreeURLs(top, urls);
    EXPECT_EQ(urls, (std::unordered_set<FileURL>{top->item.url, open->item.url, closed->item.url, leaf->item.url}));
}
