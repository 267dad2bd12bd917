// The file display: the four views stacked in the pane, switching between them, the view
// preferences, the empty state and the status line.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "browser/EmptyStateView.h"
#include "model/FileListNode.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/DefaultsValue.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "views/BrowseStatus.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/TruncatingLabel.h"
#include "views/ViewsTrace.h"

#include <array>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qs {

namespace {

// The empty-state message sits this far above the display's centre.
constexpr int emptyStateLift = 16;

struct IconSizeSpec {
    double points;
    QSize item;
};

IconSizeSpec iconSizeSpec(ViewPreferences::IconSize size)
{
    switch (size) {
    case ViewPreferences::IconSize::small:
        return {44, {88, 96}};
    case ViewPreferences::IconSize::large:
        return {104, {148, 156}};
    case ViewPreferences::IconSize::medium:
        break;
    }
    return {64, {108, 112}};
}

} // namespace

QWidget* BrowserWindowController::makeFileDisplay()
{
    fileScrollView = makeFileList();

    iconScrollView = makeIconGrid();
    makeColumnBrowser();
    makeGalleryView();

    // The four views lie on top of each other; only the list shows at first.
    auto* display = new QWidget;
    display->setObjectName(QStringLiteral("fileDisplay"));
    auto* layout = new QGridLayout(display);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* view : shownViews()) {
        layout->addWidget(view, 0, 0);
        view->setVisible(view == fileScrollView);
    }
    auto* emptyHolder = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 2 * emptyStateLift);
    emptyLayout->addWidget(emptyState, 0, Qt::AlignCenter);
    emptyHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(emptyHolder, 0, 0);
    emptyState->hide();

    for (QWidget* view : {static_cast<QWidget*>(table), static_cast<QWidget*>(iconCollectionView),
             static_cast<QWidget*>(galleryFilmstrip), static_cast<QWidget*>(columnBrowser.data())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& point) { showContextMenu(view, point); });
    }
    return display;
}

std::array<QWidget*, 4> BrowserWindowController::shownViews() const
{
    return {iconScrollView, fileScrollView, columnBrowser, galleryContainer};
}

QWidget* BrowserWindowController::currentFileView() const
{
    switch (viewMode) {
    case ViewMode::icons:
        return iconCollectionView;
    case ViewMode::columns:
        return columnBrowser;
    case ViewMode::gallery:
        return galleryFilmstrip;
    case ViewMode::list:
        break;
    }
    return table;
}

void BrowserWindowController::switchViewMode(ViewMode mode, bool remember)
{
    if (remember && location.kind() == Location::Kind::folder)
        FolderViewSettings::write(directory, mode, std::nullopt, std::nullopt);
    // The pane has one selection: the view that comes shows what the view that goes had.
    const PaneSelection selection = shownSelection();
    viewMode = mode;
    persistSession(DefaultsValue(int64_t(mode)), lastViewModeKey);
    updatePanelToggleControl();
    const std::array<QWidget*, 4> views = shownViews();
    for (QWidget* view : views)
        if (view)
            view->setVisible(view == views[size_t(mode)]);
    if (mode == ViewMode::columns)
        reloadColumnBrowser();
    showSelectionInCurrentView(selection);
    if (mode == ViewMode::gallery)
        updateGalleryPreview();
    if (Window* shownIn = window())
        shownIn->makeFirstResponder(currentFileView());
    updateEmptyState();
    updateStatus();
    updateContentWatches();
}

void BrowserWindowController::applyViewPreferences()
{
    const ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    const IconSizeSpec size = iconSizeSpec(preferences.iconSize);
    iconPoints = size.points;
    iconSizeTag = int(preferences.iconSize);
    iconGridItemSize = size.item;
    applyIconGridItemSize();
    applyColumnLayout(rememberedLayout.value_or(preferences.layout()));
}

void BrowserWindowController::setIconSize(int tag)
{
    if (tag < 0 || tag > 2)
        return;
    ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    preferences.iconSize = ViewPreferences::IconSize(tag);
    ViewPreferencesStore::save(preferences, Defaults::standard(), true);
}

void BrowserWindowController::updateEmptyState()
{
    const size_t count = viewMode == ViewMode::list && treeFilterActive() ? listTree.roots().size() : items.size();
    table->setAlternatingRowColors(count > 0);
    const bool rootHasFolder = std::any_of(listTree.roots().begin(), listTree.roots().end(),
        [](const auto& node) { return node->item.isDirectory && !node->item.isPackage; });
    setTreeControlEnabled(viewMode == ViewMode::list && listCanOpenFolders() && rootHasFolder);
    if (viewMode == ViewMode::columns || count > 0) {
        emptyState->hide();
        return;
    }
    const bool isQuery = location.kind() != Location::Kind::folder;
    QString symbol;
    QString text;
    // While the pane's own operation puts items into the shown folder or takes them out, an
    // empty list is not yet what the folder holds: it is read as the items move.
    if (isReadingFolder() || operationChangesShownFolder()) {
        symbol = QStringLiteral("hourglass");
        text = BrowseStatus::empty(BrowseStatus::Kind::reading());
    } else if (gathering) {
        symbol = QStringLiteral("magnifyingglass");
        text = BrowseStatus::empty(BrowseStatus::Kind::searching(QStringLiteral("This Computer")));
    } else if (!filterText.isEmpty()) {
        symbol = QStringLiteral("line.3.horizontal.decrease");
        text = BrowseStatus::empty(BrowseStatus::Kind::filtered(filterText, isQuery));
    } else if (location.kind() == Location::Kind::recents) {
        symbol = QStringLiteral("clock");
        text = BrowseStatus::empty(BrowseStatus::Kind::noRecents());
    } else if (const SavedSearch* saved = location.savedSearch()) {
        symbol = saved->tagCase() ? QStringLiteral("circle.fill")
            : saved->isShared()   ? QStringLiteral("person.2")
                                  : QStringLiteral("folder.badge.gearshape");
        text = BrowseStatus::empty(BrowseStatus::Kind::message(saved->emptyStateText()));
    } else if (isQuery) {
        // A search names where it looked; other queries have no place to name.
        const SearchQuery* search = location.searchQuery();
        symbol = QStringLiteral("magnifyingglass");
        text = BrowseStatus::empty(BrowseStatus::Kind::noResults(
            search ? std::optional<QString>(search->scopeDescription()) : std::nullopt));
    } else {
        symbol = QStringLiteral("folder");
        text = BrowseStatus::empty(BrowseStatus::Kind::folderEmpty());
    }
    emptyState->symbol()->setPixmap(Symbols::icon(symbol).pixmap(EmptyStateView::symbolSize));
    emptyState->symbol()->setAccessibleDescription(text);
    emptyState->title()->setText(text);
    emptyState->show();
}

