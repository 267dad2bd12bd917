// The selection of the pane's views, by item URL.
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"


namespace qs {

namespace {

// The rows selected in a flat view over the pane's items, ascending.
std::vector<int> selectedItemRows(const QAbstractItemView* view)
{
    std::vector<int> rows;
    if (!view || !view->selectionModel())
        return rows;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QAbstractItemView* flatViewFor(ViewMode mode, FileCollectionView* icons, FileCollectionView* filmstrip)
{
    return mode == ViewMode::icons ? icons : mode == ViewMode::gallery ? filmstrip : nullptr;
}

} // namespace

std::vector<FileURL> BrowserWindowController::selectedURLs() const
{
    std::vector<FileURL> urls;
    switch (viewMode) {
    case ViewMode::list:
        for (int row : table->selectedRows())
            if (const auto* node = static_cast<const FileListNode*>(table->itemAtRow(row)))
                urls.push_back(node->item.url);
        break;
    case ViewMode::icons:
    case ViewMode::gallery:
        for (int row : selectedItemRows(flatViewFor(viewMode, iconCollectionView, galleryFilmstrip)))
            if (row < int(items.size()))
                urls.push_back(items[size_t(row)].url);
        break;
    case ViewMode::columns:
        if (columnBrowser) {
            const int column = columnBrowser->selectedColumn();
            for (int row : columnBrowser->selectedRowIndexes(column))
                if (std::optional<FileURL> url = columnBrowser->item(row, column))
                    urls.push_back(std::move(*url));
        }
        break;
    }
    return urls;
}

std::vector<FileItem> BrowserWindowController::selectedRecords(std::vector<FileURL>& unrecorded) const
{
    std::vector<FileItem> records;
    switch (viewMode) {
    case ViewMode::list: {
        const std::vector<int> rows = table->selectedRows();
        records.reserve(rows.size());
        for (int row : rows)
            if (const auto* node = static_cast<const FileListNode*>(table->itemAtRow(row)))
                records.push_back(node->item);
        break;
    }
    case ViewMode::icons:
    case ViewMode::gallery:
        for (int row : selectedItemRows(flatViewFor(viewMode, iconCollectionView, galleryFilmstrip)))
            if (row < int(items.size()))
                records.push_back(items[size_t(row)]);
        break;
    case ViewMode::columns:
        unrecorded = selectedURLs();
        break;
    }
    return records;
}

void BrowserWindowController::selectAndReveal(const FileURL& url)
{
    restoreSelection({url});
    if (viewMode == ViewMode::list) {
        if (const int row = listRow(url); row >= 0)
            table->scrollRowToVisible(row);
    } else if (QAbstractItemView* view = flatViewFor(viewMode, iconCollectionView, galleryFilmstrip)) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].url == url) {
                view->scrollTo(view->model()->index(int(i), 0));
                break;
            }
    }
}

void BrowserWindowController::restoreSelection(const std::set<FileURL>& urls)
{
    if (viewMode == ViewMode::list) {
        std::vector<int> rows;
        for (const FileURL& url : urls)
            if (const int row = listRow(url); row >= 0)
                rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        table->selectRows(rows, false);
        return;
    }
    QAbstractItemView* view = flatViewFor(viewMode, iconCollectionView, galleryFilmstrip);
    if (!view || !view->selectionModel())
        return;
    QItemSelection selection;
    for (size_t i = 0; i < items.size(); ++i)
        if (urls.count(items[i].url)) {
            const QModelIndex index = view->model()->index(int(i), 0);
            selection.select(index, index);
        }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void BrowserWindowController::deselectAllViews()
{
    table->deselectAll();
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(iconCollectionView), static_cast<QAbstractItemView*>(galleryFilmstrip)})
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
}

} // namespace qs
