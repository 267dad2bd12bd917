// Navigation: showing a folder, opening items, the history, Go Up and refreshing.
#include "app/BrowserWindowController.h"
#include "app/RestoreNotesAlert.h"
#include "app/SessionFolder.h"
#include "app/SessionStore.h"
#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "platform/files/CloudProvider.h"
#include "model/IconCache.h"
#include "model/ThumbnailCache.h"
#include "model/FileListNode.h"
#include "operations/FileMoves.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/Packages.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/DefaultsValue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/FolderViewSettings.h"
#include "settings/FolderViewStyle.h"
#include "settings/ViewPreferencesStore.h"
#include "views/DocumentOpening.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/FolderListing.h"
#include "views/NavigationHistory.h"
#include "views/NavigationJob.h"

#include <QDir>
#include <QListView>
#include <QLineEdit>
#include <QPointer>

namespace qs {

namespace {

// The user default of the hidden-files switch.
const QString showHiddenFilesKey = QStringLiteral("QuillstackShowHiddenFiles");

// The title of a folder: the application's name for an app container's documents, else the
// folder's display name; the application's own name when both are empty.
QString folderTitle(const FileURL& folder)
{
    QString title = ICloudDrive::displayName(folder).value_or(QString());
    if (title.isEmpty())
        title = folder.isRoot() ? QStringLiteral("/") : folder.lastPathComponentDisplay();
    return title.isEmpty() ? QStringLiteral("Maplecot Quillery") : title;
}

// What the records already held say of the single selected item (a folder link counts as
// the folder it leads to, as its record does); nothing without exactly one selected item.
// Menus ask this while they open, so it never reads the disk: an item without a record here
// (the column view's) is judged by its URL and its name.
std::optional<FolderLink::Traits> soleSelectionTraits(const BrowserWindowController& pane)
{
    const std::vector<FileURL> selected = pane.selectedURLs();
    if (selected.size() != 1)
        return std::nullopt;
    const FileURL& url = selected.front();
    if (const FileListNodePtr node = pane.listTree.node(url))
        return FolderLink::Traits {node->item.isDirectory, node->item.isPackage};
    if (const auto item = std::find_if(pane.items.begin(), pane.items.end(), [&](const FileItem& each) { return each.url == url; });
        item != pane.items.end())
        return FolderLink::Traits {item->isDirectory, item->isPackage};
    const bool isDirectory = url.hasDirectoryPath();
    return FolderLink::Traits {isDirectory, isDirectory && isPackageExtension(url.pathExtension())};
}

} // namespace

void BrowserWindowController::showCannotOpenFolder(const QString& failureText)
{
    Alert alert;
    alert.messageText = QStringLiteral("Cannot open folder");
    alert.informativeText = failureText;
    SheetPresenter::shared().begin(window(), std::move(alert), nullptr);
}

void BrowserWindowController::navigate(const FileURL& url, bool record, const std::optional<FileURL>& thenSelect)
{
    readNavigationTarget(url, NavigationRequest {record, thenSelect, false});
}

void BrowserWindowController::readNavigationTarget(const FileURL& url, NavigationRequest request)
{
    // Whether the URL is a folder, a folder link or something else only the disk can say, and
    // a hung mount may never say it: the pane changes when the answer arrives, and a newer
    // navigation makes this one's answer stale. Until the window's first folder answers, its
    // tab is named after that folder rather than after the program.
    if (history.entries.empty())
        setPaneTitle(folderTitle(url), std::nullopt);
    navigationTarget.run(
        this, [url](const CancellationToken&) { return FolderListing::target(url); },
        [this, request = std::move(request)](NavigationTarget target) { navigationTargetArrived(target, request); });
}

void BrowserWindowController::navigationTargetArrived(const NavigationTarget& target, const NavigationRequest& request)
{
    // The window's first folder, stored or given at launch, unread until now: a place that is
    // no folder any more is replaced by the nearest one that is.
    if (target.kind != NavigationTarget::Kind::folder && history.entries.empty()) {
        replaceFirstFolder(target);
        return;
    }
    // The shown folder asked for again (a refresh) that has gone meanwhile: the pane moves to
    // the nearest usable folder, as when its watcher tells of it.
    if (target.kind == NavigationTarget::Kind::unreadable && target.isMissing && !request.record
        && !request.opensPackages && location == Location::folder(target.asked)) {
        checkShownFolder();
        return;
    }
    // Only folders are shown; anything else opens with its application, and a place that
    // cannot be read is reported. Either way the pane stays as it was.
    if (target.kind == NavigationTarget::Kind::unreadable) {
        showCannotOpenFolder(target.errorText);
        return;
    }
    if (target.kind == NavigationTarget::Kind::notAFolder || (request.opensPackages && target.isPackage)) {
        DocumentOpening::open(target.asked, window());
        return;
    }
    showFolder(target, request);
}

void BrowserWindowController::replaceFirstFolder(const NavigationTarget& unusable)
{
    // Found in the background as a vanished folder's replacement is: its nearest usable
    // ancestor, or Home. A newer navigation makes the answer stale.
    const FileURL asked = unusable.asked;
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    navigationTarget.run(
        this, [asked, home](const CancellationToken&) { return SessionStore::resolve(asked.path(), home); },
        [this, unusable](SessionStore::Resolution nearest) {
            if (nearest.note && nearest.url.path() == unusable.asked.standardized().asDirectory().path()) {
                // Not even Home can be shown: the window says why and stays empty. (Without a
                // note the place has become a folder meanwhile, and is shown.)
                if (unusable.kind == NavigationTarget::Kind::unreadable)
                    showCannotOpenFolder(unusable.errorText);
                return;
            }
            navigate(nearest.url, true);
            if (nearest.note)
                SheetPresenter::shared().begin(window(), restoreNotesAlert({*nearest.note}), nullptr);
        });
}

void BrowserWindowController::showFolder(const NavigationTarget& shown, const NavigationRequest& request)
{
    // A folder link is shown as the folder it leads to; the item to select moves along.
    const FileURL& target = shown.target;
    const FileURL& url = shown.asked;
    const bool followedLink = shown.followedLink();
    std::optional<FileURL> toSelect = request.thenSelect;
    if (followedLink && request.thenSelect)
        toSelect = target.appendingPathComponent(request.thenSelect->lastPathComponent(),
            request.thenSelect->hasDirectoryPath());

    // Refresh in place or start afresh: showing the shown folder again keeps its items and
    // selection while it is reread; another folder starts empty until its listing arrives.
    const bool refreshingInPlace = target == directory && location == Location::folder(target);
    std::set<FileURL> keptSelection;
    if (refreshingInPlace) {
        for (const FileURL& selected : selectedURLs())
            keptSelection.insert(selected);
        // A navigation of this folder whose listing is still on its way has deselected the
        // views and is about to be dropped: its selection is this refresh's to make.
        if (const auto pending = pendingNavigation.lock(); pending && pending->folder == target) {
            if (!toSelect)
                toSelect = pending->thenSelect;
            keptSelection.insert(pending->keptSelection.begin(), pending->keptSelection.end());
        }
        if (followedLink)
            directoryLink = url;
    } else {
        allItems.clear();
        gathering = true;
        directoryLink = followedLink ? std::optional<FileURL>(url) : std::nullopt;
    }
    // Claim the pane: the new folder and a new token, so that the answers of reads started
    // for an earlier location are recognised and dropped.
    directory = target;
    queryToken = QUuid::createUuid();
    // Stop the searches: no Recents or search result may land in a folder from here on.
    recentFiles.cancel();
    fileSearch.cancel();
    savedSearches.cancel();

    // Switch the pane over now (history, title, sort order, watcher, views), so the window
    // answers at once rather than when the listing arrives.
    // A reread that is to select an item of its own (a new file, a renamed one) clears the
    // selection at once, so no command meanwhile acts on the items selected before.
    finishNavigation(Location::folder(target), request.record, refreshingInPlace && !toSelect);

    // List in the background: the listing and the folder's stored style are read side by side
    // off the main thread, and the folder is shown when both have arrived.
    auto job = std::make_shared<NavigationJob>();
    job->token = queryToken;
    job->folder = target;
    job->refreshingInPlace = refreshingInPlace;
    job->thenSelect = toSelect;
    job->keptSelection = std::move(keptSelection);
    job->selectionChangesWhenAsked = selectionChanges;
    pendingNavigation = job;

    Tasks::shared().run(
        this, [target, refreshingInPlace](const CancellationToken&) { return FolderListing::style(target, refreshingInPlace); },
        [this, job](FolderViewStyle style) { navigationStyleArrived(job, std::move(style)); },
        [this, job](std::exception_ptr) { navigationStyleArrived(job, FolderViewStyle {}); });
    const bool showHidden = showHiddenFiles;
    // A mount point inside the folder that was listed as waiting is listed properly once its
    // file system answers: the folder is read again then, if it is still shown.
    const auto mountAnsweredLate = [pane = QPointer<BrowserWindowController>(this), target] {
        MainQueue::main().async([pane, target] {
            if (pane && pane->location == Location::folder(target))
                pane->handleDirectoryChangedOnDisk();
        });
    };
    navigationListing.run(
        this,
        [target, showHidden, mountAnsweredLate](const CancellationToken& cancellation) {
            NavigationListing listing;
            try {
                listing.items = FolderListing::list(target, showHidden, cancellation, mountAnsweredLate);
            } catch (const CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                // Whether the folder is gone decides the text: asked here, not on the main thread.
                throw NavigationListingFailure(FileMoves::openFailureText(target, QString::fromUtf8(error.what())));
            }
            listing.nodes = FolderListing::nodesFor(listing.items);
            listing.registry = FolderListing::registryOf(listing.nodes);
            listing.isUbiquitous = CloudProvider::current().isUbiquitousItem(target).value_or(false);
            return listing;
        },
        [this, job](NavigationListing listing) { navigationListingArrived(job, std::move(listing)); },
        [this, job](std::exception_ptr failure) { navigationListingFailed(job, failure); });
}

void BrowserWindowController::navigationListingFailed(const std::shared_ptr<NavigationJob>& job, std::exception_ptr failure)
{
    // A failed listing ends its navigation's apply step: its style, if it comes, is dropped.
    job->listingFailed = true;
    if (queryToken != job->token)
        return;
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return;
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    }
    // The failure ends this navigation: a style still on its way must not switch the view
    // or rewrite the last view mode afterwards.
    queryToken = QUuid::createUuid();
    gathering = false;
    applyFilter(false);
    showCannotOpenFolder(text);
}