bool BrowserWindowController::isReadingFolder() const
{
    if (history.entries.empty())
        return true;
    return gathering && location.kind() == Location::Kind::folder;
}

void BrowserWindowController::reloadFileViews()
{
    isReloadingListRows = true;
    table->reloadData();
    restoreOpenFolders();
    isReloadingListRows = false;
    iconCollectionView->reloadData();
    galleryFilmstrip->reloadData();
    columnChildrenCache.clear();
    if (viewMode == ViewMode::columns) {
        // The columns are made afresh for the new items; the first column's rows still there
        // stay selected, and a folder among them opens its column again.
        PaneSelection selectedFirst;
        if (columnBrowser) {
            for (const int row : columnBrowser->selectedRowIndexes(0))
                if (const std::optional<FileURL> url = columnBrowser->item(row, 0))
                    selectedFirst.items.push_back(*url);
            if (const QListView* first = columnBrowser->columnView(0))
                selectedFirst.current = columnBrowser->item(first->currentIndex().row(), 0);
        }
        reloadColumnBrowser();
        if (!selectedFirst.items.empty())
            showSelectionInCurrentView(selectedFirst);
    }
    updateGalleryPreview();
    updateContentWatches();
}

void BrowserWindowController::updateStatus()
{
    updateStatusLine();
    refreshPreviewPane();
    refreshSelectionInfo();
}

void BrowserWindowController::updateStatusLine()
{
    QString text;
    if (busy) {
        // A quit the user agreed to waits for this operation, and says how to end it now.
        const QString quitNote = app.quitPending ? BrowseStatus::quitWaitingNote() : QString();
        if (operationBytes) {
            // In a narrow pane the name is shortened in the middle; the figures stay whole.
            statusLabel->setTextShortening(QStringLiteral("Copying "),
                PlainText::displayName(operationBytes->first),
                QStringLiteral(": ") + ByteCountFormatter::fileString(operationBytes->second) + QStringLiteral("…") + quitNote);
            cancelOperationButton->setVisible(bool(cancelCurrentOperation));
            return;
        }
        if (!operationProgress)
            text = QStringLiteral("Working…");
        else
            text = QStringLiteral("Transferring %1 of %2…").arg(CountFormatter::string(operationProgress->first), CountFormatter::string(operationProgress->second));
        text += quitNote;
    } else {
        const std::shared_ptr<const std::vector<FileURL>> shared = sharedSelectedURLs();
        const std::vector<FileURL>& selected = *shared;
        BrowseStatus::State state;
        state.shown = int(items.size());
        state.total = int(allItems.size());
        state.filter = filterText;
        state.selected = int(selected.size());
        state.cut = int(cutItems.size());
        // A query's cap is told only while a query is shown: a folder lists all it holds.
        if (location.kind() != Location::Kind::folder)
            state.limit = queryResultLimit;
        // The cloud state costs a request per item, so large selections are not counted.
        constexpr size_t cloudCountLimit = 200;
        if (directoryIsUbiquitous && selected.size() <= cloudCountLimit)
            state.cloudOnly = int(std::count_if(selected.begin(), selected.end(),
                [](const FileURL& url) { return FileItem::cloudState(url) == CloudState::cloudOnly; }));
        text = isReadingFolder() ? BrowseStatus::readingLine() : BrowseStatus::line(state);
        if (!listTree.notice().isEmpty())
            text += QStringLiteral(" — ") + listTree.notice();
    }
    statusLabel->setText(text);
    cancelOperationButton->setVisible(bool(cancelCurrentOperation));
}

void BrowserWindowController::setBusyFollowingDisk()
{
    setBusy(true);
    busyFollowsDisk = true;
    updateEmptyState();
    updateStatus();
}

void BrowserWindowController::setBusy(bool value)
{
    const bool finished = busy && !value;
    if (busy != value)
        qCDebug(viewsTrace) << (value ? "pane busy with an operation" : "pane's operation ended");
    busy = value;
    if (!value)
        busyFollowsDisk = false;
    if (!finished)
        return;
    // A window close or a quit that waited for this pane's operation goes ahead once no pane
    // it waited for is still working.
    BrowserWindowController* owner = host ? host.data() : this;
    owner->closeIfDoneWaiting();
    // Any pane's end answers a waiting quit once none is busy, also a pane that became busy
    // after the user agreed to quit.
    terminateAfterOperationFinishes = false;
    app.operationDidEnd();
}

} // namespace qs
