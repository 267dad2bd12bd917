// The selection of the pane's views, by item URL: reading it in display order, Select All,
// moving it by a step, restoring it after a reload and revealing one item.
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/ItemViewSelection.h"
#include "terminal/ThemedTerminalView.h"
#include "platform/foundation/ParallelChunks.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QListView>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <unordered_set>

namespace qs {

namespace {

FileCollectionView* selectionFlatView(ViewMode mode, FileCollectionView* icons, FileCollectionView* filmstrip)
{
    return mode == ViewMode::icons ? icons : mode == ViewMode::gallery ? filmstrip : nullptr;
}

// Selects exactly the item numbers (ascending) as few ranges, so that a selection of 100,000
// items costs one range rather than 100,000. The keys and Shift-clicks continue from `current`
// when it is among them, else from the first.
void selectItemNumbers(QAbstractItemView& view, const std::vector<int>& ascending, std::optional<int> current = std::nullopt)
{
    QAbstractItemModel* model = view.model();
    QItemSelection selection;
    for (size_t i = 0; i < ascending.size();) {
        size_t last = i;
        while (last + 1 < ascending.size() && ascending[last + 1] == ascending[last] + 1)
            ++last;
        selection.append(QItemSelectionRange(model->index(ascending[i], 0), model->index(ascending[last], 0)));
        i = last + 1;
    }
    if (!current || !std::binary_search(ascending.begin(), ascending.end(), *current))
        current = ascending.empty() ? std::nullopt : std::optional<int>(ascending.front());
    selectWithCurrent(view, selection, current ? model->index(*current, 0) : QModelIndex());
}

// Scrolls the item to the middle of the view across its scroll direction.
void centreCollectionItem(CollectionView& view, int index)
{
    const QRect cell = view.frameForItem(index);
    const QPoint middle = view.viewport()->rect().center();
    if (view.collectionViewLayout().scrollDirection == Qt::Vertical)
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + cell.center().y() - middle.y());
    else
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + cell.center().x() - middle.x());
}

// The list's selected URLs are read in chunks of this many rows, on several threads once the
// selection has more than the threshold (below it starting the threads costs more).
constexpr size_t selectionChunkSize = 8192;
constexpr size_t parallelSelectionThreshold = 20000;

// The path of the URL's folder, as a prefix of the URL's path (the URL less its last part).
std::string_view folderPathOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string_view(path).substr(0, 1) : std::string_view(path).substr(0, slash);
}

// The URLs less every one inside another of them; the shown folder is never such a folder.
std::vector<FileURL> outermostSelectedURLs(std::vector<FileURL> urls, const FileURL& directory)
{
    if (urls.size() < 2)
        return urls;
    const std::string stop = directory.standardized().path();
    // Items directly in the shown folder, the usual case, have no selected folder above them:
    // a selection of only those is kept whole without a set of its paths.
    if (std::all_of(urls.begin(), urls.end(), [&](const FileURL& url) { return folderPathOf(url.path()) == stop; }))
        return urls;
    std::unordered_set<std::string_view> selected;
    selected.reserve(urls.size());
    for (const FileURL& url : urls)
        selected.insert(url.path());

    std::vector<FileURL> kept;
    kept.reserve(urls.size());
    for (const FileURL& url : urls) {
        // Items directly in the shown folder end the walk at once.
        const std::string_view folder = folderPathOf(url.path());
        if (folder == stop) {
            kept.push_back(url);
            continue;
        }
        std::string path(folder);
        if (path.find("/.") != std::string::npos)
            path = FileURL::fromPath(path, true).standardized().path();
        bool nested = false;
        while (path != stop && path.size() >= 2) {
            if (selected.count(path)) {
                nested = true;
                break;
            }
            path = std::string(folderPathOf(path));
        }
        if (!nested)
            kept.push_back(url);
    }
    return kept;
}

} // namespace

std::optional<std::vector<FileURL>> BrowserWindowController::selectionToActOn() const
{
    if (busy)
        return std::nullopt;
    std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return std::nullopt;
    }
    return selection;
}

std::shared_ptr<const std::vector<FileURL>> BrowserWindowController::sharedSelectedURLs() const
{
    if (selectedURLsCache)
        return selectedURLsCache;
    return std::make_shared<const std::vector<FileURL>>(selectedURLs());
}