void BrowserWindowController::navigationListingArrived(const std::shared_ptr<NavigationJob>& job, std::vector<FileItem> listing)
{
    NavigationListing arrived;
    arrived.items = std::move(listing);
    navigationListingArrived(job, std::move(arrived));
}

void BrowserWindowController::navigationListingArrived(const std::shared_ptr<NavigationJob>& job, NavigationListing listing)
{
    if (queryToken != job->token) {
        qCDebug(viewsTrace) << "folder listing dropped: a newer navigation owns the pane";
        return; // nothing of this one applies
    }
    job->listingEnded = true;
    if (rereadWaitsForTheNameEditor(*job))
        return;
    job->listNodesInOrder = std::move(listing.nodes);
    job->listNodes = std::move(listing.registry);
    gathering = false;
    if (job->refreshingInPlace)
        listCellTexts.refresh();
    else
        listCellTexts.clear();
    allItems = std::move(listing.items);
    allItemsAreInNaturalOrder = true;
    directoryIsUbiquitous = listing.isUbiquitous;
    if (job->style)
        completeNavigation(*job);
}

void BrowserWindowController::navigationStyleArrived(const std::shared_ptr<NavigationJob>& job, FolderViewStyle style)
{
    job->style = std::move(style);
    if (job->listingEnded && !job->listingFailed)
        completeNavigation(*job);
}

