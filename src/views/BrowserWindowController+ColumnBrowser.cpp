// The column browser: building it, the pane's answers as its delegate, and the contents of
// its folders, read in the background into the pane's small cache.
//
// A column's folder is never read on the main thread: a large folder or a hung network mount
// would hold the window. The column shows a busy mark until its folder's contents arrive; a
// newer folder opened in the same column supersedes the read.
#include "app/BrowserWindowController.h"
#include "platform/appkit/Pasteboard.h"
#include "views/ColumnChildren.h"
#include "views/FileBrowserCell.h"

#include <QListView>
#include <QMimeData>

namespace qs {

namespace {

// The pane as the browser's delegate; it only passes the questions on.
class PaneColumnDelegate : public ColumnBrowserDelegate {
public:
    explicit PaneColumnDelegate(BrowserWindowController& pane) : m_pane(pane) { }
    std::optional<std::vector<FileURL>> childrenOfItem(ColumnBrowser&, const std::optional<FileURL>& item) override
    {
        return m_pane.children(item);
    }
    bool isLeafItem(ColumnBrowser&, const std::optional<FileURL>& item) override { return m_pane.isLeafItem(item); }

private:
    BrowserWindowController& m_pane;
};

} // namespace

ColumnBrowser* BrowserWindowController::makeColumnBrowser()
{
    auto* browser = new ColumnBrowser;
    columnDelegate = std::make_unique<PaneColumnDelegate>(*this);
    browser->setDelegate(columnDelegate.get());
    auto* cell = new FileBrowserCell(browser);
    // Rows ask whether they are cut each time they are drawn, so Cut and its cancelling only
    // draw the columns again.
    cell->isCut = [pane = QPointer<BrowserWindowController>(this)](const FileURL& url) {
        return pane && pane->cutItems.contains(url);
    };
    browser->setCellDelegate(cell);
    browser->onAction = [this] { columnBrowserSelectionChanged(); };
    browser->onDoubleAction = [this] { columnBrowserDoubleClicked(); };
    browser->onDragData = [this]() -> QMimeData* {
        const std::vector<FileURL> urls = selectedURLs();
        return urls.empty() ? nullptr : UriList::mimeData(urls).release();
    };
    columnBrowser = browser;
    return browser;
}

std::optional<std::vector<FileURL>> BrowserWindowController::children(const std::optional<FileURL>& item)
{
    if (!item) {
        std::vector<FileURL> urls;
        urls.reserve(items.size());
        // The record says what a row is, a link to a folder included, so the leaf test needs
        // no look at the disk.
        for (const FileItem& shown : items)
            urls.push_back(shown.url.hasDirectoryPath() == shown.isDirectory ? shown.url : shown.url.asDirectory(shown.isDirectory));
        return urls;
    }
    if (const auto cached = columnChildrenCache.find(*item); cached != columnChildrenCache.end())
        return cached->second;

    // The column that shows this folder (the rightmost, when the same folder shows twice).
    int column = -1;
    if (columnBrowser)
        for (int index = columnBrowser->columnCount() - 1; index >= 0 && column < 0; --index)
            if (columnBrowser->parentForItems(index) == item)
                column = index;
    readColumnFolder(column, *item);
    return std::nullopt;
}

void BrowserWindowController::readColumnFolder(int column, const FileURL& folder)
{
    std::unique_ptr<LatestTask>& read = columnReads[column];
    if (!read)
        read = std::make_unique<LatestTask>(QStringLiteral("column folder"), &viewsTrace);
    read->run(
        this,
        [folder, showHidden = showHiddenFiles](const CancellationToken& token) {
            return ColumnChildren::read(folder, showHidden, token);
        },
        [this, folder](std::vector<FileURL> contents) { columnChildrenArrived(folder, std::move(contents)); });
    updateContentWatches();
}

void BrowserWindowController::columnFolderChangedOnDisk(const FileURL& folder)
{
    columnChildrenCache.erase(folder);
    updateContentWatches();
    // The column keeps its rows until the new contents arrive, then takes them with the
    // selection of the rows still there.
    if (columnBrowser)
        for (int index = 0; index < columnBrowser->columnCount(); ++index)
            if (columnBrowser->parentForItems(index) == folder)
                readColumnFolder(index, folder);
}

void BrowserWindowController::columnChildrenArrived(const FileURL& folder, std::vector<FileURL> contents)
{
    ColumnChildren::store(columnChildrenCache, folder, std::move(contents));
    updateContentWatches();
    if (!columnBrowser)
        return;
    for (int index = 0; index < columnBrowser->columnCount(); ++index)
        if (columnBrowser->parentForItems(index) == folder)
            columnBrowser->reloadColumn(index);
}

bool BrowserWindowController::isLeafItem(const std::optional<FileURL>& item) const
{
    return !item || ColumnChildren::isLeaf(*item);
}

void BrowserWindowController::columnBrowserSelectionChanged()
{
    selectionDidChange(columnBrowser);
}

void BrowserWindowController::reloadColumnBrowser()
{
    columnChildrenCache.clear();
    for (auto& [column, read] : columnReads)
        if (read)
            read->cancel();
    if (columnBrowser)
        columnBrowser->loadColumnZero();
}

} // namespace qs
