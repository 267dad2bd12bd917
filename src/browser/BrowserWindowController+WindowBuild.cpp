// Building a pane's window: the window with its fixed settings and frame, the toolbar, the
// tree of split views, the observers and callbacks the pane lives on, and the first folder.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/SessionFolder.h"
#include "browser/ColumnHeaderView.h"
#include "browser/GaplessSplitView.h"
#include "browser/PaneFocusStripe.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/WeakCallback.h"
#include "settings/ViewPreferencesStore.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/PreviewPaneView.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <algorithm>

namespace qs {

namespace {

std::optional<ViewMode> viewModeFrom(std::optional<int64_t> raw)
{
    return raw ? viewModeFromRawValue(*raw) : std::nullopt;
}

} // namespace

std::optional<FileURL> BrowserWindowController::launchDirectory(const std::vector<std::string>& arguments)
{
    const auto option = std::find(arguments.begin(), arguments.end(), "--open-at");
    if (option == arguments.end() || option + 1 == arguments.end() || (option + 1)->empty())
        return std::nullopt;
    // The path's bytes as given, never read as text: a name need not be UTF-8. A relative
    // path is taken in the working folder. Whether it names a folder is read by the launch, in
    // the background, before it chooses what to open.
    return FileURL::fromPath(*(option + 1), true).standardized();
}

std::optional<FileURL> BrowserWindowController::restoredFolder(const std::optional<FileURL>& launchedAt)
{
    if (launchedAt)
        return std::nullopt;
    const std::optional<QString> text = Defaults::standard().stringValue(lastFolderPathKey);
    // Whether it is still a folder is read by the window's first navigation, in the background.
    return text ? SessionFolder::fromDefaultsText(*text) : std::nullopt;
}

void BrowserWindowController::showWindow(const WindowStart& start)
{
    const std::optional<FileURL> lastFolder = restorePanelsBeforeWindow(start);
    makeWindow();
    placeWindow(start);
    installToolbar();
    buildViewTree();
    connectCallbacks();
    restoreViewMode(start);
    showFirstFolder(start, lastFolder);
    // Until the first folder's listing arrives the window says it is reading.
    updateEmptyState();
    updateStatusLine();
    restorePanelsAfterFirstFolder(start);
    nameViewsForAccessibility();
    installColumnHeader();
    observeViewPreferences();
    ownWindow->makeFirstResponder(table);
}

std::optional<FileURL> BrowserWindowController::restorePanelsBeforeWindow(const WindowStart& start)
{
    // The sidebar's visibility decides how the view tree is built, so it is known first.
    std::optional<FileURL> lastFolder;
    if (start.kind == WindowStart::Kind::lastSession) {
        lastFolder = restoredFolder(std::nullopt);
        if (const auto stored = Defaults::standard().boolValue(sidebarVisibleKey))
            sidebarVisible = *stored;
    } else if (start.kind == WindowStart::Kind::restored) {
        sidebarVisible = start.snapshot.sidebarVisible;
    }
    return lastFolder;
}

void BrowserWindowController::makeWindow()
{
    // The window with its fixed settings, the pane behind it in the responder chain.
    ownWindow = std::make_unique<Window>();
    Window& window = *ownWindow;
    window.setFrame(QRect(QPoint(0, 0), contentSize));
    window.setTitle(paneTitle);
    window.setDelegate(this);
    setNextResponder(window.nextResponder());
    window.setNextResponder(this);
    window.setTabbingMode(TabbingMode::preferred);
    window.setTabbingIdentifier(tabbingIdentifier);
    window.setMinimumSize(minimumSize);
}

void BrowserWindowController::placeWindow(const WindowStart& start)
{
    // Screen y grows downwards here, so "26 pt down" adds to y.
    Window& window = *ownWindow;
    switch (start.kind) {
    case WindowStart::Kind::folder:
        if (!window.setFrameUsingName(frameAutosaveName))
            window.center();
        window.setFrame(window.frame().translated(cascadeOffset, cascadeOffset));
        break;
    case WindowStart::Kind::restored:
        if (start.frame && window.setFrameFromText(*start.frame))
            break;
        if (!window.setFrameUsingName(frameAutosaveName))
            window.center();
        break;
    case WindowStart::Kind::lastSession:
        window.setFrameAutosaveName(frameAutosaveName);
        if (!window.setFrameUsingName(frameAutosaveName))
            window.center();
        break;
    }
}

void BrowserWindowController::installToolbar()
{
    // The toolbar, the tab's pin button, and the selection info that follows the focus.
    ownToolbar = makeToolbar();
    refreshUpdateButton(); // a new pane shows an update already known
    ownWindow->setToolbar(ownToolbar);
    makePinButton();

    firstResponderObservation = connect(ownWindow.get(), &Window::firstResponderChanged, this,
        whileAlive(this, [](BrowserWindowController& pane) {
            pane.firstResponderChanged();
            pane.refreshSelectionInfo();
        }));
}

void BrowserWindowController::buildViewTree()
{
    centerColumnSplit = new SplitView(Qt::Vertical);
    centerColumnSplit->addArrangedSubview(makeFileDisplay());
    terminalContainer = new QWidget;
    m_unplaced.emplace_back(terminalContainer.data());
    rightDockContainer = makeRightDock();
    m_unplaced.emplace_back(rightDockContainer.data());
    centerRightSplit = new GaplessSplitView(Qt::Horizontal);
    centerRightSplit->addArrangedSubview(centerColumnSplit);
    if (previewVisible)
        centerRightSplit->addArrangedSubview(previewPane);
    sidebarContainer = makeSidebar();
    m_unplaced.emplace_back(sidebarContainer.data());
    contentSplit = new GaplessSplitView(Qt::Horizontal);
    if (sidebarVisible)
        contentSplit->addArrangedSubview(sidebarContainer);
    contentSplit->addArrangedSubview(centerRightSplit);

    // The stripe lies over the top of the split, in the same cell of the root's grid.
    auto* rootLayout = new QGridLayout(rootView);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    rootLayout->addWidget(contentSplit, 0, 0);
    rootLayout->addWidget(makePathBar(), 1, 0);
    rootLayout->setRowStretch(0, 1);
    rootLayout->addWidget(focusStripe, 0, 0, Qt::AlignTop);
    focusStripe->hide();
    install(rootView, ownWindow->contentView());

    if (sidebarVisible) {
        const int frameWidth = ownWindow->frame().width();
        const int width = frameWidth > 0 ? frameWidth : contentSize.width();
        contentSplit->setSizes({sidebarWidth, width - sidebarWidth - GaplessSplitView::gap});
    }
    updateHoldingPriorities();
    updatePanelToggleControl();
}

void BrowserWindowController::connectCallbacks()
{
    // Each callback holds the pane weakly.
    searchSuggestions.onCommit = whileAlive(this, [](BrowserWindowController& pane, const SearchQuery& query) {
        pane.runSearch(query, true);
    });
    directoryWatcher.onChange = whileAlive(this, &BrowserWindowController::handleDirectoryChangedOnDisk);
    directoryWatcher.onUnmount = whileAlive(this, [](BrowserWindowController& pane) { pane.handleVolumeUnmounted(true); });
    sidebarWatches.onChange = whileAlive(this, &BrowserWindowController::rescanSidebar);
    contentWatches.onChange = whileAlive(this, &BrowserWindowController::contentFolderChangedOnDisk);
    if (Application* application = Application::shared())
        activationObserver = connect(application, &Application::didBecomeActive, this,
            whileAlive(this, &BrowserWindowController::refreshFromDisk));

    // A key the pane is gone for is not consumed.
    if (KeyMonitor* keys = KeyMonitor::shared())
        keyMonitor = keys->addLocalKeyDownMonitor(whileAlive(this, &BrowserWindowController::handleKeyDown));
    connectDropsAndDrags();
}

void BrowserWindowController::restoreViewMode(const WindowStart& start)
{
    Defaults& defaults = Defaults::standard();
    if (start.kind == WindowStart::Kind::lastSession) {
        if (defaults.kind(lastViewModeKey) == DefaultsKind::Integer)
            if (const auto mode = viewModeFrom(defaults.integerValue(lastViewModeKey)))
                switchViewMode(*mode, false);
    } else if (start.kind == WindowStart::Kind::restored) {
        if (const auto mode = viewModeFrom(start.snapshot.viewMode))
            switchViewMode(*mode, false);
    }
}

void BrowserWindowController::showFirstFolder(const WindowStart& start, const std::optional<FileURL>& lastFolder)
{
    FileURL first = directory;
    if (start.kind == WindowStart::Kind::folder) {
        first = start.folderURL;
    } else if (start.kind == WindowStart::Kind::restored) {
        // Kept as the pane's folder, so that a session saved before the check answers still
        // names it; the delegate navigates once the folder was checked.
        directory = FileURL::fromPath(start.snapshot.folder, true);
        // Named after its folder meanwhile: the check may wait long on a mount that hangs.
        setPaneTitle(directory.isRoot() ? QStringLiteral("/") : directory.lastPathComponentDisplay(), std::nullopt);
        return;
    } else if (lastFolder) {
        first = *lastFolder;
    }
    navigate(first, true);
}

void BrowserWindowController::restorePanelsAfterFirstFolder(const WindowStart& start)
{
    // The terminal and the dock's tools start in the folder shown, so they wait for the first
    // navigation to show one (the first folder is read in the background).
    Defaults& defaults = Defaults::standard();
    bool showTerminal = false, showDock = false;
    if (start.kind == WindowStart::Kind::lastSession) {
        showTerminal = defaults.boolValue(terminalVisibleKey).value_or(false);
        showDock = defaults.boolValue(rightDockVisibleKey).value_or(false);
        if (showDock)
            rightDockSelection = int(defaults.integerValue(rightDockSelectionKey).value_or(0));
    } else if (start.kind == WindowStart::Kind::restored) {
        showTerminal = start.snapshot.terminalVisible;
        showDock = start.snapshot.rightDockVisible;
        if (showDock)
            rightDockSelection = int(start.snapshot.rightDockSelection);
    }
    if (showTerminal || showDock)
        m_panelsAwaitingFolder = PanelsAwaitingFolder {showTerminal, showDock};
}

void BrowserWindowController::openPanelsAwaitingFolder()
{
    const std::optional<PanelsAwaitingFolder> panels = std::exchange(m_panelsAwaitingFolder, std::nullopt);
    if (!panels)
        return;
    if (panels->terminal && !terminalVisible)
        toggleTerminalPane(directory);
    if (panels->dock && !rightDockVisible)
        toggleRightDock();
}

void BrowserWindowController::nameViewsForAccessibility()
{
    table->setAccessibleName(QStringLiteral("Files"));
    iconCollectionView->setAccessibleName(QStringLiteral("Files as icons"));
    galleryFilmstrip->setAccessibleName(QStringLiteral("Gallery strip"));
    if (columnBrowser)
        columnBrowser->setAccessibleName(QStringLiteral("Files in columns"));
    sidebarOutline->setAccessibleName(QStringLiteral("Sidebar"));
    statusLabel->setAccessibleName(QStringLiteral("Status"));
}

void BrowserWindowController::installColumnHeader()
{
    // The list's header reports divider double-clicks and brackets column drags; its context
    // menu is filled afresh each time it opens.
    auto* header = qobject_cast<ColumnHeaderView*>(table->header());
    if (!header) {
        header = new ColumnHeaderView(table);
        table->setHeaderView(header);
    }
    header->onDividerDoubleClick = whileAlive(this, &BrowserWindowController::fitShownColumn);
    header->onDragBegan = whileAlive(this, [](BrowserWindowController& pane) {
        pane.headerDragging = true;
        pane.columnsDirty = false;
    });
    header->onDragEnded = whileAlive(this, &BrowserWindowController::headerDragEnded);
    auto* headerMenu = new QMenu(header);
    headerMenu->setObjectName(QStringLiteral("columnHeader"));
    connect(headerMenu, &QMenu::aboutToShow, this,
        whileAlive(this, [headerMenu](BrowserWindowController& pane) { pane.populateColumnHeaderMenu(headerMenu); }));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, headerMenu,
        [header, headerMenu](const QPoint& point) { headerMenu->popup(header->mapToGlobal(point)); });

