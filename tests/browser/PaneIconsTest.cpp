/*
 * Checks that a list icon follows an item's type when a file and a folder swap places under
 * unchanged names, in two windows on the same folder. Icons are compared by cache key, first as
 * launched and again after the panes have picked up the change from disk.
 */
#include "platform/files/FileIcons.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileListCell.h"
#include "views/FileListCellDelegate.h"
#include "views/FileTableView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The list row of an item.
std::optional<int> rowOf(BrowserWindowController& pane, const std::string& name)
{
    // Stops at the first row without an item, so an absent name gives no row instead of an error.
    for (int row = 0; const std::optional<FileItem> item = pane.listItem(row); ++row) {
        if (item->url.lastPathComponent() == name)
            return row;
    }
    return std::nullopt;
}

// The icon the list draws in the item's name cell.
qint64 shownIcon(BrowserWindowController& pane, int row)
{
    // Searches for the name column by its URL data instead of assuming a position. It asks the
    // delegate for the icon, so the result is what gets drawn; 0 means no column carried a URL.
    QAbstractItemModel* model = pane.table->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        if (!index.data(FileListCell::URLRole).toString().isEmpty())
            return pane.table->cellDelegate()->cellIcon(index, pane.table).cacheKey();
    }
    return 0;
}

TEST(PaneIcons, AnItemReplacedByOneOfTheOtherTypeShowsItsIconInEveryWindow)
{
    test::TempDir temp;
    // The folder carries a .txt ending on purpose, so an icon chosen by name alone would be wrong.
    temp.mkdir("Docs/was-folder.txt");
    temp.write("Docs/was-file.txt", "plain text");
    const std::string docs = temp / "Docs";
    test::LaunchedPane launched(docs);
    BrowserWindowController& first = launched.pane();
    BrowserWindowController& second = launched.delegate->openBrowser(FileURL::fromPath(docs, true), AppDelegate::Placement::window);
    launched.settle();

    const qint64 folderIcon = FileIcons::icon(FileIcons::ItemType::folder).cacheKey();
    const qint64 documentIcon = FileIcons::icon(FileIcons::ItemType::document, QStringLiteral("text/plain")).cacheKey();
    // With equal keys the comparisons below would pass whatever was drawn.
    ASSERT_NE(folderIcon, documentIcon);
    struct Case {
        std::string name;
        qint64 before;
        qint64 after;
    };
    const Case cases[] = {{"was-folder.txt", folderIcon, documentIcon}, {"was-file.txt", documentIcon, folderIcon}};
    for (BrowserWindowController* pane : {&first, &second}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<int> row = rowOf(*pane, c.name);
            ASSERT_TRUE(row);
            EXPECT_EQ(shownIcon(*pane, *row), c.before);
        }
    }

    // The old entry must go first, because the new one takes the same name. The folder is empty,
    // so a plain remove is enough.
    fs::remove(docs + "/was-folder.txt");
    temp.write("Docs/was-folder.txt", "plain text");
    fs::remove(docs + "/was-file.txt");
    temp.mkdir("Docs/was-file.txt");
    // The folder watchers notice the change and the panes read the folder again.
    auto refreshed = [&](BrowserWindowController& pane) {
        // was-file.txt is the last entry to be changed, so the panes are polled for it to appear
        // as a directory.
        const std::optional<int> row = rowOf(pane, "was-file.txt");
        return row && pane.listItem(*row)->isDirectory;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed(first) && refreshed(second); }, 20000));
    launched.settle();
    for (BrowserWindowController* pane : {&first, &second}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<int> row = rowOf(*pane, c.name);
            ASSERT_TRUE(row);
            EXPECT_EQ(shownIcon(*pane, *row), c.after);
        }
    }
}

} // namespace
} // namespace qs