std::vector<FileURL> BrowserWindowController::selectedURLs() const
{
    if (selectedURLsCache)
        return *selectedURLsCache;
    std::vector<FileURL> urls;
    switch (viewMode) {
    case ViewMode::list: {
        std::vector<const FileListNode*> nodes;
        for (int row : table->selectedRows())
            if (const FileListNode* node = listNode(row))
                nodes.push_back(node);
        // Rows directly in the shown folder, the usual case, need no walk for nesting; they are
        // told apart in the same pass, while each row's URL is at hand. The rows of a large
        // selection lie all over memory and each URL copy waits for its own read: the pass is
        // spread over several threads while this one waits with them (the nodes do not change
        // meanwhile).
        const std::string shownFolder = directory.standardized().path();
        urls.resize(nodes.size());
        const size_t chunks = (nodes.size() + selectionChunkSize - 1) / selectionChunkSize;
        std::vector<char> chunkDirectlyShown(chunks, 1);
        runInParallelChunks(nodes.size(), selectionChunkSize, [&](size_t chunk) {
            const size_t end = std::min(nodes.size(), (chunk + 1) * selectionChunkSize);
            // Noted once at the end: the chunks' flags share cache lines between threads.
            bool directlyShown = true;
            for (size_t index = chunk * selectionChunkSize; index < end; ++index) {
                urls[index] = nodes[index]->item.url;
                if (folderPathOf(urls[index].path()) != shownFolder)
                    directlyShown = false;
            }
            chunkDirectlyShown[chunk] = directlyShown ? 1 : 0;
        }, {}, nodes.size() < parallelSelectionThreshold ? 1 : 0);
        const bool allDirectlyShown = std::all_of(chunkDirectlyShown.begin(), chunkDirectlyShown.end(), [](char c) { return c != 0; });
        // Returned as it is, not through a conditional expression, which would copy the list.
        if (allDirectlyShown)
            return urls;
        return outermostSelectedURLs(std::move(urls), directory);
    }
    case ViewMode::icons:
    case ViewMode::gallery: {
        const std::vector<int> numbers = selectionFlatView(viewMode, iconCollectionView, galleryFilmstrip)->selectionIndexPaths();
        urls.reserve(numbers.size());
        for (int number : numbers)
            if (number >= 0 && size_t(number) < items.size())
                urls.push_back(items[size_t(number)].url);
        break;
    }
    case ViewMode::columns:
        if (columnBrowser) {
            const int column = columnBrowser->selectedColumn();
            if (column < 0)
                break;
            for (int row : columnBrowser->selectedRowIndexes(column))
                if (std::optional<FileURL> url = columnBrowser->item(row, column))
                    urls.push_back(std::move(*url));
        }
        break;
    }
    return urls;
}

void BrowserWindowController::deselectRowsInsideSelectedFolders(const std::vector<FileURL>& actedOn)
{
    // The commands act on a selected folder and leave what lies inside it: rows inside it do
    // not show as selected either, so what is highlighted is what the commands take.
    const std::vector<int> rows = table->selectedRows();
    if (rows.size() <= actedOn.size())
        return;
    std::unordered_set<std::string> kept;
    kept.reserve(actedOn.size());
    for (const FileURL& url : actedOn)
        kept.insert(url.path());
    std::vector<int> keptRows;
    keptRows.reserve(actedOn.size());
    for (int row : rows)
        if (const FileListNode* node = listNode(row); node && kept.count(node->item.url.path()))
            keptRows.push_back(row);
    QScopedValueRollback holding(holdingSelectionReactions, true);
    table->selectRows(keptRows, false);
}

std::vector<FileURL> BrowserWindowController::withoutNestedSelections(const std::vector<FileURL>& urls) const
{
    return outermostSelectedURLs(urls, directory);
}

void BrowserWindowController::selectionDidChange(QObject* sender)
{
    if (holdingSelectionReactions)
        return;
    ++selectionChanges;
    // Read once; the status line, the selection panel and Quick Look read the same list.
    selectedURLsCache = std::make_shared<const std::vector<FileURL>>(selectedURLs());
    if (sender == table && !listTree.holdsTopLevelOnly())
        deselectRowsInsideSelectedFolders(*selectedURLsCache);
    if (sender == galleryFilmstrip)
        updateGalleryPreview();
    updateStatus();
    refreshQuickLookIfVisible();
    selectedURLsCache.reset();
}

QObject* BrowserWindowController::shownSelectionView() const
{
    switch (viewMode) {
    case ViewMode::list:
        return table;
    case ViewMode::columns:
        return columnBrowser;
    case ViewMode::gallery:
        return galleryFilmstrip;
    case ViewMode::icons:
        return iconCollectionView;
    }
    return nullptr;
}

