#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "platform/foundation/Tasks.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A launched pane showing a temporary folder in the list view.
class ListTreeTest : public ::testing::Test {
protected:
    ListTreeTest() : root(temp.path() + "/Shown") { fs::create_directories(root); }

    // Launches the pane on the folder as it now stands.
    void launch()
    {
        launched = std::make_unique<test::LaunchedPane>(root);
        pane().switchViewMode(ViewMode::list, false);
    }
    BrowserWindowController& pane() { return launched->pane(); }

    void write(const std::string& relative) { temp.write("Shown/" + relative, "x"); }
    void mkdir(const std::string& relative) { fs::create_directories(root + "/" + relative); }

    // A refresh in place: the folder is listed again and every open branch re-read.
    void refresh()
    {
        pane().navigate(pane().directory, false);
        launched->settle();
    }
    void filter(const QString& text, bool live)
    {
        pane().setNameFilter(text, live);
    }

    FileListNodePtr node(const std::string& relative)
    {
        const std::string path = root + "/" + relative;
        for (const auto& [url, node] : pane().listTree.nodes()) {
            if (url.path() == path)
                return node;
        }
        return nullptr;
    }
    FileURL url(const std::string& relative)
    {
        const auto found = node(relative);
        return found ? found->item.url : FileURL::fromPath(root + "/" + relative);
    }
    // Opens the folder as a click does and waits for its entries to be read.
    void expand(const std::string& relative)
    {
        const auto found = node(relative);
        ASSERT_TRUE(found) << relative;
        pane().table->expandItem(found.get());
        launched->settle();
    }
    // A watcher reports the folder changed; its reread is waited for.
    void changedOnDisk(const std::string& relative)
    {
        pane().contentFolderChangedOnDisk(url(relative));
        launched->settle();
    }
    bool expanded(const std::string& relative)
    {
        const auto found = node(relative);
        return found && pane().table->isItemExpanded(found.get());
    }
    // The open folders the pane watches, as paths below the shown folder.
    std::set<std::string> watchedFolders()
    {
        std::set<std::string> watched;
        for (const auto& [url, watcher] : pane().contentWatches.watchers())
            watched.insert(fs::path(url.path()).lexically_relative(root).string());
        return watched;
    }
    // The outline's rows as paths below the shown folder, one level of indent per depth.
    std::vector<std::string> rows()
    {
        std::unordered_map<const FileListNode*, FileListNodePtr> byAddress;
        for (const auto& entry : pane().listTree.nodes())
            byAddress.emplace(entry.second.get(), entry.second);
        for (const auto& rootNode : pane().listTree.roots())
            byAddress.emplace(rootNode.get(), rootNode);
        std::vector<std::string> result;
        const FileTableView& table = *pane().table;
        for (int row = 0; row < table.numberOfRows(); ++row) {
            const auto found = byAddress.find(static_cast<const FileListNode*>(table.itemAtRow(row)));
            const std::string name = found == byAddress.end() ? "?" : found->second->item.url.path().substr(root.size() + 1);
            result.push_back(std::string(size_t(2 * table.levelForRow(row)), ' ') + name);
        }
        return result;
    }
    std::vector<std::string> selectedPaths()
    {
        std::vector<std::string> paths;
        const auto shown = rows();
        for (const int row : pane().table->selectedRows()) {
            std::string path = shown.at(size_t(row));
            paths.push_back(path.substr(path.find_first_not_of(' ')));
        }
        return paths;
    }
    // Waits for the background expansion to be handed back and applied.
    void finishExpansion() { launched->settle(); }

    test::TempDir temp;
    std::string root;
    std::unique_ptr<test::LaunchedPane> launched;
};

// Shown/
//   Alpha/ Beta/ (b-one.txt, b-two.txt)  a-notes.txt
//   Gamma/ (match-in-gamma.txt)
//   zeta.txt
class ListTreeSampleTest : public ListTreeTest {
protected:
    ListTreeSampleTest()
    {
        write("Alpha/Beta/b-one.txt");
        write("Alpha/Beta/b-two.txt");
        write("Alpha/a-notes.txt");
        write("Gamma/match-in-gamma.txt");
        write("zeta.txt");
        launch();
    }
};

