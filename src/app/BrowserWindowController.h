#pragma once

#include "app/WindowSnapshot.h"
#include "model/DirectoryWatcher.h"
#include "model/FileItem.h"
#include "model/FileItemList.h"
#include "model/FileTree.h"
#include "model/FolderWatchSet.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/DefaultsValue.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "search/SearchSuggestionsPanel.h"
#include "search/SidebarItem.h"
#include "search/SpotlightGather.h"
#include "settings/ColumnLayout.h"
#include "settings/FolderViewStyle.h"
#include "settings/ViewMode.h"
#include "views/Location.h"

#include <QPointer>
#include <QWidget>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QColumnView>
#include <QLineEdit>
#include <QString>
#include <QUuid>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QUndoStack;
class QWidget;
class QAbstractButton;
class QAbstractItemView;
class QAbstractScrollArea;
class QColumnView;
class QLineEdit;
class QTreeView;

namespace qs {

class AppDelegate;
class ClickableBarView;
class ColumnDragSource;
class EmptyStateView;
class FileCollectionView;
class FileListNode;
struct FileListCell;
class FileListOutline;
struct NavigationJob;
struct NavigationListing;
class FileTableView;
class PaneFocusStripe;
class PaneRootView;
class PathField;
class PreviewPaneView;
class SegmentedControl;
class SelectionInfoView;
class SidebarNode;
class SplitView;
class TerminalPanelView;
class TerminalSession;

// The browser pane: one per pane of a browser window. It owns its window while it is alone in
// its tab, sits in the responder chain right behind that window, and is the hub that every
// feature of a pane hangs on. This header owns the pane's stored state; each feature defines
// its members in its own file, in the subsystem it belongs to
// (browser/BrowserWindowController+WindowBuild.cpp, ...). Main thread only.
class BrowserWindowController : public Responder, public WindowDelegate {
    Q_OBJECT
    // Views made by the initialiser that have no parent until the window build places them;
    // whatever is still unplaced when the pane goes is deleted with it. First, so that it
    // exists before the fixed views are made.
    std::vector<QPointer<QObject>> m_unplaced;

public:
    // How a pane's window starts.
    struct WindowStart {
        enum class Kind { folder, restored, lastSession };
        Kind kind = Kind::lastSession;
        FileURL folderURL; // folder
        WindowSnapshot snapshot; // restored
        std::optional<QString> frame; // restored: the saved-frame text of the group

        static WindowStart atFolder(FileURL url) { return {Kind::folder, std::move(url), {}, {}}; }
        static WindowStart restored(WindowSnapshot snapshot, std::optional<QString> frame)
        {
            return {Kind::restored, {}, std::move(snapshot), std::move(frame)};
        }
        static WindowStart lastSession() { return {}; }
    };

    // Fixed window settings.
    static constexpr QSize contentSize{1080, 700};
    static constexpr QSize minimumSize{760, 440};
    // A window opened at a folder sits this far right of and below the autosaved frame, so it
    // does not hide the window it was opened from.
    static constexpr int cascadeOffset = 26;
    static constexpr int sidebarWidth = 212;
    static inline const QString frameAutosaveName = QStringLiteral("QuillstackMainWindow");
    static inline const QString tabbingIdentifier = QStringLiteral("QuillstackBrowser");

    // Pane keys of the user defaults.
    static inline const QString lastFolderPathKey = QStringLiteral("QuillstackLastFolderPath");
    static inline const QString lastViewModeKey = QStringLiteral("QuillstackLastViewMode");
    static inline const QString sidebarVisibleKey = QStringLiteral("QuillstackSidebarVisible");
    static inline const QString previewVisibleKey = QStringLiteral("QuillstackPreviewVisible");
    static inline const QString terminalVisibleKey = QStringLiteral("QuillstackTerminalVisible");
    static inline const QString rightDockVisibleKey = QStringLiteral("QuillstackRightDockVisible");
    static inline const QString rightDockSelectionKey = QStringLiteral("QuillstackRightDockSelection");

    explicit BrowserWindowController(AppDelegate& app);
    ~BrowserWindowController() override;

    // The window the pane shows in: the host's own window for a guest whose host has one.
    Window* window() const;