bool BrowserWindowController::rereadWaitsForTheNameEditor(NavigationJob& job)
{
    // Rows replaced under the list's name editor would close it and lose what was typed: the
    // reread is dropped, and the folder is read again once the editor closes.
    if (!job.refreshingInPlace || !isRenamingInline)
        return false;
    qCDebug(viewsTrace) << "folder reread dropped: a name is being edited";
    job.listingFailed = true;
    shownFolderChangedWhileRenaming = true;
    if (pendingNavigation.lock().get() == &job)
        pendingNavigation.reset();
    return true;
}

void BrowserWindowController::completeNavigation(NavigationJob& job)
{
    if (rereadWaitsForTheNameEditor(job))
        return;
    const FolderViewStyle& style = *job.style;
    if (queryToken == job.token) {
        if (style.sortKey) {
            sortKey = FileSortKeys::rawValue(*style.sortKey);
            sortAscending = style.sortAscending.value_or(true);
            showSortIndicator(FileSortKeys::columnIdentifier(*style.sortKey), sortAscending);
        }
        if (style.mode && *style.mode != viewMode)
            switchViewMode(*style.mode, false);
        if (!job.refreshingInPlace && FolderViewSettings::isEnabled()) {
            const ColumnLayout stored = ViewPreferencesStore::load(Defaults::standard()).layout();
            rememberedLayout = style.columns.empty() ? std::nullopt
                                                      : std::optional<ColumnLayout>(stored.applying(style.columns));
            applyColumnLayout(rememberedLayout.value_or(stored));
        }
    }
    // A tree that starts afresh takes the nodes made with the listing; they are exactly the
    // ones it would make for these items.
    if (queryToken == job.token && !job.listNodes.empty())
        listTree.adopt(std::move(job.listNodes), std::move(job.listNodesInOrder));
    // A refresh in place leaves the selection on screen while the folder is reread: what the
    // user selected meanwhile is what stays selected.
    std::set<FileURL> chosenMeanwhile;
    const std::set<FileURL>* kept = &job.keptSelection;
    if (job.refreshingInPlace && selectionChanges != job.selectionChangesWhenAsked) {
        const std::vector<FileURL> shown = selectedURLs();
        chosenMeanwhile.insert(shown.begin(), shown.end());
        kept = &chosenMeanwhile;
    }
    // Whatever the token: the pane's current items are sorted, filtered and selected.
    applySorting();
    applyFilter(job.refreshingInPlace);
    if (job.thenSelect)
        selectAndReveal(*job.thenSelect);
    else if (!kept->empty())
        restoreSelection(*kept);
    if (pendingNavigation.lock().get() == &job)
        pendingNavigation.reset();
    if (job.readAgain && queryToken == job.token && location == Location::folder(job.folder))
        handleDirectoryChangedOnDisk();
}

