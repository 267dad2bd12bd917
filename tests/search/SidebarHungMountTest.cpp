#include "platform/foundation/MainQueue.h"
#include "search/SidebarCellView.h"
#include "search/SidebarPaneFixture.h"
#include "support/FaultyFileSystem.h"

#include <QLabel>

#include <chrono>

namespace qs {
namespace {

// The sidebar with its listing patience measured on a clock the test moves.
class SidebarHungMount : public test::SidebarPane {
protected:
    SidebarHungMount() { SidebarNode::setPatienceQueue(&patience); }
    ~SidebarHungMount() override { SidebarNode::setPatienceQueue(nullptr); }

    // Waits, moving the patience clock on at every look, until the condition holds.
    bool eventuallyPastPatience(const std::function<bool()>& condition)
    {
        return eventually([&] {
            patience.advance(SidebarNode::listingPatience);
            return condition();
        });
    }
    static SidebarNode* favoriteIn(BrowserWindowController& pane, const QString& name)
    {
        for (const auto& node : pane.sidebarNodeSections.front().nodes)
            if (node->name == name)
                return node.get();
        return nullptr;
    }
    // Expands the row as its triangle does and waits for its subfolders to show below it.
    bool expandsWithChildren(BrowserWindowController& pane, SidebarNode* node)
    {
        pane.sidebarOutline->expandItem(node);
        return eventuallyPastPatience([&] {
            return node->cachedChildren && !node->cachedChildren->empty()
                && pane.sidebarOutline->rowForItem(node->cachedChildren->front().get()) >= 0;
        });
    }
    QString shownSymbol(BrowserWindowController& pane, SidebarNode* node)
    {
        auto* cell = qobject_cast<SidebarCellView*>(pane.sidebarSource->viewFor(node));
        return cell ? cell->symbol->accessibleName() : QString();
    }

    FakeMainQueue patience;
};

TEST_F(SidebarHungMount, AFolderThatNeverAnswersHoldsUpNoOtherRowInThisWindowOrAnother)
{
    BrowserWindowController& other = launched.delegate->openBrowser(
        FileURL::fromPath(temp / "Home", true), AppDelegate::Placement::window);
    settle();
    SidebarNode* desktop = favorite(QStringLiteral("Desktop"));
    SidebarNode* otherDesktop = favoriteIn(other, QStringLiteral("Desktop"));
    ASSERT_TRUE(desktop && otherDesktop);

    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    // Longer than the rest of the test: the folder of the Desktop row is on a dead mount.
    slow.holdPath(temp / "Home/Desktop", std::chrono::seconds(120));
    // Refreshes and coming to the front list every shown folder row again, in both windows.
    for (int round = 0; round < 3; ++round) {
        pane().rescanSidebar(FileURL());
        other.rescanSidebar(FileURL());
    }
    EXPECT_TRUE(desktop->isListing());

    // Other rows still expand, and their subfolders are probed for triangles, in both windows.
    for (BrowserWindowController* window : {&pane(), &other}) {
        SidebarNode* documents = favoriteIn(*window, QStringLiteral("Documents"));
        ASSERT_TRUE(expandsWithChildren(*window, documents));
        SidebarNode* projects = documents->cachedChildren->back().get();
        ASSERT_EQ(projects->name, QStringLiteral("Projects"));
        EXPECT_TRUE(eventuallyPastPatience([&] { return projects->cachedIsExpandable == true; }));
    }

    // The rows that wait say so; one listing of each waits, however often it was asked for:
    // the Desktop row, and the Home row that reads what Desktop is, in each window.
    EXPECT_TRUE(eventuallyPastPatience([&] { return desktop->isWaitingOnDisk() && otherDesktop->isWaitingOnDisk(); }));
    EXPECT_EQ(shownSymbol(pane(), desktop), QStringLiteral("hourglass"));
    EXPECT_EQ(shownSymbol(other, otherDesktop), QStringLiteral("hourglass"));
    EXPECT_NE(shownSymbol(pane(), favorite(QStringLiteral("Documents"))), QStringLiteral("hourglass"));
    EXPECT_LE(slow.heldCalls(), 4);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    // The mount answers at last: the row lists once more for the requests made meanwhile and
    // stops waiting.
    slow.release();
    EXPECT_TRUE(eventuallyPastPatience([&] { return !desktop->isListing() && !desktop->isWaitingOnDisk(); }));
    EXPECT_TRUE(desktop->cachedIsExpandable == true);
    EXPECT_EQ(shownSymbol(pane(), desktop), desktop->symbol);
}

TEST_F(SidebarHungMount, ExpandingAFolderWithASubfolderThatNeverAnswersListsEverySubfolder)
{
    SidebarNode* documents = favorite(QStringLiteral("Documents"));
    ASSERT_TRUE(documents);
    ASSERT_FALSE(outline().isItemExpanded(documents));
    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    // Longer than the test: Letters is the mount point of a share that does not answer.
    slow.holdPath(temp / "Home/Documents/Letters", std::chrono::seconds(120));

    ASSERT_TRUE(expandsWithChildren(pane(), documents));
    std::vector<QString> shown;
    for (const auto& child : *documents->cachedChildren) {
        EXPECT_GE(outline().rowForItem(child.get()), 0);
        shown.push_back(child->name);
    }
    EXPECT_EQ(shown, (std::vector<QString> {QStringLiteral("Letters"), QStringLiteral("Projects")}));
    // The hung subfolder's own row says it waits; its sibling's does not.
    SidebarNode* letters = documents->cachedChildren->front().get();
    EXPECT_TRUE(eventuallyPastPatience([&] { return letters->isWaitingOnDisk(); }));
    EXPECT_EQ(shownSymbol(pane(), letters), QStringLiteral("hourglass"));
    // The patience clock ran on while the test waited, however briefly the sibling's own
    // listing took on a busy machine: it ends on its own all the same.
    SidebarNode* projects = documents->cachedChildren->back().get();
    EXPECT_TRUE(eventually([&] { return !projects->isListing() && !projects->isWaitingOnDisk(); }));
    EXPECT_NE(shownSymbol(pane(), projects), QStringLiteral("hourglass"));
    EXPECT_TRUE(letters->isWaitingOnDisk());
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
    slow.release();
}

} // namespace
} // namespace qs
