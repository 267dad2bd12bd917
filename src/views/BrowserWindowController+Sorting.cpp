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
    const std::vector<FileURL> selected = selectedURLs();
    applyFilter(false);
    restoreSelection(std::set<FileURL>(selected.begin(), selected.end()));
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
    applyFilter(false);
    showSortIndicator(descriptors.front().key, sortAscending);
}

void BrowserWindowController::applyFilter(bool rereadingOpenFolders)
{
    if (filterText.isEmpty()) {
        items = allItems;
    } else {
        // The filter prepares the listing's folded names once, so a key typed costs one
        // pass of plain substring tests; the list tree takes the same answer for its top level.
        const std::vector<char>& matches = listTree.nameFilter().matches(allItems, filterText);
        const size_t count = size_t(std::count(matches.begin(), matches.end(), 1));
        if (count == allItems.size()) {
            items = allItems;
        } else {
            std::vector<FileItem> matching;
            matching.reserve(count);
            for (size_t i = 0; i < matches.size(); ++i)
                if (matches[i])
                    matching.push_back(allItems[i]);
            items = std::move(matching);
        }
    }
    rebuildListRoots(rereadingOpenFolders);
    reloadFileViews();
    updateEmptyState();
    updateStatus();
}

void BrowserWindowController::setNameFilter(const QString& text, bool live)
{
    filterText = text;
    filterIsLive = live;
    applyFilter(false);
}

} // namespace qs
