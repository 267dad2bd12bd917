/*
 * Checks how many items a pane reports as selected when a folder and things inside it are selected
 * together. The fixture opens a folder in the list view so that both have rows; the tests select
 * rows and compare the capped count with the selected URLs and with whether batch rename is
 * enabled. A second test asks the same of the icon view, which has a selection of its own.
 */
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A list with the folder "Box" open, so that an item and the folder holding it can both be
// selected: the menus count such a pair as one item, as the commands act on it.
class PaneSelectionCountTest : public ::testing::Test {
protected:
    // The files must exist before the pane lists the folder, so the pane is made in the body,
    // through a pointer, and not in the initializer list. Settling after the switch gives "Box"
    // its row; settling after expanding gives its contents theirs.
    PaneSelectionCountTest() : root(temp.mkdir("Shown"))
    {
        temp.write("Shown/Box/inner.txt", "x");
        temp.write("Shown/Box/other.txt", "x");
        temp.write("Shown/solo.txt", "x");
        launched = std::make_unique<test::LaunchedPane>(root);
        pane().switchViewMode(ViewMode::list, false);
        launched->settle();
        // A missing row is passed over here; the first test then reports it with its own message.
        const int box = rowOf("Box");
        if (box >= 0)
            pane().table->expandItem(pane().table->itemAtRow(box));
        launched->settle();
    }

    BrowserWindowController& pane() { return launched->pane(); }
    // Finds a row by its path below root, or gives -1. Items in a folder that isn't open have no
    // row, so they give -1 too.
    int rowOf(const std::string& relative)
    {
        const FileTableView& table = *pane().table;
        for (int row = 0; row < table.numberOfRows(); ++row) {
            const auto* node = static_cast<const FileListNode*>(table.itemAtRow(row));
            if (node && node->item.url.path() == root + "/" + relative)
                return row;
        }
        return -1;
    }

    test::TempDir temp;
    std::string root;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PaneSelectionCountTest, CountsTheItemsTheCommandsActOnUpToWhatTheMenusAsk)
{
    ASSERT_GE(rowOf("Box/inner.txt"), 0) << "the folder did not open";
    // Batch rename needs two items left after nested ones are dropped: "Box" with both its files
    // is three rows but counts as 1, and adding "solo.txt" instead of a second inner file gives 2.
    const struct {
        std::vector<std::string> selected;
        int expected; // counted up to 2
        bool batchRename;
    } cases[] = {
        {{}, 0, false},
        {{"solo.txt"}, 1, false},
        {{"Box/inner.txt"}, 1, false},
        {{"Box", "Box/inner.txt"}, 1, false}, // the item goes with its folder
        {{"Box", "Box/inner.txt", "Box/other.txt"}, 1, false},
        {{"Box/inner.txt", "Box/other.txt"}, 2, true},
        {{"Box/inner.txt", "solo.txt"}, 2, true},
        {{"Box", "solo.txt"}, 2, true},
        {{"Box", "Box/inner.txt", "solo.txt"}, 2, true},
    };
    for (const auto& c : cases) {
        std::vector<int> rows;
        for (const std::string& name : c.selected)
            rows.push_back(rowOf(name));
        // The cases name items in reading order, which need not be row order.
        std::sort(rows.begin(), rows.end());
        pane().table->selectRows(rows, false);
        const std::string label = c.selected.empty() ? "nothing" : c.selected.front() + " and " + std::to_string(c.selected.size() - 1) + " more";
        EXPECT_EQ(pane().selectionCountUpTo(2), c.expected) << label;
        // The count must agree with the URLs the commands receive, capped at 2. Where 1 is
        // expected, this also proves that selectedURLs leaves out the nested items.
        EXPECT_EQ(pane().selectionCountUpTo(2), int(std::min<size_t>(pane().selectedURLs().size(), 2))) << label;
        EXPECT_EQ(pane().validate(QStringLiteral("showBatchRename"), nullptr), c.batchRename) << label;
    }
}

TEST_F(PaneSelectionCountTest, IconViewCountsItsOwnSelection)
{
    pane().switchViewMode(ViewMode::icons, false);
    launched->settle();
    // The shown folder holds "Box" and "solo.txt", so everything is two items: a limit of 2 is
    // just reached, while a limit of 5 must give the true number.
    pane().iconCollectionView->selectAll();
    EXPECT_EQ(pane().selectionCountUpTo(2), 2);
    EXPECT_EQ(pane().selectionCountUpTo(5), int(pane().selectedURLs().size()));
}

} // namespace
} // namespace qs