    // Columns moved or resized by the user's drag mark the layout for saving.
    // The connections end with the pane, their context.
    const auto markDirty = whileAlive(this, [](BrowserWindowController& pane) {
        if (!pane.applyingColumnLayout && pane.headerDragging)
            pane.columnsDirty = true;
    });
    connect(header, &QHeaderView::sectionMoved, this, markDirty);
    connect(header, &QHeaderView::sectionResized, this, markDirty);
    connect(header, &QHeaderView::sectionResized, this,
        whileAlive(this, [](BrowserWindowController& pane, int column, int, int width) {
            pane.tableColumnResized(column, width);
        }));
}

void BrowserWindowController::observeViewPreferences()
{
    // Every pane shows the view preferences as they are saved, and as they stand now.
    preferenceObserver = NotificationCenter::defaultCenter().addObserver(quillStackViewPreferencesDidChange,
        whileAlive(this, &BrowserWindowController::applyViewPreferences));
    applyViewPreferences();
    hiddenFilesObserver = NotificationCenter::defaultCenter().addObserver(showHiddenFilesDidChange,
        whileAlive(this, [](BrowserWindowController& pane, const Notification& note) {
            pane.setShowHiddenFiles(note.userInfo.value(QStringLiteral("show")).toBool());
        }));
}