void BrowserWindowController::finishNavigation(const Location& to, bool record, bool rereadInPlace)
{
    // Whatever the pane shows now, a folder still being looked up must not replace it.
    navigationTarget.cancel();
    // 1. A new location forgets the tree; it, and the pane's first location, start from the
    // stored sort order.
    const bool newLocation = !(to == location);
    if (newLocation)
        resetListTree();
    if (newLocation || !storedSortOrderRead) {
        storedSortOrderRead = true;
        if (to.kind() == Location::Kind::recents) {
            sortKey = FileSortKeys::rawValue(FileSortKey::date);
            sortAscending = false;
        } else {
            const ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
            sortKey = FileSortKeys::rawValue(FileSortKeys::fromRawValue(preferences.sortKey).value_or(FileSortKey::name));
            sortAscending = preferences.sortAscending;
        }
    }
    location = to; // 2
    if (record) // 3
        history.record(to);
    // 4. Title, date column and watcher by the kind of location.
    const QString dateTitle = to.kind() == Location::Kind::recents ? QStringLiteral("Last Opened") : QStringLiteral("Date Modified");
    table->setColumnTitle(FileSortKeys::columnIdentifier(FileSortKey::date), dateTitle);
    if (const FileURL* folder = to.folderURL()) {
        setPaneTitle(folderTitle(*folder), *folder);
        persistSession(DefaultsValue(SessionFolder::defaultsText(*folder)), lastFolderPathKey);
        directoryWatcher.start(*folder);
    } else {
        directoryWatcher.stop();
        setPaneTitle(queryLocationTitle(to).value_or(QString()), std::nullopt);
    }
    // 5-8. Sort indicator and sort, a cleared name filter, nothing selected. A folder reread
    // in place shows the same items until its listing arrives: a change on disk or a finished
    // command leaves it as it is, and the user asking for it again keeps its selection.
    if (!rereadInPlace || record) {
        const std::vector<FileURL> kept = rereadInPlace ? selectedURLs() : std::vector<FileURL> {};
        showSortIndicator(FileSortKeys::columnIdentifier(FileSortKey(sortKey)), sortAscending);
        applySorting();
        searchSuggestions.hide();
        filterText.clear();
        filterIsLive = false;
        if (to.kind() != Location::Kind::search && searchFieldRef)
            searchFieldRef->clear();
        applyFilter(false);
        deselectAllViews();
        if (!kept.empty())
            restoreSelection({kept.begin(), kept.end()});
    }
    updateNavigationControl(); // 9
    updatePathBar(); // 10
    // The sidebar follows; rows are expanded to reveal folders once a first folder was shown.
    syncSidebarSelection();
    if (to.kind() == Location::Kind::folder) {
        sidebarMayExpandToReveal = true;
        openPanelsAwaitingFolder();
    }
}

void BrowserWindowController::reenter(const Location& entry)
{
    // Searches, saved searches and Recents run their queries afresh.
    if (const FileURL* folder = entry.folderURL())
        navigate(*folder, false);
    else if (const SearchQuery* query = entry.searchQuery())
        runSearch(*query, false);
    else if (const SavedSearch* search = entry.savedSearch())
        navigateToSavedSearch(*search, false);
    else
        navigateToRecents(false);
}

void BrowserWindowController::reloadLocation()
{
    reenter(location);
}

namespace {

// Moves the pane's history one step with the given move and re-enters the entry it lands on.
template <typename Move>
void stepHistory(BrowserWindowController& pane, Move move)
{
    const std::optional<Location> entry = move(pane.history);
    if (!entry)
        return;
    pane.reenter(*entry);
}

} // namespace