TEST_F(ListTreeSampleTest, OpenFoldersSurviveAResortThatReadsNothing)
{
    expand("Alpha");
    expand("Alpha/Beta");
    ASSERT_EQ(rows(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-one.txt",
                          "    Alpha/Beta/b-two.txt", "  Alpha/a-notes.txt", "Gamma", "zeta.txt"}));
    const FileListNode* beta = node("Alpha/Beta").get();
    write("Alpha/Beta/b-three.txt"); // not read by a re-sort

    pane().table->setSortDescriptors({SortDescriptor{QStringLiteral("name"), false}});

    EXPECT_EQ(rows(), (std::vector<std::string>{"Gamma", "Alpha", "  Alpha/Beta", "    Alpha/Beta/b-two.txt",
                          "    Alpha/Beta/b-one.txt", "  Alpha/a-notes.txt", "zeta.txt"}));
    EXPECT_EQ(node("Alpha/Beta").get(), beta);

    // A refresh in place reads the open branches again.
    refresh();
    EXPECT_NE(std::find(rows().begin(), rows().end(), "    Alpha/Beta/b-three.txt"), rows().end());
}

TEST_F(ListTreeSampleTest, ClosingAFolderForgetsItsBranchAtTheNextRebuild)
{
    expand("Alpha");
    expand("Alpha/Beta");
    const FileListNode* oldBeta = node("Alpha/Beta").get();
    pane().table->collapseItem(node("Alpha").get());
    EXPECT_FALSE(node("Alpha")->isOpen);
    EXPECT_TRUE(node("Alpha/Beta")->isOpen); // kept until the rebuild

    pane().applyFilter(false);
    EXPECT_FALSE(node("Alpha/Beta"));
    EXPECT_FALSE(node("Alpha/Beta/b-one.txt"));
    EXPECT_FALSE(node("Alpha")->children);

    expand("Alpha");
    ASSERT_TRUE(node("Alpha/Beta"));
    EXPECT_NE(node("Alpha/Beta").get(), oldBeta);
    EXPECT_FALSE(expanded("Alpha/Beta"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "  Alpha/a-notes.txt", "Gamma", "zeta.txt"}));
}

TEST_F(ListTreeSampleTest, LiveFilterKeepsOpenFoldersWithMatchesAndCommittedFilterIsFlat)
{
    expand("Alpha");
    expand("Alpha/Beta");
    BrowserWindowController& p = pane();
    filter(QStringLiteral("B-ONE"), true);
    // Gamma is closed: what it holds is not loaded, so it does not count.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-one.txt"}));

    filter(QStringLiteral("a"), false);
    EXPECT_FALSE(p.listCanOpenFolders());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Gamma", "zeta.txt"}));
    p.expandShownFolders(1);
    EXPECT_EQ(launched->beeps.count, 1);

    filter(QString(), false);
    EXPECT_EQ(rows().size(), 7u); // Alpha and Beta open again
}

TEST_F(ListTreeSampleTest, DiskChangeInAnOpenFolderRereadsThatBranchOnly)
{
    expand("Alpha");
    expand("Alpha/Beta");
    expand("Gamma");
    BrowserWindowController& p = pane();
    p.table->selectRows({p.listRow(url("Alpha/Beta/b-one.txt")), p.listRow(url("Alpha/a-notes.txt"))}, false);
    const FileListNode* gamma = node("Gamma").get();

    write("Alpha/Beta/b-new.txt");
    changedOnDisk("Alpha/Beta");

    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "    Alpha/Beta/b-new.txt",
                          "    Alpha/Beta/b-one.txt", "    Alpha/Beta/b-two.txt", "  Alpha/a-notes.txt", "Gamma",
                          "  Gamma/match-in-gamma.txt", "zeta.txt"}));
    EXPECT_EQ(node("Gamma").get(), gamma);
    EXPECT_TRUE(expanded("Gamma"));
    EXPECT_EQ(selectedPaths(), (std::vector<std::string>{"Alpha/Beta/b-one.txt", "Alpha/a-notes.txt"}));
    EXPECT_TRUE(p.listTree.isConsistent());
}

// The main thread only asks: a folder opened by a click and a folder changed on disk are read
// in the background, and the rows follow when the entries arrive.
TEST_F(ListTreeSampleTest, OpeningAFolderAndADiskChangeAreReadInTheBackground)
{
    BrowserWindowController& p = pane();
    p.table->expandItem(node("Alpha").get());
    EXPECT_TRUE(expanded("Alpha"));
    EXPECT_FALSE(node("Alpha")->children);
    // Until the read arrives the folder shows one row that is no file of it.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "  ?", "Gamma", "zeta.txt"}));
    launched->settle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "  Alpha/Beta", "  Alpha/a-notes.txt", "Gamma", "zeta.txt"}));

    write("Alpha/a-new.txt");
    p.contentFolderChangedOnDisk(url("Alpha"));
    EXPECT_FALSE(node("Alpha/a-new.txt"));
    launched->settle();
    EXPECT_TRUE(node("Alpha/a-new.txt"));
    EXPECT_EQ(rows().size(), 6u);
    EXPECT_TRUE(p.listTree.isConsistent());
}

