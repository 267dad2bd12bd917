// The pane's sort order and the name filter over its listing.
#include "app/BrowserWindowController.h"
#include "model/FileItemSort.h"
#include "platform/foundation/Defaults.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "views/FileTableView.h"

#include <QHeaderView>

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
    const bool natural = naturalOrder(location) == std::pair {FileSortKey(sortKey), sortAscending};
    if (natural && allItemsAreInNaturalOrder)
        return;
    allItems = sorted(allItems, FileSortKey(sortKey), sortAscending, recents);
    allItemsAreInNaturalOrder = natural;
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
        std::vector<FileItem> matching;
        for (const FileItem& item : allItems)
            if (item.name.contains(filterText, Qt::CaseInsensitive))
                matching.push_back(item);
        items = std::move(matching);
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