void BrowserWindowController::selectAllItems()
{
    // A focused terminal of this pane takes Select All for its own text; the files stay as
    // they are.
    if (ThemedTerminalView* terminal = focusedTerminal()) {
        terminal->selectAll();
        return;
    }
    if (items.empty() && !(viewMode == ViewMode::list && table->numberOfRows() > 0))
        return;
    // The view's own change signal would run the reactions before this function's; they run
    // once, after the change.
    {
        QScopedValueRollback holding(holdingSelectionReactions, true);
        changeToEverySelected();
    }
    selectionDidChange(shownSelectionView());
}

void BrowserWindowController::changeToEverySelected()
{
    switch (viewMode) {
    case ViewMode::list:
        table->selectAll();
        break;
    case ViewMode::columns:
        if (columnBrowser)
            columnBrowser->selectAll();
        break;
    case ViewMode::gallery:
    case ViewMode::icons: {
        CollectionView* view = selectionFlatView(viewMode, iconCollectionView, galleryFilmstrip);
        QAbstractItemModel* model = view->model();
        const int count = std::min(int(items.size()), model->rowCount());
        if (count > 0)
            view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(count - 1, 0)),
                QItemSelectionModel::ClearAndSelect);
        break;
    }
    }
}

void BrowserWindowController::moveFileSelection(int step)
{
    bool moved = false;
    {
        QScopedValueRollback holding(holdingSelectionReactions, true);
        moved = changeToStep(step);
    }
    if (moved)
        selectionDidChange(shownSelectionView());
}

bool BrowserWindowController::changeToStep(int step)
{
    switch (viewMode) {
    case ViewMode::list: {
        const int rows = table->numberOfRows();
        if (rows == 0)
            return false;
        const std::vector<int> selected = table->selectedRows();
        const int target = selected.empty() ? 0 : std::clamp(selected.back() + step, 0, rows - 1);
        table->selectRows({target}, false);
        table->scrollRowToVisible(target);
        break;
    }
    case ViewMode::columns: {
        if (!columnBrowser)
            return false;
        const int column = std::max(columnBrowser->selectedColumn(), 0);
        const std::optional<std::vector<FileURL>> siblings = children(columnBrowser->parentForItems(column));
        if (!siblings || siblings->empty())
            return false;
        const std::vector<int> selected = columnBrowser->selectedRowIndexes(column);
        const int target = selected.empty() ? 0 : std::clamp(selected.front() + step, 0, int(siblings->size()) - 1);
        columnBrowser->selectRow(target, column);
        columnBrowser->scrollRowToVisible(target, column);
        break;
    }
    case ViewMode::gallery:
    case ViewMode::icons: {
        if (items.empty())
            return false;
        CollectionView* view = selectionFlatView(viewMode, iconCollectionView, galleryFilmstrip);
        const std::vector<int> selected = view->selectionIndexPaths();
        const int target = selected.empty() ? 0 : std::clamp(selected.front() + step, 0, int(items.size()) - 1);
        view->selectItems({target}, false);
        centreCollectionItem(*view, target);
        break;
    }
    }
    return true;
}

void BrowserWindowController::restoreSelection(const std::set<FileURL>& urls)
{
    std::vector<int> rows;
    for (const FileURL& url : urls)
        if (const int row = listRow(url); row >= 0)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    std::vector<int> numbers;
    for (size_t i = 0; i < items.size(); ++i)
        if (urls.count(items[i].url))
            numbers.push_back(int(i));
    // URLs that are all gone leave the selection and the status line as they were.
    if (rows.empty() && numbers.empty())
        return;
    // Each view's own change signal would run the reactions to the selection, once per view;
    // they run once, after every view has its selection, as each view's would have.
    bool gallerySelected = false;
    {
        QScopedValueRollback holding(holdingSelectionReactions, true);
        table->selectRows(rows, false);
        for (CollectionView* view : {static_cast<CollectionView*>(iconCollectionView), static_cast<CollectionView*>(galleryFilmstrip)})
            if (view->selectionModel()) {
                selectItemNumbers(*view, numbers);
                gallerySelected |= view == galleryFilmstrip;
            }
    }
    // A caller holding the reactions itself gets the status line brought up to date alone.
    if (holdingSelectionReactions) {
        updateStatus();
        return;
    }
    selectionDidChange(table);
    if (gallerySelected)
        updateGalleryPreview();
}