TEST_F(ListTreeSampleTest, DiskChangeBelowACollapsedFolderReloadsNoRows)
{
    expand("Alpha");
    expand("Alpha/Beta");
    pane().table->collapseItem(node("Alpha").get());
    const auto before = rows();

    write("Alpha/Beta/b-new.txt");
    changedOnDisk("Alpha/Beta");

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(node("Alpha/Beta/b-new.txt"));
    EXPECT_EQ(node("Alpha/Beta")->children->size(), 3u);
}

TEST_F(ListTreeTest, DeletedSubfolderIsForgottenButAPrefixSiblingIsNot)
{
    write("sub/gone/deep/x.txt");
    write("sub/kept.txt");
    write("subxx/y.txt");
    launch();
    expand("sub");
    expand("sub/gone");
    expand("sub/gone/deep");
    expand("subxx");
    const FileListNode* y = node("subxx/y.txt").get();
    ASSERT_TRUE(node("sub/gone/deep/x.txt"));

    fs::remove_all(root + "/sub/gone");
    changedOnDisk("sub");

    for (const char* gone : {"sub/gone", "sub/gone/deep", "sub/gone/deep/x.txt"})
        EXPECT_FALSE(node(gone)) << gone;
    EXPECT_EQ(node("subxx/y.txt").get(), y);
    EXPECT_TRUE(node("sub/kept.txt"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"sub", "  sub/kept.txt", "subxx", "  subxx/y.txt"}));
    EXPECT_TRUE(pane().listTree.isConsistent());
}

TEST_F(ListTreeTest, DiskChangesAreIgnoredWhileBusyOrOutsideTheList)
{
    write("sub/a.txt");
    launch();
    expand("sub");
    write("sub/b.txt");
    BrowserWindowController& p = pane();
    p.setBusy(true);
    changedOnDisk("sub");
    p.setBusy(false);
    p.switchViewMode(ViewMode::icons, false);
    changedOnDisk("sub");
    EXPECT_FALSE(node("sub/b.txt"));

    p.switchViewMode(ViewMode::list, false);
    changedOnDisk("sub");
    EXPECT_TRUE(node("sub/b.txt"));
}

TEST_F(ListTreeSampleTest, CollapseOneLevelClosesTheDeepestOpenFoldersPerClick)
{
    expand("Alpha");
    expand("Alpha/Beta");
    expand("Gamma");
    BrowserWindowController& p = pane();
    p.treeSegmentClicked(1);
    EXPECT_FALSE(expanded("Alpha/Beta"));
    EXPECT_TRUE(expanded("Alpha"));
    EXPECT_FALSE(expanded("Gamma"));
    p.treeSegmentClicked(1);
    EXPECT_FALSE(expanded("Alpha"));
    p.treeSegmentClicked(1);
    EXPECT_EQ(p.listTree.notice(), QStringLiteral("No open folders"));

    expand("Alpha");
    expand("Alpha/Beta");
    p.treeSegmentClicked(0);
    EXPECT_EQ(rows().size(), 3u);
    for (const auto& entry : p.listTree.nodes())
        EXPECT_FALSE(entry.second->isOpen) << entry.first.path();
    EXPECT_TRUE(p.listTree.notice().isEmpty());
}

TEST_F(ListTreeSampleTest, ExpansionOpensLevelsAndTheLatestOneWins)
{
    BrowserWindowController& p = pane();
    p.expandShownFolders(std::nullopt);
    EXPECT_EQ(p.listTree.notice(), QStringLiteral("Reading folders…"));
    p.treeSegmentClicked(2); // one level: supersedes the deep one
    finishExpansion();
    EXPECT_TRUE(expanded("Alpha"));
    EXPECT_TRUE(expanded("Gamma"));
    EXPECT_FALSE(expanded("Alpha/Beta"));
    EXPECT_TRUE(p.listTree.notice().isEmpty());

    p.treeSegmentClicked(3);
    finishExpansion();
    EXPECT_TRUE(expanded("Alpha/Beta"));
    EXPECT_EQ(rows().size(), 8u);
    for (const char* folder : {"Alpha", "Alpha/Beta", "Gamma"}) {
        EXPECT_TRUE(node(folder)->isOpen) << folder;
        EXPECT_FALSE(node(folder)->childrenAreFresh) << folder;
    }

    p.treeSegmentClicked(3);
    EXPECT_EQ(p.listTree.notice(), QStringLiteral("No closed folders"));

    // The opened folders are watched; a folder inside a closed one is no longer shown.
    EXPECT_EQ(watchedFolders(), (std::set<std::string>{"Alpha", "Alpha/Beta", "Gamma"}));
    p.table->collapseItem(node("Alpha").get());
    EXPECT_EQ(watchedFolders(), (std::set<std::string>{"Gamma"}));
}