    // Stores a pane setting in the standard defaults (removes the key for nothing),
    // synchronises, and announces the session change.
    static void persistSession(const std::optional<DefaultsValue>& value, const QString& key);
    // Adds the view to the container, filling it edge to edge.
    static void install(QWidget* view, QWidget* container);

    // Building the window (browser/BrowserWindowController+WindowBuild.cpp).
    void showWindow(const WindowStart& start);
    // The folder after the first "--open-at" of the arguments, when it names a folder.
    static std::optional<FileURL> launchDirectory();
    static std::optional<FileURL> launchDirectory(const QStringList& arguments);
    // The last folder shown (QuillstackLastFolderPath), when no launch folder was given and it
    // still names a folder.
    static std::optional<FileURL> restoredFolder(const std::optional<FileURL>& launchedAt);
    WindowSnapshot snapshot() const;

    // The window of the pane's tab (the host's for a guest).
    Window* browserWindow() const { return window(); }
    void setPaneTitle(const QString& title, const std::optional<FileURL>& representing);

    // Stand-ins of later features, each the least that lets the window build and run.
    QWidget* makeSidebar();
    QWidget* makeFileDisplay();
    QWidget* makePathBar();
    QWidget* makeRightDock();
    QToolBar* makeToolbar();
    void makePinButton();
    void updateHoldingPriorities();
    void updatePanelToggleControl();
    void switchViewMode(ViewMode mode, bool remember);

    // ---- Navigation and history (views/BrowserWindowController+Navigation.cpp) ----
    // Shows the folder (following a folder link), opens a file with its application, or
    // refreshes the shown folder in place; lists it in the background.
    void navigate(const FileURL& url, bool record, const std::optional<FileURL>& thenSelect = std::nullopt);
    // Switches the pane to the location: history, sort order, title, watcher, filter, views.
    void finishNavigation(const Location& to, bool record);
    // Re-enters the current location without recording it.
    void reloadLocation();
    // History and Go Up: back and forward re-enter an entry without recording it; Go Up beeps
    // where there is no enclosing folder.
    void goBack();
    void goForward();
    void goUp();
    void showEnclosingFolder();
    void openSelectedItem();
    void open(const FileURL& url);
    void tableDoubleClicked();
    void collectionViewDoubleClicked(QAbstractItemView* view, const QPoint& viewportPoint);
    void columnBrowserDoubleClicked();
    void refresh();
    void toggleShowHiddenFiles();
    static bool storedShowHiddenFiles();
    std::optional<FileURL> selectedPackage() const;
    void showPackageContents();
    std::optional<FileURL> selectedBrowsableFolder() const;
    // The menu actions of browsing: open, refresh, history, view modes, icon size, hidden files
    // (views/BrowserWindowController+Actions.cpp).
    void registerBrowsingActions();
    // Re-enters a history entry (or the current location) without recording it.
    void reenter(const Location& entry);
    // The alert of a folder that cannot be shown.
    void showCannotOpenFolder(const FileURL& folder, const QString& errorText);
    // The steps of a folder navigation once its background reads arrive, on the main thread.
    void navigationListingArrived(const std::shared_ptr<NavigationJob>& job, std::vector<FileItem> listing);
    void navigationListingArrived(const std::shared_ptr<NavigationJob>& job, NavigationListing listing);
    void navigationListingFailed(const std::shared_ptr<NavigationJob>& job, std::exception_ptr failure);
    void navigationStyleArrived(const std::shared_ptr<NavigationJob>& job, FolderViewStyle style);
    void completeNavigation(NavigationJob& job);
    // Back and Forward enabled by the history (browser/BrowserWindowController+Toolbar.cpp).
    void updateNavigationControl();
    void setTreeControlEnabled(bool enabled);

    // ---- Sorting and filtering (views/BrowserWindowController+Sorting.cpp) ----
    void applySorting();
    void showSortIndicator(const QString& columnIdentifier, bool ascending);
    // A header click changed the list's sort descriptors.
    void sortDescriptorsDidChange();
    // items = the allItems whose names contain filterText; then the list roots, the views,
    // the empty state and the status line.
    void applyFilter(bool rereadingOpenFolders);

