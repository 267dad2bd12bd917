#include "views/ListTree.h"

#include "platform/foundation/Tasks.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A list tree on a temporary folder, without a pane: reads are drained by hand.
//   Alpha/ (Beta/ (b-one.txt, b-two.txt), a-notes.txt)
//   Gamma/ (match-in-gamma.txt)
//   zeta.txt
class ListTreeModelTest : public ::testing::Test {
protected:
    ListTreeModelTest()
    {
        for (const char* file : {"Alpha/Beta/b-one.txt", "Alpha/Beta/b-two.txt", "Alpha/a-notes.txt",
                 "Gamma/match-in-gamma.txt", "zeta.txt"})
            temp.write(file, "x");
        rebuild();
    }

    FileURL url(const std::string& relative, bool isDirectory = false) const
    {
        return FileURL::fromPath(temp / relative, isDirectory);
    }
    FileListNodePtr node(const std::string& relative) const
    {
        const FileListNodePtr found = tree.node(url(relative, true));
        return found ? found : tree.node(url(relative));
    }
    // The top level as a navigation lists it, then the rebuild every listing is followed by.
    void rebuild()
    {
        std::vector<FileItem> items;
        for (const char* name : {"Alpha", "Gamma"})
            items.emplace_back(url(name, true));
        items.emplace_back(url("zeta.txt"));
        std::vector<FileItem> matches;
        for (const FileItem& item : items)
            if (item.name.contains(tree.settings().filterText, Qt::CaseInsensitive))
                matches.push_back(item);
        tree.rebuild(items, matches);
    }
    // Reads the branch in the background and applies it when it arrives.
    void read(const std::string& relative)
    {
        const FileListNodePtr folder = node(relative);
        ASSERT_TRUE(folder) << relative;
        tree.readBranch(&context, folder, [this](const FileListNodePtr& arrived, const ListTree::Listings& listings) {
            tree.applyBranch(arrived, listings);
            ++arrivals;
        });
    }
    static void drain()
    {
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
    }
    // Opens the folder as the pane does: the read first, then the open mark.
    void open(const std::string& relative)
    {
        read(relative);
        drain();
        tree.open(node(relative));
    }
    void filter(const QString& text, bool live)
    {
        ListTree::Settings settings = tree.settings();
        settings.filterText = text;
        settings.filterIsLive = live;
        tree.setSettings(settings);
        rebuild();
    }

    // The nodes as paths below the folder, one level of indent per depth, as a view shows them.
    std::vector<std::string> shown()
    {
        std::vector<std::string> lines;
        std::vector<std::pair<FileListNodePtr, int>> pending;
        for (auto root = tree.roots().rbegin(); root != tree.roots().rend(); ++root)
            pending.emplace_back(*root, 0);
        while (!pending.empty()) {
            const auto [shownNode, depth] = pending.back();
            pending.pop_back();
            lines.push_back(std::string(size_t(2 * depth), ' ') + fs::path(shownNode->item.url.path()).lexically_relative(temp.path()).string());
            if (!shownNode->isOpen)
                continue;
            const auto children = tree.children(shownNode);
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.emplace_back(*child, depth + 1);
        }
        return lines;
    }

    test::TempDir temp;
    QObject context;
    ListTree tree;
    int arrivals = 0;
};