TEST_F(ListTreeTest, CancelledExpansionIsNeverApplied)
{
    write("only/inner/deep.txt");
    write("other/b.txt");
    launch();
    BrowserWindowController& p = pane();
    p.expandShownFolders(std::nullopt);
    p.collapseAllFolders(); // a new token
    finishExpansion();
    EXPECT_FALSE(expanded("only"));
    EXPECT_TRUE(p.listTree.notice().isEmpty());

    // A navigation starts a new tree; the expansion's listing of "inner" never reaches it.
    p.expandShownFolders(std::nullopt);
    launched->show(root + "/only");
    ASSERT_TRUE(node("only/inner"));
    EXPECT_FALSE(expanded("only/inner"));
    EXPECT_TRUE(p.listTree.notice().isEmpty());

    // With nothing left closed the running expansion is cancelled while the token stays.
    launched->show(root);
    expand("only");
    expand("only/inner");
    p.expandShownFolders(std::nullopt);
    p.table->expandItem(node("other").get()); // its entries are still on their way
    p.expandShownFolders(std::nullopt);
    EXPECT_EQ(p.listTree.notice(), QStringLiteral("No closed folders"));
    finishExpansion();
    EXPECT_EQ(p.listTree.notice(), QStringLiteral("No closed folders"));
}

TEST_F(ListTreeTest, ExpansionStopsAtTheEntryLimitWithANotice)
{
    // 101 folders of 100 files: the limit is reached before the last folders are listed.
    for (int folder = 0; folder <= 100; ++folder) {
        const std::string name = "big/d" + std::to_string(1000 + folder);
        mkdir(name);
        for (int file = 0; file < 100; ++file)
            std::ofstream(root + "/" + name + "/f" + std::to_string(file));
    }
    launch();
    BrowserWindowController& p = pane();
    p.expandShownFolders(std::nullopt);
    finishExpansion();
    EXPECT_EQ(p.listTree.notice(), QStringLiteral("Opened the first 10,000 items; folders further down are left closed."));
    EXPECT_TRUE(p.statusLabel->text().endsWith(QStringLiteral(" — ") + p.listTree.notice())) << p.statusLabel->text().toStdString();
    EXPECT_TRUE(expanded("big"));
    EXPECT_TRUE(expanded("big/d1000"));
    EXPECT_FALSE(expanded("big/d1100"));
}

// A folder link to its own folder and one to its parent: entries of a link are named below
// the link, so every node has a URL of its own and none lies below itself.
TEST_F(ListTreeTest, FolderLinksToThemselvesOrAnAncestorOpenWithoutCycles)
{
    write("real/file.txt");
    write("real/inner/deep.txt");
    fs::create_directory_symlink(".", root + "/real/here");
    fs::create_directory_symlink("..", root + "/real/up");
    launch();
    BrowserWindowController& p = pane();
    expand("real");
    expand("real/here");
    expand("real/up");
    ASSERT_TRUE(node("real/here/inner"));
    ASSERT_TRUE(node("real/up/real"));
    EXPECT_NE(node("real/here/inner").get(), node("real/inner").get());

    p.treeSegmentClicked(2);
    finishExpansion();
    p.treeSegmentClicked(3);
    finishExpansion();
    write("real/new.txt");
    changedOnDisk("real/here");
    refresh();

    // The expansion never enters links: what lies below a link stays as the user opened it.
    EXPECT_FALSE(expanded("real/here/here"));
    const auto shown = rows();
    EXPECT_LT(shown.size(), 100u);
    std::unordered_set<const void*> seenRows;
    for (int row = 0; row < p.table->numberOfRows(); ++row)
        EXPECT_TRUE(seenRows.insert(p.table->itemAtRow(row)).second) << shown[size_t(row)];
    EXPECT_NE(std::find(shown.begin(), shown.end(), "    real/here/new.txt"), shown.end());
    for (const auto& [nodeURL, each] : p.listTree.nodes()) {
        EXPECT_EQ(each->item.url, nodeURL);
        bool ownDescendant = false;
        forEachReachableNode(each->children.value_or(std::vector<FileListNodePtr>{}),
            [&](const FileListNodePtr& below) { ownDescendant |= below == each; });
        EXPECT_FALSE(ownDescendant) << nodeURL.path();
    }
    EXPECT_TRUE(p.listTree.isConsistent());
}

} // namespace
} // namespace qs