    // ---- The file display (views/BrowserWindowController+FileDisplay.cpp) ----
    void updateEmptyState();
    void reloadFileViews();
    QWidget* currentFileView() const;
    // The four views as the display shows them, in the order of the view modes' raw values.
    std::array<QWidget*, 4> shownViews() const;
    void setIconSize(int tag);
    // Sets busy; a change from true to false completes a close or quit that waited for it.
    void setBusy(bool value);

    // ---- Selection (views/BrowserWindowController+Selection.cpp) ----
    // The selected items' URLs of the current view, in row order.
    std::vector<FileURL> selectedURLs() const;
    void selectAndReveal(const FileURL& url);
    void restoreSelection(const std::set<FileURL>& urls);
    void deselectAllViews();

    // ---- Disk changes (views/BrowserWindowController+DiskChanges.cpp) ----
    void updateContentWatches();

    // ---- List tree (views/BrowserWindowController+ListTree.cpp) ----
    bool listCanOpenFolders() const;
    bool treeFilterActive() const;
    std::vector<std::shared_ptr<FileListNode>> listChildren(const std::shared_ptr<FileListNode>& node);
    void loadChildren(const std::shared_ptr<FileListNode>& node);
    std::vector<std::shared_ptr<FileListNode>> filterTree(const std::vector<std::shared_ptr<FileListNode>>& nodes);
    void rebuildListRoots(bool rereadingOpenFolders);
    void settleOpenFolder(const std::shared_ptr<FileListNode>& node, bool reread);
    void restoreOpenFolders();
    void resetListTree();
    int listRow(const FileURL& url) const;
    void outlineViewItemWillExpand(FileListNode* node);
    void outlineViewItemDidExpand(FileListNode* node);
    void outlineViewItemDidCollapse(FileListNode* node);
    void treeSegmentClicked(int segment);
    void collapseAllFolders();
    void collapseOneLevel();
    void expandShownFolders(std::optional<int> maxDepth);
    void applyExpansion(const FileTree::Expansion& expansion);
    void setTreeNotice(const QString& notice);
    // Re-reads an open list folder (or a column) that changed on disk.
    void contentFolderChangedOnDisk(const FileURL& folder);

    // ---- List table, cells and columns (views/BrowserWindowController+FileList.cpp) ----
    // Sets the list table up with its twelve columns and callbacks; once per pane.
    QAbstractScrollArea* makeFileList();
    // The item of a list row; nothing for a negative row or a row without a node.
    std::optional<FileItem> listItem(int row) const;
    // What the cell of the node in the column shows (no column: the size text). Without
    // `withText` the text is left empty, so asking for the cell's look reads nothing from disk.
    FileListCell listCell(const FileListNode& node, const std::optional<QString>& column, bool withText = true) const;
    // Spring loading over the list: only folder rows of a folder location spring open.
    bool isListFolderAtSpringPoint(const QPoint& point) const;
    void springLoadList(const QPoint& point);
    // Columns (views/BrowserWindowController+ListColumns.cpp).
    ColumnLayout currentColumnLayout() const;
    void applyColumnLayout(const ColumnLayout& layout);
    void saveColumnLayout();
    void keepNameColumnFromCrowdingTheOthers();
    // Sizes a column to its header title and the texts of the first items.
    void fit(const QString& columnIdentifier);
    // A double-click on the divider right of the n-th shown column.
    void fitShownColumn(int shownIndex);
    void sizeColumnsToFit();
    void headerDragEnded();
    void populateColumnHeaderMenu(QMenu* menu);
    // A header menu item: its check mark tells whether the user wants the column shown.
    void toggleListColumn(const QAction& item);
    void useColumnsAsDefaults();
    // Inline rename (commands/BrowserWindowController+Rename.cpp).
    void renameSelection();
    void performRename(const FileURL& item, const QString& newName);
    void renameOnDisk(const FileURL& from, const FileURL& to, const QString& actionName);
    // ---- end of list table ----

    void applyViewPreferences();
    void toggleTerminalPane(const FileURL& startingIn);
    void toggleRightDock();
    void refreshUpdateButton();
    void showUpToDate();
    void firstResponderChanged();
    void refreshSelectionInfo();
    void handleDirectoryChangedOnDisk();
    void refreshFromDisk();
    void tearDown();
    void rescanSidebar(const FileURL& folder);
    void runSearch(const SearchQuery& query, bool record);
    void updatePathBar();
    void updateStatus();
    // The application's menu bar.
    static QList<QMenu*> makeMainMenu(AppDelegate& app);
    // The key map of the pane: true consumes the key.
    bool handleKeyDown(const QKeyEvent& event);

