// The pane's sort order and the name filter over its listing.
#include "app/BrowserWindowController.h"
#include "model/FileItemSort.h"
#include "platform/foundation/Defaults.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "views/FileTableView.h"

#include <QHeaderView>

#include <algorithm>

namespace qs {

namespace {

// The order a listing of the location arrives in: Recents newest first, everything else by
// name.
std::pair<FileSortKey, bool> naturalOrder(const Location& location)
{
    if (location.kind() == Location::Kind::recents)
        return {FileSortKey::date, false};
    return {FileSortKey::name, true};
}

} // namespace

void BrowserWindowController::applySorting()
{
    const bool recents = location.kind() == Location::Kind::recents;
    const FileSortKey key = FileSortKey(sortKey);
    const bool natural = naturalOrder(location) == std::pair {key, sortAscending};
    if (!sortsByTextsOnDisk(key)) {
        sortTextsRead.cancel();
        sortTexts.reset();
        if (natural && allItemsAreInNaturalOrder)
            return;
        allItems = sorted(allItems, key, sortAscending, recents);
        allItemsAreInNaturalOrder = natural;
        return;
    }
    // The texts are file-system reads, which a hung mount may never answer: the items are
    // sorted now by the texts read before for this key, and again when the texts of these
    // items arrive.
    if (sortTextsKey != key)
        sortTexts.reset();
    sortTextsKey = key;
    allItems = sorted(allItems, key, sortAscending, recents, knownSortTexts(sortTexts.get(), allItems));
    allItemsAreInNaturalOrder = false;
    readSortTextsInBackground(key);
}

void BrowserWindowController::readSortTextsInBackground(FileSortKey key)
{
    // The listing's items and the loaded children of open list folders, which are re-sorted
    // with them.
    std::vector<FileItem> toRead = allItems;
    for (const auto& [url, node] : listTree.nodes())
        if (node->children)
            for (const FileListNodePtr& child : *node->children)
                toRead.push_back(child->item);
    if (toRead.empty()) {
        sortTextsRead.cancel(); // nothing to sort yet: the listing's arrival sorts again
        return;
    }
    sortTextsRead.run(
        this,
        [key, toRead = std::move(toRead)](const CancellationToken&) {
            const std::vector<QString> texts = readSortTexts(toRead, key);
            auto byURL = std::make_shared<SortTexts>();
            byURL->reserve(toRead.size());
            for (size_t i = 0; i < toRead.size(); ++i)
                byURL->emplace(toRead[i].url, texts[i]);
            return std::shared_ptr<const SortTexts>(std::move(byURL));
        },
        [this, key](std::shared_ptr<const SortTexts> texts) { sortTextsArrived(key, std::move(texts)); });
}

void BrowserWindowController::sortTextsArrived(FileSortKey key, std::shared_ptr<const SortTexts> texts)
{
    if (key != FileSortKey(sortKey))
        return;
    sortTexts = std::move(texts);
    sortTextsKey = key;
    const bool recents = location.kind() == Location::Kind::recents;
    allItems = sorted(allItems, key, sortAscending, recents, knownSortTexts(sortTexts.get(), allItems));
    allItemsAreInNaturalOrder = false;
    applyFilterKeepingSelection();
}

void BrowserWindowController::showSortIndicator(const QString& columnIdentifier, bool ascending)
{
    table->setIndicator(std::nullopt, ascending);
    if (table->columnIndex(columnIdentifier) < 0)
        return;
    table->setIndicator(columnIdentifier, ascending);
    table->setHighlightedColumn(columnIdentifier);
    settingSortDescriptor = true;
    table->setSortDescriptors({SortDescriptor {columnIdentifier, ascending}});
    settingSortDescriptor = false;
    table->header()->viewport()->update();
}

void BrowserWindowController::sortDescriptorsDidChange()
{
    if (settingSortDescriptor)
        return;
    const std::vector<SortDescriptor> descriptors = table->sortDescriptors();
    if (descriptors.empty())
        return;
    const std::optional<FileSortKey> key = FileSortKeys::fromColumnIdentifier(descriptors.front().key);
    if (!key)
        return;
    sortKey = FileSortKeys::rawValue(*key);
    sortAscending = descriptors.front().ascending;
    // The click becomes the default order of folders shown later, except in Recents, whose
    // order is its own. Other panes keep theirs until they navigate.
    if (location.kind() != Location::Kind::recents) {
        ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
        preferences.sortKey = sortKey;
        preferences.sortAscending = sortAscending;
        ViewPreferencesStore::save(preferences, Defaults::standard(), false);
    }
    if (location.kind() == Location::Kind::folder)
        FolderViewSettings::write(directory, std::nullopt, FolderViewSettings::Sort {*key, sortAscending}, std::nullopt);
    applySorting();
    applyFilterKeepingSelection();
    showSortIndicator(descriptors.front().key, sortAscending);
}

void BrowserWindowController::applyFilterKeepingSelection()
{
    const PaneSelection kept = shownSelection();
    applyFilter(false);
    if (kept.items.empty())
        return;
    showSelectionInCurrentView(kept);
    selectionDidChange(shownSelectionView());
}

void BrowserWindowController::applyFilter(bool rereadingOpenFolders)
{
    typedFilter.cancel();
    shownLiveFilter.reset();
    if (filterText.isEmpty()) {
        items = allItems;
    } else {
        // The filter prepares the listing's folded names once, so a key typed costs one
        // pass of plain substring tests; the list tree takes the same answer for its top level.
        NameFilter& filter = listTree.nameFilter();
        const std::vector<char>& matches = filter.matches(allItems, filterText);
        if (filter.last()->count == allItems.size()) {
            items = allItems;
        } else {
            std::vector<FileItem> matching;
            matching.reserve(filter.last()->count);
            for (size_t i = 0; i < matches.size(); ++i)
                if (matches[i])
                    matching.push_back(allItems[i]);
            items = std::move(matching);
        }
        if (filterIsLive)
            shownLiveFilter = filter.last();
    }
    rebuildListRoots(rereadingOpenFolders);
    reloadFileViews();
    updateEmptyState();
    updateStatus();
}

namespace {

// Below this many items a key is filtered at once: the answer takes less than a frame.
constexpr size_t backgroundFilterCount = 5000;

} // namespace

void BrowserWindowController::filterAsTyped()
{
    if (filterText.isEmpty() || !filterIsLive || allItems.size() < backgroundFilterCount) {
        applyFilterKeepingSelection();
        return;
    }
    // The records the filter keeps are copied in the background too: a key that keeps most
    // of a large listing would otherwise copy all of it here.
    typedFilter.run(
        this,
        [listing = allItems, text = filterText, previous = listTree.nameFilter().last()](const CancellationToken&) {
            std::shared_ptr<const NameFilter::Answer> answer = NameFilter::answer(listing, text, previous);
            std::optional<FileItemList> matching;
            if (answer->count != listing.size()) {
                std::vector<FileItem> kept;
                kept.reserve(answer->count);
                for (size_t i = 0; i < answer->flags.size(); ++i)
                    if (answer->flags[i])
                        kept.push_back(listing[i]);
                matching = FileItemList(std::move(kept));
            }
            return std::make_pair(std::move(answer), std::move(matching));
        },
        [this](std::pair<std::shared_ptr<const NameFilter::Answer>, std::optional<FileItemList>> arrived) {
            typedFilterArrived(std::move(arrived.first), std::move(arrived.second));
        });
}

void BrowserWindowController::typedFilterArrived(std::shared_ptr<const NameFilter::Answer> answer, std::optional<FileItemList> matching)
{
    // A new listing or another text since then is filtered again by what changed it.
    if (!answer->isFor(allItems) || answer->text != filterText || !filterIsLive)
        return;
    const std::shared_ptr<const NameFilter::Answer> shown = shownLiveFilter;
    listTree.nameFilter().adopt(answer);
    shownLiveFilter = answer;
    // Rows decided by their names alone are the same when the flags are: only the status
    // line, which names the text, changes.
    if (shown && shown->isFor(allItems) && shown->flags == answer->flags && listTree.holdsTopLevelOnly()) {
        listTree.setSettings(listTreeSettings());
        updateStatus();
        return;
    }
    const PaneSelection kept = shownSelection();
    items = matching ? std::move(*matching) : allItems;
    rebuildListRoots(false);
    reloadFileViews();
    updateEmptyState();
    showSelectionInCurrentView(kept);
    selectionDidChange(shownSelectionView());
}

void BrowserWindowController::setNameFilter(const QString& text, bool live)
{
    filterText = text;
    filterIsLive = live;
    applyFilterKeepingSelection();
}

} // namespace qs