void BrowserWindowController::goBack()
{
    stepHistory(*this, [](NavigationHistory& history) { return history.goBack(); });
}

void BrowserWindowController::goForward()
{
    stepHistory(*this, [](NavigationHistory& history) { return history.goForward(); });
}

void BrowserWindowController::goUp()
{
    const std::optional<Location> parent = enclosingLocation(location);
    if (!parent) {
        Beep::beep();
        return;
    }
    navigate(*parent->folderURL(), true);
}

void BrowserWindowController::showEnclosingFolder()
{
    const std::vector<FileURL> selected = selectedURLs();
    if (selected.empty()) {
        Beep::beep();
        return;
    }
    navigate(selected.front().deletingLastPathComponent(), true, selected.front());
}

void BrowserWindowController::openSelectedItem()
{
    const std::vector<FileURL> selected = selectedURLs();
    if (!selected.empty())
        open(selected.front());
}

void BrowserWindowController::open(const FileURL& url)
{
    // A smart-folder file shows its search. Whether the item is a package is read with the
    // rest of the target, in the background.
    if (isSavedSearchFile(url)) {
        openSavedSearchFile(url);
        return;
    }
    readNavigationTarget(url, NavigationRequest {true, std::nullopt, true});
}

void BrowserWindowController::open(const FileItem& item)
{
    if (!item.isDirectory && isSavedSearchFile(item.url)) {
        openSavedSearchFile(item.url);
        return;
    }
    if (item.isPackage) {
        navigationTarget.cancel();
        DocumentOpening::open(item.url, window());
        return;
    }
    navigate(item.url, true);
}

void BrowserWindowController::tableDoubleClicked()
{
    int row = table->clickedRow();
    if (row < 0) {
        const std::vector<int> selected = table->selectedRows();
        row = selected.empty() ? -1 : selected.front();
    }
    if (const std::optional<FileItem> item = listItem(row))
        open(*item);
}

void BrowserWindowController::collectionViewDoubleClicked(QAbstractItemView* view, const QPoint& viewportPoint)
{
    if (!view)
        return;
    const QModelIndex index = view->indexAt(viewportPoint);
    if (index.isValid() && index.row() < int(items.size()))
        open(items[size_t(index.row())]);
}

void BrowserWindowController::columnBrowserDoubleClicked()
{
    if (!columnBrowser)
        return;
    // The clicked row is the one selected last in the rightmost column with a selection; a
    // link to a folder opens as the folder it leads to (navigate follows it).
    const int column = columnBrowser->selectedColumn();
    const std::vector<int> rows = columnBrowser->selectedRowIndexes(column);
    QListView* view = columnBrowser->columnView(column);
    const int clicked = view && view->currentIndex().isValid() ? view->currentIndex().row() : (rows.empty() ? -1 : rows.front());
    if (const std::optional<FileURL> url = columnBrowser->item(clicked, column))
        open(*url);
}

void BrowserWindowController::refresh()
{
    IconCache::removeAll();
    ThumbnailCache::clear();
    reloadLocation();
    rescanSidebar(FileURL());
}

bool BrowserWindowController::storedShowHiddenFiles()
{
    return Defaults::standard().boolValue(showHiddenFilesKey).value_or(true);
}

void BrowserWindowController::toggleShowHiddenFiles()
{
    const bool show = !showHiddenFiles;
    Defaults::standard().set(showHiddenFilesKey, DefaultsValue(show));
    NotificationCenter::defaultCenter().post(showHiddenFilesDidChange, nullptr, {{QStringLiteral("show"), show}});
}

void BrowserWindowController::setShowHiddenFiles(bool show)
{
    if (show == showHiddenFiles)
        return;
    showHiddenFiles = show;
    reloadLocation();
}

std::optional<FileURL> BrowserWindowController::selectedPackage() const
{
    const std::optional<FolderLink::Traits> traits = soleSelectionTraits(*this);
    if (!traits || !traits->isPackage)
        return std::nullopt;
    return selectedURLs().front();
}

void BrowserWindowController::showPackageContents()
{
    if (const std::optional<FileURL> package = selectedPackage())
        navigate(*package, true);
}

std::optional<FileURL> BrowserWindowController::selectedBrowsableFolder() const
{
    const std::optional<FolderLink::Traits> traits = soleSelectionTraits(*this);
    if (!traits || !traits->isDirectory || traits->isPackage)
        return std::nullopt;
    return selectedURLs().front();
}

} // namespace qs