TEST_F(ListTreeModelTest, FoldersOpenFromBackgroundReadsAndCloseAtTheNextRebuild)
{
    EXPECT_TRUE(tree.isConsistent());
    EXPECT_EQ(tree.children(node("Alpha")).size(), 0u) << "nothing is read before the read arrives";

    open("Alpha");
    open("Alpha/Beta");
    EXPECT_EQ(arrivals, 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-one.txt",
                           "    Alpha/Beta/b-two.txt", "  Alpha/a-notes.txt", "Gamma", "zeta.txt"}));
    EXPECT_TRUE(tree.isConsistent());

    // A rebuild in the other order re-sorts the open branches with the same nodes.
    const FileListNode* beta = node("Alpha/Beta").get();
    ListTree::Settings descending = tree.settings();
    descending.ascending = false;
    tree.setSettings(descending);
    rebuild();
    EXPECT_EQ(node("Alpha/Beta").get(), beta);
    EXPECT_EQ(tree.children(node("Alpha/Beta")).front()->item.name, QStringLiteral("b-two.txt"));
    EXPECT_TRUE(tree.isConsistent());

    // Closing Alpha forgets its branch at the next rebuild; Beta is gone with it.
    tree.close(node("Alpha"));
    rebuild();
    EXPECT_FALSE(node("Alpha/Beta"));
    EXPECT_FALSE(node("Alpha")->children);
    EXPECT_TRUE(tree.isConsistent());
}

TEST_F(ListTreeModelTest, ALiveFilterKeepsOpenFoldersWithMatchesAndACommittedOneIsFlat)
{
    open("Alpha");
    open("Alpha/Beta");
    struct Case {
        QString text;
        bool live;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // Gamma is closed: what it holds is not loaded, so it does not count.
        {QStringLiteral("B-ONE"), true, {"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-one.txt"}},
        {QStringLiteral("a"), false, {"Alpha", "Gamma", "zeta.txt"}},
        {QStringLiteral("zeta"), false, {"zeta.txt"}},
        {QString(), false, {"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-one.txt", "    Alpha/Beta/b-two.txt",
                               "  Alpha/a-notes.txt", "Gamma", "zeta.txt"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text.toStdString() + (each.live ? " (live)" : " (committed)"));
        filter(each.text, each.live);
        EXPECT_EQ(tree.canOpenFolders(), each.text.isEmpty() || each.live);
        EXPECT_EQ(shown(), each.shown);
        EXPECT_TRUE(tree.isConsistent());
    }
}

TEST_F(ListTreeModelTest, ARereadReplacesOneBranchAndForgetsWhatLeftIt)
{
    open("Alpha");
    open("Alpha/Beta");
    open("Gamma");
    const FileListNode* gamma = node("Gamma").get();
    const FileListNode* bOne = node("Alpha/Beta/b-one.txt").get();

    temp.write("Alpha/Beta/b-new.txt", "x");
    fs::remove(temp / "Alpha/Beta/b-two.txt");
    read("Alpha");
    drain();

    EXPECT_EQ(shown(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-new.txt",
                           "    Alpha/Beta/b-one.txt", "  Alpha/a-notes.txt", "Gamma", "  Gamma/match-in-gamma.txt",
                           "zeta.txt"}));
    EXPECT_EQ(node("Alpha/Beta/b-one.txt").get(), bOne);
    EXPECT_EQ(node("Gamma").get(), gamma);
    EXPECT_FALSE(node("Alpha/Beta/b-two.txt"));
    EXPECT_TRUE(tree.isConsistent());
}

TEST_F(ListTreeModelTest, OnlyTheNewestReadUnderTheCurrentTokenArrives)
{
    read("Alpha");
    read("Alpha"); // replaces the first
    drain();
    EXPECT_EQ(arrivals, 1);

    read("Gamma");
    tree.renewToken(); // a collapse or a new location
    drain();
    EXPECT_EQ(arrivals, 1);
    EXPECT_FALSE(node("Gamma")->children);

    read("Gamma");
    tree.reset();
    drain();
    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(tree.nodes().empty());
    EXPECT_TRUE(tree.isConsistent());
}

TEST_F(ListTreeModelTest, TheConsistencyCheckSeesANodeOutOfPlace)
{
    open("Alpha");
    ASSERT_TRUE(tree.isConsistent());
    // Gamma's node handed out as a child of Alpha: it is not named below Alpha.
    node("Alpha")->children->push_back(node("Gamma"));
    EXPECT_FALSE(tree.isConsistent());
}

} // namespace
} // namespace qs