    // WindowDelegate
    void windowWillClose(Window& window) override;
    void windowDidMove(Window& window) override;
    void windowDidEndLiveResize(Window& window) override;

    // ---- Stored state, in declaration order ----
    AppDelegate& app;
    std::unique_ptr<Window> ownWindow;
    QPointer<QToolBar> ownToolbar;
    PaneRootView* const rootView;
    QPointer<BrowserWindowController> host;
    std::vector<std::unique_ptr<BrowserWindowController>> guests;
    QPointer<SplitView> paneSplit;
    QPointer<BrowserWindowController> activeGuest;
    std::optional<QMetaObject::Connection> firstResponderObservation;
    bool waitingToPin = false;
    bool sidebarHiddenForPane = false;
    QString paneTitle;
    std::optional<FileURL> paneRepresentedURL;
    QPushButton* const pinButton;
    QWidget* const paneControls;
    PaneFocusStripe* const focusStripe;
    FileTableView* const table;
    // The list's data source and delegate (views/FileListOutline.h).
    std::unique_ptr<FileListOutline> fileListOutline;
    QPointer<QAbstractScrollArea> fileScrollView;
    FileCollectionView* const iconCollectionView;
    QPointer<QAbstractScrollArea> iconScrollView;
    QPointer<QColumnView> columnBrowser;
    std::map<FileURL, std::vector<FileURL>> columnChildrenCache;
    QPointer<QWidget> galleryContainer;
    FileCollectionView* const galleryFilmstrip;
    QLabel* const galleryPreviewIcon;
    QLabel* const galleryNameLabel;
    QLabel* const galleryInfoLabel;
    QUuid galleryPreviewToken;
    std::optional<WorkItem> galleryPreviewWorkItem;
    std::optional<FileURL> galleryPreviewRequestURL;
    EmptyStateView* const emptyState;
    ViewMode viewMode = ViewMode::list;
    QTreeView* const sidebarOutline;
    QWidget* const pathBar;
    QLabel* const statusLabel;
    QPushButton* const cancelOperationButton;
    PathField* const pathField;
    FileURL directory;
    std::optional<FileURL> directoryLink;
    Location location;
    RecentFiles recentFiles;
    DirectoryWatcher directoryWatcher;
    FolderWatchSet sidebarWatches;
    FolderWatchSet contentWatches;
    bool isRescanningSidebar = false;
    std::optional<QMetaObject::Connection> activationObserver;
    QUndoStack* const fileOperationsUndoManager;
    SavedSearchList savedSearches;
    FileSearch fileSearch;
    SearchSuggestionsPanel searchSuggestions;
    bool gathering = false;
    std::optional<int> queryResultLimit;
    double iconPoints = 64;
    ObserverToken preferenceObserver;
    // Everything listed, before the name filter, and what the views show; unfiltered they
    // share one list.
    FileItemList allItems;
    FileItemList items;
    std::optional<TaskHandle> navigationWorker;
    bool directoryIsUbiquitous = false;
    QUuid queryToken;
    std::vector<std::shared_ptr<FileListNode>> listRoots;
    std::unordered_map<FileURL, std::shared_ptr<FileListNode>> listNodes;
    // Nodes made with a folder's listing, in its order, for the first tree built from it.
    std::vector<std::shared_ptr<FileListNode>> freshListNodes;
    std::optional<TaskHandle> treeWorker;
    QUuid treeToken;
    QPointer<QWidget> treeControl;
    QString treeNotice;
    QString filterText;
    bool filterIsLive = false;
    std::map<const FileListNode*, std::vector<std::shared_ptr<FileListNode>>> filteredChildrenCache;
    // Rows are being reloaded or opened as one batch: collapses meanwhile are not the user's,
    // and the watches of open folders follow once, afterwards.
    bool isReloadingListRows = false;
    bool showHiddenFiles = true;
    int sortKey = 0; // FileSortKey::name
    bool sortAscending = true;
    bool settingSortDescriptor = false;
    std::vector<Location> history;
    int historyIndex = -1;
    std::vector<FileURL> cutItems;
    bool busy = false;
    bool terminateAfterOperationFinishes = false;
    bool closeAfterOperationFinishes = false;
    std::optional<std::pair<int, int>> operationProgress;
    std::optional<std::pair<QString, int64_t>> operationBytes;
    std::optional<QUuid> operationID;
    std::function<void()> cancelCurrentOperation;
    bool isRenamingInline = false;
    std::optional<quint64> keyMonitor;
    std::shared_ptr<ColumnDragSource> columnDragSource;
    std::optional<TaskHandle> downloadWatch;
    QMenu* const contextMenu;
    QMenu* const sidebarContextMenu;
    QPointer<SplitView> contentSplit;
    QPointer<SplitView> centerRightSplit;
    QPointer<SplitView> centerColumnSplit;
    QPointer<QWidget> sidebarContainer;
    QPointer<QWidget> terminalContainer;
    QPointer<QWidget> rightDockContainer;
    QWidget* const rightDockHost;
    QPointer<QWidget> rightDockSwitcher;
    QPointer<QWidget> panelToggleControl;
    bool sidebarVisible = true;
    bool terminalVisible = false;
    bool rightDockVisible = false;
    PreviewPaneView* const previewPane;
    SelectionInfoView* const selectionInfoView;
    QPointer<QWidget> selectionInfoPanel;
    std::optional<FileURL> terminalHiddenIn;
    std::vector<std::shared_ptr<SidebarNode>> revealedSidebarNodes;
    bool previewVisible = false;
    int rightDockSelection = 0;
    std::shared_ptr<TerminalSession> terminalSession;
    std::shared_ptr<TerminalSession> claudeSession;
    std::shared_ptr<TerminalSession> codexSession;
    QPointer<QWidget> claudePanelView;
    QPointer<QWidget> codexPanelView;
    std::vector<SidebarItem> favoriteItems;
    bool isReloadingFavorites = false;
    std::optional<std::vector<std::shared_ptr<SidebarNode>>> systemLocationNodes;
    std::map<FileURL, std::shared_ptr<SidebarNode>> volumeNodes;
    std::optional<std::vector<std::shared_ptr<SidebarNode>>> tagNodes;
    std::shared_ptr<SidebarNode> recentsNode;
    std::shared_ptr<SidebarNode> sharedNode;
    std::shared_ptr<SidebarNode> trashNode;
    std::vector<std::pair<QString, std::vector<std::shared_ptr<SidebarNode>>>> sidebarNodeSections;
    std::vector<std::shared_ptr<SidebarNode>> sidebarRootItems;
    std::vector<QMetaObject::Connection> columnObservers;
    std::vector<ObserverToken> volumeObservers;
    std::optional<ColumnLayout> rememberedLayout;
    bool applyingColumnLayout = false;
    bool headerDragging = false;
    bool columnsDirty = false;
    QPointer<QWidget> navControl;
    QPointer<QAbstractButton> updateButton;
    QPointer<QWidget> viewModeControl;
    QPointer<QWidget> actionsControl;
    QPointer<QLineEdit> searchFieldRef;
    QPointer<QObject> searchToolbarItem;
    bool sidebarMayExpandToReveal = false;
    ObserverToken quickLookKeyObserver;
    bool allItemsAreInNaturalOrder = true;
    std::pair<int, std::map<QString, bool>> dragVolumeAnswers{-1, {}};

    // ---- Closing the window (app/BrowserWindowController+Closing.cpp) ----
    // The close gate: with a pane of the window busy it asks in a sheet and keeps the window
    // open for now.
    bool windowShouldClose(Window& window) override;
    // Whether the pane or one of its guests runs an operation.
    bool windowIsBusy() const;
    // Set once tearDown() ran; a torn-down pane is not set up again.
    bool isTornDown = false;
    // A volume is about to go: a pane showing a folder on it stops watching and goes Home
    // (search/BrowserWindowController+VolumeLeaving.cpp).
    void stepOff(const FileURL& volume);

private:
    template <typename View, typename... Args>
    View* makeUnplaced(Args&&... args);
};

} // namespace qs