void BrowserWindowController::selectAndReveal(const FileURL& url)
{
    const int row = listRow(url);
    const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.url == url; });
    if (row >= 0) {
        table->selectRows({row}, false);
        table->scrollRowToVisible(row);
    }
    if (found != items.end()) {
        const int number = int(found - items.begin());
        for (CollectionView* view : {static_cast<CollectionView*>(iconCollectionView), static_cast<CollectionView*>(galleryFilmstrip)})
            if (view->selectionModel())
                selectItemNumbers(*view, {number});
    }
    if (row < 0 && found == items.end())
        return;
    updateStatus();
}

PaneSelection BrowserWindowController::shownSelection() const
{
    PaneSelection selection {selectedURLs(), std::nullopt};
    if (selection.items.empty())
        return selection;
    std::optional<FileURL> current;
    switch (viewMode) {
    case ViewMode::list:
        if (const FileListNode* node = listNode(table->currentRow()))
            current = node->item.url;
        break;
    case ViewMode::icons:
    case ViewMode::gallery:
        if (const QModelIndex index = selectionFlatView(viewMode, iconCollectionView, galleryFilmstrip)->currentIndex();
            index.isValid() && size_t(index.row()) < items.size())
            current = items[size_t(index.row())].url;
        break;
    case ViewMode::columns:
        if (const int column = columnBrowser ? columnBrowser->selectedColumn() : -1; column >= 0)
            current = columnBrowser->item(columnBrowser->columnView(column)->currentIndex().row(), column);
        break;
    }
    const bool selected = current && std::any_of(selection.items.begin(), selection.items.end(),
        [&](const FileURL& url) { return url.path() == current->path(); });
    selection.current = selected ? *current : selection.items.front();
    return selection;
}

void BrowserWindowController::showSelectionInCurrentView(const PaneSelection& selection)
{
    // The views name a folder with or without its directory mark; paths compare alike.
    std::unordered_set<std::string> paths;
    for (const FileURL& url : selection.items)
        paths.insert(url.path());
    std::vector<int> numbers;
    std::optional<int> currentNumber;
    for (size_t i = 0; i < items.size(); ++i)
        if (paths.count(items[i].url.path())) {
            numbers.push_back(int(i));
            if (selection.current && items[i].url.path() == selection.current->path())
                currentNumber = int(i);
        }
    QScopedValueRollback holding(holdingSelectionReactions, true);
    switch (viewMode) {
    case ViewMode::list: {
        // The shown items by their own records; rows inside open folders by their URLs.
        std::vector<int> rows;
        for (const int number : numbers)
            if (const int row = listRow(items[size_t(number)].url); row >= 0)
                rows.push_back(row);
        for (const FileURL& url : selection.items)
            if (const int row = listRow(url); row >= 0)
                rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        const int currentRow = selection.current ? listRow(currentNumber ? items[size_t(*currentNumber)].url : *selection.current) : -1;
        table->selectRows(rows, false, rows.empty() ? std::nullopt : std::optional<int>(currentRow));
        if (!rows.empty())
            table->scrollRowToVisible(rows.front());
        break;
    }
    case ViewMode::columns: {
        // The first column shows the items in their order; items inside opened folders of the
        // list have no row there.
        QListView* column = columnBrowser ? columnBrowser->columnView(0) : nullptr;
        if (!column || numbers.empty())
            break;
        if (numbers.size() == 1)
            columnBrowser->selectRow(numbers.front(), 0);
        else
            selectItemNumbers(*column, numbers, currentNumber);
        columnBrowser->scrollRowToVisible(numbers.front(), 0);
        break;
    }
    case ViewMode::icons:
    case ViewMode::gallery: {
        CollectionView* view = selectionFlatView(viewMode, iconCollectionView, galleryFilmstrip);
        if (!view->selectionModel())
            break;
        selectItemNumbers(*view, numbers, currentNumber);
        if (!numbers.empty())
            view->scrollTo(view->model()->index(numbers.front(), 0));
        break;
    }
    }
}

void BrowserWindowController::deselectAllViews()
{
    table->deselectAll();
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(iconCollectionView), static_cast<QAbstractItemView*>(galleryFilmstrip)})
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
}

void BrowserWindowController::registerSelectionActions()
{
    setActionHandler(QStringLiteral("selectAllItems"), [this](QObject*) { selectAllItems(); });
    setActionHandler(QStringLiteral("toggleQuickLookPreview"), [this](QObject*) { toggleQuickLookPreview(); });
    setActionHandler(QStringLiteral("closeQuickLookPanel"), [this](QObject*) { closeQuickLookPanel(); });
}

} // namespace qs
