#include "app/BrowserWindowController.h"
#include "views/FileListOutline.h"

#include "app/AppDelegate.h"
#include "app/SessionSaveScheduler.h"
#include "browser/EmptyStateView.h"
#include "browser/PaneFocusStripe.h"
#include "browser/PaneRootView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/DefaultsValue.h"
#include "platform/foundation/UndoManager.h"
#include "settings/ViewPreferencesStore.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/PathField.h"
#include "views/PreviewPaneView.h"
#include "views/TruncatingLabel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace qs {

namespace {

FileURL homeFolder()
{
    return FileURL::fromPath(QDir::homePath(), true);
}

// Icon sizes of the icon grid, in points, by the stored preference.
double iconPointsFor(ViewPreferences::IconSize size)
{
    switch (size) {
    case ViewPreferences::IconSize::small:
        return 44;
    case ViewPreferences::IconSize::medium:
        return 64;
    case ViewPreferences::IconSize::large:
        return 104;
    }
    return 64;
}

} // namespace

template <typename View, typename... Args>
View* BrowserWindowController::makeUnplaced(Args&&... args)
{
    auto* view = new View(std::forward<Args>(args)...);
    m_unplaced.emplace_back(view);
    return view;
}

BrowserWindowController::BrowserWindowController(AppDelegate& app)
    : app(app)
    , rootView(makeUnplaced<PaneRootView>())
    , paneTitle(QStringLiteral("Maplecot Quillery"))
    , paneControls(makeUnplaced<QWidget>())
    , focusStripe(makeUnplaced<PaneFocusStripe>())
    , fileOperationsUndoManager(std::make_unique<UndoManager>(UndoManager::standardLevels))
    , pinButton(makeUnplaced<QPushButton>())
    , sidebarOutline(makeUnplaced<OutlineView>())
    , rightDockHost(makeUnplaced<QWidget>())
    , previewPane(makeUnplaced<PreviewPaneView>())
    , pathBar(makeUnplaced<QWidget>())
    , pathField(makeUnplaced<PathField>())
    , statusLabel(makeUnplaced<TruncatingLabel>(Qt::ElideMiddle))
    , cancelOperationButton(makeUnplaced<QPushButton>())
    , directory(homeFolder())
    , location(Location::folder(homeFolder()))
    , queryToken(QUuid::createUuid())
    , iconCollectionView(makeUnplaced<FileCollectionView>())
    , galleryFilmstrip(makeUnplaced<FileCollectionView>())
    , galleryPreviewIcon(makeUnplaced<QLabel>())
    , galleryNameLabel(makeUnplaced<TruncatingLabel>(Qt::ElideMiddle))
    , galleryInfoLabel(makeUnplaced<QLabel>())
    , emptyState(makeUnplaced<EmptyStateView>())
    , contextMenu(makeUnplaced<QMenu>())
    , table(makeUnplaced<FileTableView>())
{
    // The stack of the pane controls lays its items out in a row (the path bar's row is laid
    // out by the bar).
    new QHBoxLayout(paneControls);

    Defaults& defaults = Defaults::standard();
    iconPoints = iconPointsFor(ViewPreferencesStore::load(defaults).iconSize);
    showHiddenFiles = storedShowHiddenFiles();
    previewVisible = defaults.boolValue(previewVisibleKey).value_or(false);
    favoriteItems = loadFavorites();

    setActionHandler(QStringLiteral("performClose:"), [this](QObject*) {
        if (Window* shown = window())
            shown->performClose();
    });
    registerBrowsingActions();
    registerFileUndoActions();
    registerFileCommandActions();
    registerBatchRenameAndArchiveActions();
    registerCloudDownloadActions();
    registerShellActions();
    registerTransferActions();
    registerSearchActions();
    registerPaneActions();
    registerFileMenuActions();
    registerUpdateButtonActions();
    registerSelectionActions();
    registerTerminalActions();
    registerServerHistoryAndInfoActions();
}

BrowserWindowController::~BrowserWindowController()
{
    // The panes refer to each other without owning: a guest leaves its host's list, and a host
    // gives its guests' views and toolbars back before its window, which holds them, goes.
    if (host) {
        host->guests.erase(std::remove(host->guests.begin(), host->guests.end(), this), host->guests.end());
        if (host->ownWindow && ownToolbar && host->ownWindow->toolbar() == ownToolbar.data())
            host->ownWindow->setToolbar(host->ownToolbar);
        rootView->setParent(nullptr);
    }
    for (const QPointer<BrowserWindowController>& guest : guests) {
        if (!guest)
            continue;
        guest->host = nullptr;
        guest->rootView->setPaneController(nullptr);
        guest->rootView->setParent(nullptr);
    }
    guests.clear();
    if (ownWindow) {
        ownWindow->setDelegate(nullptr);
        if (ownToolbar && ownWindow->toolbar() != ownToolbar.data())
            ownWindow->setToolbar(nullptr);
    }
    ownWindow.reset();
    // A toolbar shown by no window (while another pane's showed) is still the pane's own.
    if (ownToolbar && !ownToolbar->parent())
        delete ownToolbar.data();
    for (const QPointer<QObject>& object : m_unplaced)
        if (object && !object->parent())
            delete object.data();
}

Window* BrowserWindowController::window() const
{
    if (host && host->ownWindow)
        return host->ownWindow.get();
    return ownWindow.get();
}

void BrowserWindowController::persistSession(const std::optional<DefaultsValue>& value, const QString& key)
{
    Defaults& defaults = Defaults::standard();
    if (value)
        defaults.set(key, *value);
    else
        defaults.remove(key);
    // The change reaches the file on the defaults' writer thread: a navigation never waits
    // for the disk (the file is written once more when the program quits).
    NotificationCenter::defaultCenter().post(sessionDidChangeNotification);
}

void BrowserWindowController::install(QWidget* view, QWidget* container)
{
    auto* layout = container->layout();
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(view);
    view->show();
}

WindowSnapshot BrowserWindowController::snapshot() const
{
    WindowSnapshot snapshot;
    snapshot.folder = directory.path();
    snapshot.viewMode = int64_t(viewMode);
    // A sidebar hidden only for pinning counts as shown.
    snapshot.sidebarVisible = sidebarVisible || sidebarHiddenForPane;
    snapshot.terminalVisible = terminalVisible;
    snapshot.rightDockVisible = rightDockVisible;
    snapshot.rightDockSelection = rightDockSelection;
    return snapshot;
}

} // namespace qs
