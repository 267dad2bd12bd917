// Searches, saved searches and Recents as the pane's location, and the search field: typing
// filters by name and updates the suggestions, the arrow keys and Return pick a suggestion,
// Escape hides them; Return on the filter and a second Escape give the keys to the file view. Results arrive from the listing sources under the pane's token; a newer
// navigation or query replaces the token, so late results are dropped.
#include "app/BrowserWindowController.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/SavePanel.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "search/SmartFolder.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>

namespace qs {

namespace {

// The caps of a query's rows: what a window can usefully show, and Recents' own.
constexpr int searchRowLimit = 1000;
constexpr int recentsRowLimit = 500;

// The keys the search field hands to the pane before it handles them itself.
class SearchFieldKeys : public QObject {
public:
    SearchFieldKeys(QLineEdit* field, BrowserWindowController* pane) : QObject(field), m_pane(pane) { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!m_pane)
            return false;
        if (event->type() == QEvent::FocusOut) {
            m_pane->searchFieldDidEndEditing();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        using Command = BrowserWindowController::SearchFieldCommand;
        switch (key->key()) {
        case Qt::Key_Down: return m_pane->searchFieldCommand(Command::moveDown);
        case Qt::Key_Up: return m_pane->searchFieldCommand(Command::moveUp);
        case Qt::Key_Return:
        case Qt::Key_Enter: return m_pane->searchFieldCommand(Command::insertNewline);
        case Qt::Key_Escape: return m_pane->searchFieldCommand(Command::cancelOperation);
        default: return false;
        }
    }

private:
    QPointer<BrowserWindowController> m_pane;
};

} // namespace

void BrowserWindowController::connectSearchField(QLineEdit* field)
{
    searchFieldRef = field;
    field->installEventFilter(new SearchFieldKeys(field, this));
    QObject::connect(field, &QLineEdit::textEdited, this,
        whileAlive(this, [](BrowserWindowController& pane, const QString& text) { pane.searchFieldTextDidChange(text); }));
}

void BrowserWindowController::registerSearchActions()
{
    setActionHandler(QStringLiteral("focusSearchField"), [this](QObject*) { focusSearchField(); });
    setActionHandler(QStringLiteral("showRecents"), [this](QObject*) { showRecents(); });
    setActionHandler(QStringLiteral("saveCurrentSearch"), [this](QObject*) { saveCurrentSearch(); });
}

// ---- Queries as the pane's location ----

void BrowserWindowController::beginQueryLocation(const Location& to, bool record, int limit)
{
    allItems.clear();
    gathering = true;
    queryToken = QUuid::createUuid();
    finishNavigation(to, record);
    queryResultLimit = limit;
}

void BrowserWindowController::runSearch(const SearchQuery& query, bool record)
{
    recentFiles.cancel();
    savedSearches.cancel();
    beginQueryLocation(Location::search(query), record, searchRowLimit);
    fileSearch.run(query, searchRowLimit,
        [pane = QPointer<BrowserWindowController>(this), token = queryToken](std::vector<FileItem> rows) {
            if (pane)
                pane->queryRowsArrived(token, std::move(rows));
        });
}

void BrowserWindowController::navigateToSavedSearch(const SavedSearch& search, bool record)
{
    recentFiles.cancel();
    fileSearch.cancel();
    beginQueryLocation(Location::saved(search), record, searchRowLimit);
    savedSearches.run(search, searchRowLimit,
        [pane = QPointer<BrowserWindowController>(this), token = queryToken](std::vector<FileItem> rows) {
            if (pane)
                pane->queryRowsArrived(token, std::move(rows));
        });
}

void BrowserWindowController::navigateToRecents(bool record)
{
    fileSearch.cancel();
    savedSearches.cancel();
    beginQueryLocation(Location::recents(), record, recentsRowLimit);
    // Recents rows come newest first, each with its last-use date.
    recentFiles.loadRows(recentsRowLimit,
        [pane = QPointer<BrowserWindowController>(this), token = queryToken](std::vector<FileItem> rows) {
            if (pane)
                pane->queryRowsArrived(token, std::move(rows));
        });
}

void BrowserWindowController::queryRowsArrived(const QUuid& token, std::vector<FileItem> rows)
{
    if (queryToken != token)
        return; // a newer navigation or query owns the pane
    gathering = false;
    allItems = std::move(rows);
    allItemsAreInNaturalOrder = true;
    applySorting();
    applyFilter(false);
}

bool BrowserWindowController::isShowingQuery() const
{
    return location.kind() != Location::Kind::folder;
}

std::optional<FileURL> BrowserWindowController::searchableFolder() const
{
    if (const FileURL* folder = location.folderURL())
        return *folder;
    if (const SearchQuery* query = location.searchQuery())
        if (const FileURL* folder = query->scope.folderURL())
            return *folder;
    return std::nullopt;
}

// ---- The search field ----

void BrowserWindowController::searchFieldTextDidChange(const QString& text)
{
    if (text.isEmpty()) {
        if (const SearchQuery* query = location.searchQuery()) {
            searchSuggestions.hide();
            const FileURL* folder = query->scope.folderURL();
            navigate(folder ? *folder : directory, false);
            return;
        }
    }
    filterText = text;
    filterIsLive = true;
    filterAsTyped();
    if (searchFieldRef)
        searchSuggestions.update(searchFieldRef->text(), searchableFolder(), searchFieldRef);
}

bool BrowserWindowController::searchFieldCommand(SearchFieldCommand command)
{
    switch (command) {
    case SearchFieldCommand::moveDown:
        return searchSuggestions.moveSelection(1);
    case SearchFieldCommand::moveUp:
        return searchSuggestions.moveSelection(-1);
    case SearchFieldCommand::insertNewline:
        if (searchSuggestions.commitSelection())
            return true;
        // The filter as typed stays, and the keys go to the rows it left.
        if (filterIsLive) {
            filterIsLive = false;
            applyFilterKeepingSelection();
        }
        giveKeysToFileView();
        return true;
    case SearchFieldCommand::cancelOperation:
        // The first Escape closes the suggestions, the next leaves the field.
        if (searchSuggestions.isVisible())
            searchSuggestions.hide();
        else
            giveKeysToFileView();
        return true;
    }
    return false;
}

void BrowserWindowController::searchFieldDidEndEditing()
{
    searchSuggestions.hide();
}

void BrowserWindowController::focusSearchField()
{
    if (!searchFieldRef)
        return;
    searchFieldRef->setFocus(Qt::ShortcutFocusReason);
    searchFieldRef->selectAll();
    searchSuggestions.update(searchFieldRef->text(), searchableFolder(), searchFieldRef);
}

void BrowserWindowController::showRecents()
{
    if (location.kind() != Location::Kind::recents)
        navigateToRecents(true);
}

// ---- Saving a search as a smart folder ----

void BrowserWindowController::saveCurrentSearch()
{
    const SearchQuery* shown = location.searchQuery();
    if (!shown) {
        Beep::beep();
        return;
    }
    const SearchQuery query = *shown;
    // The panel opens in the folder the sidebar finds smart folders in; a new account has
    // none, so it is made first, in the background. Where it cannot be made, the panel opens
    // in the home folder.
    const FileURL folder = SmartFolder::savedSearchesFolder();
    const auto openPanel = [query](BrowserWindowController& pane, const FileURL& directory) {
        SavePanel::Request request {directory, SmartFolder::fileName(query.title()),
            QStringLiteral("Save this search as a Smart Folder")};
        QWidget* windowWidget = pane.window() ? pane.window()->contentView() : nullptr;
        SavePanel::shared().begin(windowWidget, request,
            [pane = QPointer<BrowserWindowController>(&pane), query](const std::optional<FileURL>& chosen) {
                if (pane && chosen)
                    pane->saveSearch(query, *chosen);
            });
    };
    Tasks::shared().run(
        this, [folder](const CancellationToken&) { SmartFolder::makeFolder(folder); },
        [this, folder, openPanel] { openPanel(*this, folder); },
        [this, openPanel](std::exception_ptr) { openPanel(*this, FileURL::fromPath(QDir::homePath(), true)); });
}

void BrowserWindowController::saveSearch(const SearchQuery& query, const FileURL& url)
{
    // The folder, the contents and the write all touch the disk: in the background.
    Tasks::shared().run(
        this, [query, url](const CancellationToken&) { SmartFolder::save(url, SmartFolder::data(query)); },
        [this]() { reloadSidebar(); },
        [this](std::exception_ptr failure) {
            QString detail;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                detail = QString::fromUtf8(error.what());
            }
            Alert alert;
            alert.messageText = QStringLiteral("The search could not be saved");
            alert.informativeText = detail;
            SheetPresenter::shared().begin(window(), alert, {});
        });
}

// ---- Opening a smart-folder file ----

void BrowserWindowController::openSavedSearchFile(const FileURL& url)
{
    Tasks::shared().run(
        this, [url](const CancellationToken&) { return SmartFolder::read(url); },
        [this](SmartFolder folder) { navigateToSavedSearch(SavedSearch::file(std::move(folder)), true); },
        [this](std::exception_ptr failure) {
            QString detail;
            try {
                std::rethrow_exception(failure);
            } catch (const SmartFolder::Failure& notASmartFolder) {
                detail = notASmartFolder.detailText();
            } catch (const std::exception& error) {
                detail = QString::fromUtf8(error.what());
            }
            Alert alert;
            alert.messageText = QStringLiteral("This saved search can't be opened");
            alert.informativeText = detail;
            SheetPresenter::shared().begin(window(), alert, {});
        });
}

bool BrowserWindowController::isSavedSearchFile(const FileURL& url)
{
    return !url.hasDirectoryPath() && url.pathExtension() == "savedSearch";
}

} // namespace qs
