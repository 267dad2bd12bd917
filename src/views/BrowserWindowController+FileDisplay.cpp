// The file display as it stands until the view modes are built: the four views over one
// file-system model, one shown at a time, with the empty-state message over them.
#include "app/BrowserWindowController.h"
#include "browser/EmptyStateView.h"
#include "platform/appkit/Symbols.h"
#include "settings/ViewPreferencesStore.h"
#include "platform/foundation/Defaults.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/BrowseStatus.h"
#include "views/NavigationHistory.h"

#include <QColumnView>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qs {

namespace {

QFileSystemModel* fileModelOf(const FileTableView* table)
{
    return qobject_cast<QFileSystemModel*>(table->model());
}

} // namespace

QWidget* BrowserWindowController::makeFileDisplay()
{
    auto* model = new QFileSystemModel(this);
    model->setReadOnly(true);
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | (showHiddenFiles ? QDir::Hidden : QDir::Filters()));

    table->setModel(model);
    table->setUniformRowHeights(true);
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    fileScrollView = table;

    iconCollectionView->setModel(model);
    iconCollectionView->setViewMode(QListView::IconMode);
    iconCollectionView->setResizeMode(QListView::Adjust);
    iconCollectionView->setIconSize(QSize(int(iconPoints), int(iconPoints)));
    iconScrollView = iconCollectionView;

    columnBrowser = new QColumnView;
    columnBrowser->setModel(model);

    galleryContainer = new QWidget;
    auto* gallery = new QVBoxLayout(galleryContainer);
    gallery->addWidget(galleryPreviewIcon, 1, Qt::AlignCenter);
    gallery->addWidget(galleryNameLabel, 0, Qt::AlignHCenter);
    gallery->addWidget(galleryInfoLabel, 0, Qt::AlignHCenter);
    galleryFilmstrip->setModel(model);
    galleryFilmstrip->setViewMode(QListView::IconMode);
    galleryFilmstrip->setFlow(QListView::LeftToRight);
    galleryFilmstrip->setWrapping(false);
    galleryFilmstrip->setFixedHeight(96);
    gallery->addWidget(galleryFilmstrip);

    auto* views = new QStackedWidget;
    views->setObjectName(QStringLiteral("fileViews"));
    // In the order of the view modes' raw values.
    views->addWidget(iconCollectionView);
    views->addWidget(table);
    views->addWidget(columnBrowser);
    views->addWidget(galleryContainer);
    views->setCurrentIndex(int(viewMode));

    auto* display = new QWidget;
    display->setObjectName(QStringLiteral("fileDisplay"));
    auto* layout = new QGridLayout(display);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(views, 0, 0);
    layout->addWidget(emptyState, 0, 0, Qt::AlignCenter);
    emptyState->symbol()->setPixmap(Symbols::icon(QStringLiteral("folder")).pixmap(EmptyStateView::symbolSize));
    emptyState->title()->setText(QStringLiteral("Empty Folder"));
    emptyState->hide();

    connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString&) { updateStatus(); });
    return display;
}

void BrowserWindowController::switchViewMode(ViewMode mode, bool remember)
{
    viewMode = mode;
    if (auto* views = table->parentWidget() ? qobject_cast<QStackedWidget*>(table->parentWidget()) : nullptr)
        views->setCurrentIndex(int(mode));
    persistSession(DefaultsValue(int64_t(mode)), lastViewModeKey);
    updatePanelToggleControl();
}

void BrowserWindowController::applyViewPreferences()
{
    const ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    switch (preferences.iconSize) {
    case ViewPreferences::IconSize::small:
        iconPoints = 44;
        break;
    case ViewPreferences::IconSize::medium:
        iconPoints = 64;
        break;
    case ViewPreferences::IconSize::large:
        iconPoints = 104;
        break;
    }
    iconCollectionView->setIconSize(QSize(int(iconPoints), int(iconPoints)));
}

void BrowserWindowController::updateStatus()
{
    const QFileSystemModel* model = fileModelOf(table);
    if (!model)
        return;
    const int count = model->rowCount(table->rootIndex());
    BrowseStatus::State state;
    state.shown = count;
    state.total = count;
    state.filter = filterText;
    state.cut = int(cutItems.size());
    if (location.kind() != Location::Kind::folder)
        state.limit = queryResultLimit;
    QString text = BrowseStatus::line(state);
    if (!treeNotice.isEmpty())
        text += QStringLiteral(" — ") + treeNotice;
    statusLabel->setText(text);
    emptyState->setVisible(count == 0 && location.kind() == Location::Kind::folder);
}

void BrowserWindowController::navigate(const FileURL& url, bool record, const std::optional<FileURL>&)
{
    directory = url;
    finishNavigation(Location::folder(url), record);
}

void BrowserWindowController::finishNavigation(const Location& to, bool record)
{
    location = to;
    if (record) {
        NavigationHistory recorded{std::move(history), historyIndex};
        recorded.record(to);
        history = std::move(recorded.entries);
        historyIndex = recorded.index;
    }
    if (const FileURL* folder = to.folderURL()) {
        const QString name = folder->path() == "/" ? QStringLiteral("/") : folder->lastPathComponentDisplay();
        setPaneTitle(name.isEmpty() ? QStringLiteral("Maplecot Quillery") : name, *folder);
        persistSession(DefaultsValue(QString::fromStdString(folder->path())), lastFolderPathKey);
        directoryWatcher.start(*folder);
        if (QFileSystemModel* model = fileModelOf(table)) {
            const QModelIndex root = model->setRootPath(QString::fromStdString(folder->path()));
            table->setRootIndex(root);
            iconCollectionView->setRootIndex(root);
            galleryFilmstrip->setRootIndex(root);
            if (columnBrowser)
                columnBrowser->setRootIndex(root);
        }
    } else {
        directoryWatcher.stop();
        setPaneTitle(queryLocationTitle(to).value_or(QString()), std::nullopt);
    }
    filterText.clear();
    filterIsLive = false;
    updatePathBar();
    updateStatus();
}

void BrowserWindowController::handleDirectoryChangedOnDisk()
{
    // The file-system model follows the folder itself; the status line catches up.
    updateStatus();
}

void BrowserWindowController::refreshFromDisk()
{
    updateStatus();
}

void BrowserWindowController::updateContentWatches() { }
void BrowserWindowController::applySorting() { }
void BrowserWindowController::showSortIndicator(const QString&, bool) { }
void BrowserWindowController::sortDescriptorsDidChange() { }
void BrowserWindowController::applyFilter(bool) { }
void BrowserWindowController::updateEmptyState() { }
void BrowserWindowController::reloadFileViews() { }
QWidget* BrowserWindowController::currentFileView() const { return table; }
void BrowserWindowController::setIconSize(int) { }
void BrowserWindowController::setBusy(bool value) { busy = value; }

void BrowserWindowController::refreshSelectionInfo() { }

} // namespace qs