void BrowserWindowController::tearDown()
{
    // Runs once: from the window's close, or at termination with the window still open.
    if (isTornDown)
        return;
    isTornDown = true;

    directoryWatcher.onChange = nullptr;
    directoryWatcher.onUnmount = nullptr;
    directoryWatcher.stop();
    sidebarWatches.onChange = nullptr;
    sidebarWatches.stop();
    contentWatches.onChange = nullptr;
    contentWatches.stop();
    if (activationObserver)
        disconnect(*activationObserver);
    activationObserver.reset();
    if (keyMonitor && KeyMonitor::shared())
        KeyMonitor::shared()->removeMonitor(*keyMonitor);
    keyMonitor.reset();
    columnDragSource.reset();
    downloadWatch.cancel();
    for (ObserverToken& token : volumeObservers)
        token.remove();
    volumeObservers.clear();
    if (quickLookKeyObserver)
        disconnect(*quickLookKeyObserver);
    quickLookKeyObserver.reset();
    endQuickLookControl();
    preferenceObserver.remove();
    hiddenFilesObserver.remove();
    if (firstResponderObservation)
        disconnect(*firstResponderObservation);
    firstResponderObservation.reset();
    // Running terminals are asked to end; none is waited for.
    endTerminalSessions();

    // The window goes back to how it was before the pane joined it. A pane that never built
    // its window has nothing to give back.
    if (ownWindow) {
        if (ownWindow->delegate() == this)
            ownWindow->setDelegate(nullptr);
        if (ownWindow->nextResponder() == this)
            ownWindow->setNextResponder(Responder::nextResponder());
    }
}

void BrowserWindowController::windowDidMove(Window&)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("QuillstackSessionDidChange"));
}

void BrowserWindowController::windowDidEndLiveResize(Window&)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("QuillstackSessionDidChange"));
}

} // namespace qs
