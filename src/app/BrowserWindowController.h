#pragma once

#include "app/WindowSnapshot.h"
#include "commands/CutList.h"
#include "commands/DownloadWatch.h"
#include "browser/TabPinning.h"
#include "commands/MenuValidation.h"
#include "model/DirectoryWatcher.h"
#include "model/FileItemList.h"
#include "model/FileTree.h"
#include "model/FolderWatchSet.h"
#include "model/VolumeListing.h"
#include "operations/Cancellation.h"
#include "platform/appkit/CollectionView.h"
#include "platform/appkit/ColumnBrowser.h"
#include "operations/TagEdit.h"
#include "platform/appkit/OutlineView.h"
#include "platform/appkit/Toolbar.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/LatestTask.h"
#include "platform/foundation/NotificationCenter.h"
#include "search/RecentFiles.h"
#include "search/SearchSuggestionsPanel.h"
#include "search/SidebarItem.h"
#include "search/SidebarOutlineSource.h"
#include "search/SmartFolder.h"
#include "search/SpotlightGather.h"
#include "settings/ColumnLayout.h"
#include "settings/ViewMode.h"
#include "views/DiskCheck.h"
#include "views/DropRules.h"
#include "views/FileListCellTexts.h"
#include "views/GalleryPreview.h"
#include "views/ListTree.h"
#include "terminal/PaneTerminals.h"
#include "views/Location.h"
#include "views/NavigationHistory.h"
#include "views/PaneSelection.h"
#include "views/SelectionInfoJob.h"
#include "views/TruncatingLabel.h"
#include "views/ViewsTrace.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QAbstractItemView;
class QAbstractScrollArea;
class QAction;
class QColor;
class QPixmap;
class QWidgetAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QDropEvent;
class QMenu;
class QMimeData;
class QPushButton;
class QToolBar;
class QTreeView;

namespace qs {

class AppDelegate;
class ColumnDragSource;
class DefaultsValue;
class EmptyStateView;
class FileCollectionView;
class FileListNode;
struct FileListCell;
class FileListOutline;
struct NavigationJob;
struct NavigationListing;
struct NavigationRequest;
struct NavigationTarget;
class FileTableView;
struct FolderViewStyle;
class PaneFocusStripe;
class PaneRootView;
class PathCrumbButton;
class PathField;
class PreviewPaneView;
class PreviewPanel;
class TerminalSession;
class ThemedTerminalView;
class SelectionInfoView;
class SegmentedControl;
class SidebarNode;
class SidebarOutlineSource;
class SplitView;
class UndoManager;
struct Alert;
struct MoveUndoRecord;
class BatchRenameSheet;
struct BatchRenameRecord;
namespace SessionStore {
struct Resolution;
}
namespace FileMoves {
struct Transfer;
struct Result;
enum class CollisionChoice;
}
namespace BatchRename {
struct Plan;
}
namespace FileUndo {
struct Step;
using Transaction = std::vector<Step>;
}
namespace PaneKeyMap {
struct Context;
}
namespace ReplacementHistory {
struct Entry;
}
namespace ReplacementJournal {
struct Record;
}

// The browser pane: one per pane of a browser window. It owns its window while it is alone in
// its tab, sits in the responder chain right behind that window, and is the hub that every
// feature of a pane hangs on. This header owns the pane's stored state; each feature defines
// its members in its own file, in the subsystem it belongs to
// (browser/BrowserWindowController+WindowBuild.cpp, ...). Main thread only.
class BrowserWindowController : public Responder, public WindowDelegate, public ToolbarDelegate {
    Q_OBJECT
    // Views made by the initialiser that have no parent until the window build places them;
    // whatever is still unplaced when the pane goes is deleted with it. First, so that it
    // exists before the fixed views are made.
    std::vector<QPointer<QObject>> m_unplaced;

public:
    // How a pane's window starts. A restored pane holds its saved folder without reading it:
    // the delegate checks the folder in the background and then navigates the pane.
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
    // Posted when Show Hidden Files is chosen; userInfo "show" holds the new setting.
    static inline const QString showHiddenFilesDidChange = QStringLiteral("QuillstackShowHiddenFilesDidChange");

    // The pane's functions and stored state are declared in groups, one per feature; each group
    // names the file that defines its member functions. A feature adds its group (or, with
    // state of its own, one member of its own type) together with the code that reads it.

    // ---- The pane itself (app/BrowserWindowController.cpp) ----
    explicit BrowserWindowController(AppDelegate& app);
    ~BrowserWindowController() override;

    // The window the pane shows in: the host's own window for a guest whose host has one.
    Window* window() const;

    // Stores a pane setting in the standard defaults (removes the key for nothing),
    // synchronises, and announces the session change.
    static void persistSession(const std::optional<DefaultsValue>& value, const QString& key);
    // Adds the view to the container, filling it edge to edge.
    static void install(QWidget* view, QWidget* container);
    // What the session stores of the pane.
    WindowSnapshot snapshot() const;

    // ---- Building and closing the window (browser/BrowserWindowController+WindowBuild.cpp) ----
    void showWindow(const WindowStart& start);
    // The path after the first "--open-at" of the arguments, with its bytes as given (the
    // launch checks in the background that it is a folder).
    static std::optional<FileURL> launchDirectory(const std::vector<std::string>& arguments);
    // The last folder shown (QuillstackLastFolderPath), when no launch folder was given and it
    // still names a folder.
    static std::optional<FileURL> restoredFolder(const std::optional<FileURL>& launchedAt);
    // Stops the pane's observers and watchers before its window goes.
    void tearDown();
    // WindowDelegate
    void windowWillClose(Window& window) override;
    void windowDidMove(Window& window) override;
    void windowDidEndLiveResize(Window& window) override;

    // ---- Title, focus and keys (browser/BrowserWindowController+Panes.cpp) ----
    // The window of the pane's tab (the host's for a guest).
    Window* browserWindow() const { return window(); }
    // Stores the title and folder, then the window's host shows the titles again.
    void setPaneTitle(const QString& title, const std::optional<FileURL>& representing);
    // On a host: the pane holding the focus becomes the active one (stripe, toolbar, title).
    void firstResponderChanged();
    // The key map of the pane (browser/PaneKeyMap.h): true consumes the key.
    bool handleKeyDown(const QKeyEvent& event);
    // The search field is edited, or the key window's focus is a text widget.
    bool isEditingText() const;
    // One of the pane's file views has the focus of its window, and no text is edited.
    bool isFileViewFirstResponder() const;
    // A field, sheet or panel that took the keys for a moment ends: they go to the file view.
    void giveKeysToFileView();
    PaneKeyMap::Context keyContext() const;

    // ---- Panes side by side and tab pinning (browser/BrowserWindowController+Pinning.cpp;
    // the policy: browser/TabPinning.h) ----
    // The pin button: waits for a partner, pins into a waiting or hosting tab, or lets go.
    void togglePin();
    // On the future host: takes the pane as a guest; beeps and changes nothing when refused.
    void pin(BrowserWindowController& guest, bool bringForward);
    // On the host (or a lone pane): puts a pane of its window back in a tab, or closes it.
    void detach(BrowserWindowController& pane, bool closing);
    void togglePinFromMenu();
    void closePaneFromMenu();
    void unpinPaneFromBar();
    void closePaneFromBar();
    // The top-level panes of the other tabs of the own window's group, in tab order.
    std::vector<BrowserWindowController*> otherTabsInGroup() const;
    void layoutPanes();
    void refreshPaneChrome();
    void refreshWindowTitle();
    void refreshPinButton();
    // Moves the focus from the pane holding it to the next or previous pane of the window.
    void focusNeighbourPane(bool forward);
    // The Window menu's Pin Tab title and state, and Close Pane's state, for this pane.
    TabPinning::PinTabItem pinTabItem() const;
    bool closePaneEnabled() const;
    // A guest's chain goes on in the host's window, so actions reach the focused guest.
    Responder* nextResponder() const override;
    void registerPaneActions();

    // ---- Main menu and the pane's menu actions (browser/BrowserWindowController+MainMenu.cpp;
    // the rows: browser/MainMenuTable.h) ----
    // The application's menu bar; the caller owns the menus and installs them.
    static std::vector<std::unique_ptr<QMenu>> makeMainMenu(AppDelegate& app);
    void registerShellActions();
    // Opens the help pages in the web browser; a sheet shows the address when it cannot.
    void openHelp();
    // The same for any context: the address shows on the window's sheet, or in an alert of its
    // own without a window (the application answers Help while no browser window is key).
    static void openHelpPage(QObject& context, Window* sheetWindow);
    // Open the item's represented folder (a FileURL in its data) in a new tab or window;
    // nothing without one.
    void openInNewTab(const QAction* item);
    void openInNewWindow(const QAction* item);
    // The tab bar's new-tab button: a tab after this pane's, at this pane's folder.
    void newWindowForTab();

    // ---- Toolbar (browser/BrowserWindowController+Toolbar.cpp) ----
    struct ToolbarIdentifiers {
        static inline const QString navigation = QStringLiteral("navigation");
        static inline const QString viewMode = QStringLiteral("viewMode");
        static inline const QString actions = QStringLiteral("actions");
        static inline const QString search = QStringLiteral("search");
        static inline const QString panelToggles = QStringLiteral("panelToggles");
        static inline const QString folderTree = QStringLiteral("folderTree");
        static inline const QString update = QStringLiteral("update");
        static inline const QString refresh = QStringLiteral("refresh");
    };
    Toolbar* makeToolbar();
    // ToolbarDelegate
    QStringList toolbarDefaultItemIdentifiers(Toolbar& toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(Toolbar& toolbar) override;
    std::optional<ToolbarItem> toolbarItemForItemIdentifier(
        Toolbar& toolbar, const QString& identifier, bool willBeInserted) override;
    void navSegmentClicked(const SegmentedControl& control);
    // Share (beeps without a selection), Tags (always disabled), More (a menu under it).
    void actionsSegmentClicked(SegmentedControl& control);
    void makePinButton();
    // Back and Forward enabled by the history.
    void updateNavigationControl();
    void setTreeControlEnabled(bool enabled);
    // The folder-tree control's rule: the list shows, can open folders, and a root is a folder.
    bool treeControlApplies() const;

    // ---- Panels (browser/BrowserWindowController+PanelToggles.cpp) ----
    void panelSegmentClicked(const SegmentedControl& control);
    void toggleSidebar();
    // Nothing at all when the sidebar already shows so; `remember` stores the choice.
    void setSidebarVisible(bool visible, bool remember);
    void updateHoldingPriorities();
    void updatePanelToggleControl();
    void togglePreviewPane();
    // The items of the URLs that the pane has loaded (list nodes first, then the shown
    // items), in order; the others are left out.
    std::vector<FileItem> previewItems(const std::vector<FileURL>& urls) const;
    void refreshPreviewPane();
    // On the next pass of the main queue, moves the split's first divider to position(length)
    // of its width (vertical) or height, when that length is above zero.
    void sizeNewPane(SplitView* split, bool vertical, std::function<int(int)> position);

    // ---- Sidebar (search/BrowserWindowController+Sidebar.cpp; rows: search/SidebarNode.h;
    // the outline's answers and drops: search/SidebarOutlineSource.h) ----
    // The sidebar's items are search locations as much as folders (Recents, saved searches,
    // tags), so the sidebar lives with search.
    QWidget* makeSidebar();
    // Re-lists the shown folder rows of the folder (every shown folder row for an empty URL)
    // in the background and reloads the rows that changed, keeping the selection.
    void rescanSidebar(const FileURL& folder);
    // Rebuilds the rows, reloads the outline, opens every section and renews the watches; the
    // mounted volumes and the smart folders are read again in the background and rebuild once
    // more when they changed.
    void reloadSidebar();
    void rebuildSidebarNodes();
    std::vector<std::shared_ptr<SidebarNode>> locationNodes();
    // The folder rows among the outline's rows, in row order (children of open rows too).
    std::vector<SidebarNode*> visibleSidebarFolderNodes() const;
    void renewSidebarWatches();
    // Reloads a node's row with its children; open rows below it that survive stay open.
    void reloadSidebarRow(SidebarNode* node);
    // A listing changed the node's children: the outline is told at once (the row reloaded
    // with its children, open rows below it kept), keeping the selection.
    void announceSidebarChildren(SidebarNode* node);
    void sidebarNodeExpandabilityDidChange(SidebarNode* node);
    // The user picked a row (click or arrow key): shows it unless it is already shown.
    void sidebarSelectionDidChange(bool byKey);
    void sidebarRowDoubleClicked();
    void openSidebarNode(const SidebarNode& node);
    // Opening the Trash row: its folders are made and whether it can be listed is asked in
    // the background; on the answer the pane shows it, or the desktop opens it on a refusal.
    // fromSelection: the answer counts only while the Trash row is still the selected one.
    void openSidebarTrash(const FileURL& files, bool fromSelection, bool byKey);
    bool sidebarRow(const SidebarNode& node, const Location& location) const;
    void syncSidebarSelection();
    // Expands the rows down to the shown folder and selects it; rows not listed yet (or
    // listed before the folder existed) are listed in the background, and the walk goes on
    // when the listing arrives. False while it waits, and when the folder cannot be reached.
    bool revealDirectoryInSidebar();
    SidebarNode* selectedSidebarNode() const;
    // The favourites section's title, the outline item of that row.
    static const QString& favoritesSectionTitle();
    bool isSidebarSectionTitle(OutlineItem item) const;

    // ---- Sidebar commands (search/BrowserWindowController+SidebarCommands.cpp) ----
    // The context menu of the row under the point; nothing on a title or outside the rows.
    void showSidebarContextMenu(const QPoint& point);
    // Fills the menu for the row (empty for none): Open; for folders Get Info, Copy as
    // Pathname, Open in New Tab and Window, Expand or Collapse; Eject; Remove from Sidebar.
    void populateSidebarContextMenu(QMenu& menu, SidebarNode* clicked);
    // Refused with a sheet while the pane is busy; otherwise every pane steps off the volume,
    // the drive is ejected in the background and the sidebar reloaded on the answer.
    void ejectVolume(const FileURL& url, const QString& name);
    // A volume went away: a pane whose folder vanished moves to the nearest usable folder.
    // When it was the shown folder's own volume, what is left at its path (the bare mount
    // point) is no folder to show: the pane goes Home, saying the drive is not connected.
    void handleVolumeUnmounted(bool shownFolderWasOnIt = false);
    // The shown folder went with its volume: go where the session would reopen it, and say so.
    void leaveUnmountedFolder(const FileURL& missing, const SessionStore::Resolution& resolution);
    // The volumes being ejected, by mount point, from whichever pane: one eject of a volume
    // at a time.
    static inline std::set<std::string> ejectingVolumes;
    // Ejects in the background and answers on the main thread (tests answer themselves).
    std::function<void(const FileURL&, QObject*, std::function<void(std::optional<Error>)>)> volumeEjector;

    // ---- Favourites (search/BrowserWindowController+Favorites.cpp; the record:
    // search/SidebarFavorites.h) ----
    // The stored favourites of the standard defaults, the eight defaults without a record,
    // with the user folders the application has read (AppDelegate::userDirs).
    std::vector<SidebarItem> loadFavorites() const;
    static void persistFavorites(const std::vector<SidebarItem>& items);
    // Every change of favoriteItems: unless the pane is taking over the stored list, the new
    // list is written and the application's other panes are told.
    void setFavoriteItems(std::vector<SidebarItem> items);
    // Takes over the stored favourites when they differ from the pane's, without writing them
    // back, and rebuilds the sidebar; true when they differed.
    bool reloadFavoritesFromDefaults();
    // Moves the one favourite of the URL to the gap before index (dragging in the sidebar).
    void moveFavorite(const std::vector<FileURL>& urls, int index);
    // Appends the URLs that are no favourites yet, each once, in one change: their symbols
    // are read in the background and the rows added on the answer.
    void addFavorites(const std::vector<FileURL>& urls);
    // The key window's panes take over favourites changed elsewhere.
    void windowDidBecomeKey(Window& window) override;
    bool isReloadingFavorites = false;

    // ---- Searches, Recents and the search field (search/BrowserWindowController+Search.cpp) ----
    // Showing a query as the location: record adds a history entry; re-entering (record
    // false) runs the query afresh under a new token.
    void runSearch(const SearchQuery& query, bool record);
    void navigateToSavedSearch(const SavedSearch& search, bool record);
    void navigateToRecents(bool record);
    // Rows of the query started under token; dropped when a newer one owns the pane.
    void queryRowsArrived(const QUuid& token, std::vector<FileItem> rows);
    // The location is a search, a saved search or Recents.
    bool isShowingQuery() const;
    // The folder a search picked from the field would look in, if any.
    std::optional<FileURL> searchableFolder() const;
    // The search field's side: its text changes, the keys it hands over, the end of editing.
    enum class SearchFieldCommand { moveDown, moveUp, insertNewline, cancelOperation };
    void connectSearchField(QLineEdit* field);
    void searchFieldTextDidChange(const QString& text);
    // True when the key was handled here.
    bool searchFieldCommand(SearchFieldCommand command);
    void searchFieldDidEndEditing();
    // Menu actions: Search…, Recents, Save Search as Smart Folder….
    void registerSearchActions();
    void focusSearchField();
    void showRecents();
    void saveCurrentSearch();
    void saveSearch(const SearchQuery& query, const FileURL& url);
    // Opens a smart-folder file as a saved search, or says why it cannot.
    void openSavedSearchFile(const FileURL& url);
    static bool isSavedSearchFile(const FileURL& url);
    // The common steps of showing a query: no rows, gathering, a new token, the location.
    void beginQueryLocation(const Location& to, bool record, int limit);

    // ---- Terminal and right dock (terminal/BrowserWindowController+Terminal.cpp) ----
    // The dock hosts the terminal's sessions, so its builder lives with the terminal.
    QWidget* makeRightDock();
    void registerTerminalActions();
    void toggleTerminalPane(const FileURL& startingIn);
    void toggleTerminal();
    void startBottomTerminal(const FileURL& in);
    void followFileViews(TerminalSession& session);
    void openCrumbInTerminal(const FileURL& folder);
    void toggleRightDock();
    void selectRightDockPanel(int index);
    void rightDockSegmentClicked();
    // The terminal view that has the keyboard focus inside this pane, or null.
    ThemedTerminalView* focusedTerminal() const;
    // True: the key was used, swallow it; false: it goes to the terminal; none: not a
    // terminal shortcut.
    static std::optional<bool> handleTerminalShortcut(const QKeyEvent& event, Qt::KeyboardModifiers modifiers,
        ThemedTerminalView& terminal);
    // Teardown: every running session is asked to end, none is waited for.
    void endTerminalSessions();

    // ---- Update checker (update/BrowserWindowController+Update.cpp) ----
    // Inserts, configures or removes the toolbar's update button for the checker's state.
    void refreshUpdateButton();
    void configureUpdateButton();
    void updateButtonClicked();
    void showUpToDate();
    void showNoUpdateSource();
    void registerUpdateButtonActions();

    // ---- Path bar (views/BrowserWindowController+PathBar.cpp) ----
    QWidget* makePathBar();
    // The crumbs of the shown folder, or the symbol and text of a search location.
    void updatePathBar();
    void showQueryInPathBar(const QString& symbolName, const QString& text);
    // The folder menu of a crumb: each row stands for the folder and sends its action to the
    // pane; Add to Sidebar is disabled on a favourite's crumb.
    QMenu* crumbMenu(const FileURL& folder, const QString& name);
    void pathComponentClicked(const PathCrumbButton& crumb);
    void revealCrumbInFinder(const FileURL& folder);
    // Swaps the crumbs for the typed-path field (nothing while typing is under way), and back.
    void editPath();
    void endTypingPath();
    void showGoToFolder();
    // Navigates to the URL, or to its counterpart in the system applications folder.
    void goToPath(const FileURL& url);
    void registerPathBarActions();

private:
    // The steps of showWindow, in order (browser/BrowserWindowController+WindowBuild.cpp).
    std::optional<FileURL> restorePanelsBeforeWindow(const WindowStart& start);
    void makeWindow();
    void placeWindow(const WindowStart& start);
    void installToolbar();
    void buildViewTree();
    void connectCallbacks();
    void restoreViewMode(const WindowStart& start);
    void showFirstFolder(const WindowStart& start, const std::optional<FileURL>& lastFolder);
    void restorePanelsAfterFirstFolder(const WindowStart& start);
    // The terminal and the dock saved as shown, waiting for the first folder shown, so that
    // their sessions start in it; the navigation that shows a folder opens them.
    struct PanelsAwaitingFolder {
        bool terminal = false;
        bool dock = false;
    };
    std::optional<PanelsAwaitingFolder> m_panelsAwaitingFolder;
    void openPanelsAwaitingFolder();
    void nameViewsForAccessibility();
    void installColumnHeader();
    void observeViewPreferences();
    // The controls of makeToolbar (browser/BrowserWindowController+Toolbar.cpp).
    QWidget* makeSearchField();
    ToolbarItem makeUpdateItem();
    void showMoreMenu(SegmentedControl& control);

public:
    // ---- Navigation and history (views/BrowserWindowController+Navigation.cpp) ----
    // Shows the folder (following a folder link), opens a file with its application, or
    // refreshes the shown folder in place; lists it in the background.
    void navigate(const FileURL& url, bool record, const std::optional<FileURL>& thenSelect = std::nullopt);
    // Switches the pane to the location: history, sort order, title, watcher, filter, views.
    // A folder reread in place keeps its selection on screen, and, unless the user asked for
    // the folder again, the name filter typed for it.
    void finishNavigation(const Location& to, bool record, bool rereadInPlace = false);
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
    // Show Hidden Files is one setting for every window: the choice is stored and announced,
    // and every pane shows it at once.
    void toggleShowHiddenFiles();
    void setShowHiddenFiles(bool show);
    static bool storedShowHiddenFiles();
    std::optional<FileURL> selectedPackage() const;
    void showPackageContents();
    std::optional<FileURL> selectedBrowsableFolder() const;
    // Re-enters a history entry (or the current location) without recording it.
    void reenter(const Location& entry);
    // The alert of a folder that cannot be shown, with its informative text
    // (FileMoves::openFailureText, made off the main thread).
    void showCannotOpenFolder(const QString& failureText);
    // The steps of a folder navigation once its background reads arrive, on the main thread.
    void navigationListingArrived(const std::shared_ptr<NavigationJob>& job, std::vector<FileItem> listing);
    void navigationListingArrived(const std::shared_ptr<NavigationJob>& job, NavigationListing listing);
    void navigationListingFailed(const std::shared_ptr<NavigationJob>& job, std::exception_ptr failure);
    void navigationStyleArrived(const std::shared_ptr<NavigationJob>& job, FolderViewStyle style);
    void completeNavigation(NavigationJob& job);
    // Whether a reread of the shown folder waits for the list's name editor to close.
    bool rereadWaitsForTheNameEditor(NavigationJob& job);
    // The menu actions of browsing: open, refresh, history, view modes, icon size, hidden files
    // (views/BrowserWindowController+Actions.cpp).
    void registerBrowsingActions();

    // ---- Sorting and filtering (views/BrowserWindowController+Sorting.cpp) ----
    void applySorting();
    void showSortIndicator(const QString& columnIdentifier, bool ascending);
    // A header click changed the list's sort descriptors.
    void sortDescriptorsDidChange();
    // items = the allItems whose names contain filterText; then the list roots, the views,
    // the empty state and the status line.
    void applyFilter(bool rereadingOpenFolders);
    // applyFilter() for a new order or filter of the same listing: the selected items still
    // shown stay selected, the keys continue from the same item, and the first is in sight.
    void applyFilterKeepingSelection();
    // The search field's name filter: typing sets it live, Return commits it.
    void setNameFilter(const QString& text, bool live);
    // A key typed in the search field with the filter live: a large listing's names are
    // tested in the background, and only the newest answer is shown; a key that keeps the
    // same rows changes none.
    void filterAsTyped();
    void typedFilterArrived(std::shared_ptr<const NameFilter::Answer> answer, std::optional<FileItemList> matching);

    // ---- The file display (views/BrowserWindowController+FileDisplay.cpp) ----
    QWidget* makeFileDisplay();
    void switchViewMode(ViewMode mode, bool remember);
    void applyViewPreferences();
    void updateEmptyState();
    // Whether the pane waits for the listing of the folder it goes to: its first folder not
    // shown yet, or a new folder's listing on its way.
    bool isReadingFolder() const;
    void reloadFileViews();
    void updateStatus();
    // The status line alone, for changes that leave the selection as it was (a cut).
    void updateStatusLine();
    QWidget* currentFileView() const;
    // The four views as the display shows them, in the order of the view modes' raw values.
    std::array<QWidget*, 4> shownViews() const;
    void setIconSize(int tag);
    // Sets busy; a change from true to false completes a close or quit that waited for it.
    void setBusy(bool value);
    // Changes on disk wait for the end of the running operation (which enters the location
    // again), unless the operation lets the views follow the disk meanwhile.
    bool holdsDiskChanges() const { return busy && !busyFollowsDisk; }
    // Sets busy for an operation whose changes show as they happen (busyFollowsDisk).
    void setBusyFollowingDisk();
    // The pane's own operation is putting items into the shown folder or taking them out, and
    // the views follow it as it goes.
    bool operationChangesShownFolder() const
    {
        return busy && busyFollowsDisk && location.kind() == Location::Kind::folder;
    }

    // ---- Icon grid and gallery (views/BrowserWindowController+IconGrid.cpp) ----
    QAbstractScrollArea* makeIconGrid();
    QWidget* makeGalleryView();
    // Lays the grid out with iconGridItemSize.
    void applyIconGridItemSize();
    // The collection views' data source: the shown items, one per item number.
    int numberOfItems(CollectionView& view);
    CollectionViewItem* itemForRepresentedObjectAt(CollectionView& view, int index);
    bool canDragItemsAt(CollectionView& view, const std::vector<int>& indexes);
    std::optional<FileURL> pasteboardWriterForItemAt(CollectionView& view, int index);
    // Spring loading over either view: folders that are no packages, in folder locations only.
    bool isCollectionFolderAtSpringPoint(CollectionView& view, const QPoint& point) const;
    void springLoadCollection(CollectionView& view, const QPoint& point);
    // The gallery's name, info line and preview for its current item (the lowest selected, or
    // the first).
    void updateGalleryPreview();
    void loadGalleryPreview(const FileItem& item);

    // ---- Column browser (views/BrowserWindowController+ColumnBrowser.cpp; the contents:
    // views/ColumnChildren.h) ----
    ColumnBrowser* makeColumnBrowser();
    // The root's children are the shown items; a folder's come from the cache, or nothing
    // while they are read in the background.
    std::optional<std::vector<FileURL>> children(const std::optional<FileURL>& item);
    bool isLeafItem(const std::optional<FileURL>& item) const;
    void columnBrowserSelectionChanged();
    // Empties the cache and shows the first column anew.
    void reloadColumnBrowser();
    // A folder shown in a column changed on disk: it is read again, and its column follows.
    void columnFolderChangedOnDisk(const FileURL& folder);

    // ---- Selection (views/BrowserWindowController+Selection.cpp) ----
    // The selected items' URLs of the current view, in row order.
    std::vector<FileURL> selectedURLs() const;
    // The same list without a copy: the one shared by the readers of the change under way, or
    // a fresh one.
    std::shared_ptr<const std::vector<FileURL>> sharedSelectedURLs() const;
    // The selection a command of an idle pane acts on: nothing while the pane is busy (the
    // command is ignored) or when nothing is selected (after a beep).
    std::optional<std::vector<FileURL>> selectionToActOn() const;
    void selectAndReveal(const FileURL& url);
    void restoreSelection(const std::set<FileURL>& urls);
    void deselectAllViews();
    // Leaves selected only the list rows the commands act on (none inside a selected folder).
    void deselectRowsInsideSelectedFolders(const std::vector<FileURL>& actedOn);
    // The shown view's selection with its current item (the first selected when the current
    // one is not among them).
    PaneSelection shownSelection() const;
    // Gives the shown view exactly these items as its selection (those it shows), with the
    // current item the keys and Shift-clicks continue from, the first of them scrolled into
    // sight: a switch of view, a re-sort and a new filter carry the pane's one selection over.
    void showSelectionInCurrentView(const PaneSelection& selection);

    // Nested selections of the list: every URL inside another selected folder is left out; the
    // shown folder itself is never such a folder.
    std::vector<FileURL> withoutNestedSelections(const std::vector<FileURL>& urls) const;
    // Select All of the file views; Select All in an empty folder changes nothing.
    void selectAllItems();
    // Moves the selection of the shown view by the step, clamped to the first and last entry.
    void moveFileSelection(int step);
    // What follows a change of the selection in any view: the gallery's preview (for the
    // filmstrip), the status line and a visible Quick Look panel. The selected URLs are read
    // once per change and shared by the readers that follow.
    void selectionDidChange(QObject* sender);
    // The view whose selection the pane reads in the current view mode.
    QObject* shownSelectionView() const;
    // The view changes of Select All and of a step, without the reactions; a step answers
    // whether it changed anything.
    void changeToEverySelected();
    bool changeToStep(int step);
    // Registers selectAllItems, toggleQuickLookPreview and closeQuickLookPanel.
    void registerSelectionActions();

    // ---- Quick Look (views/BrowserWindowController+QuickLook.cpp; the panel:
    // platform/appkit/PreviewPanel.h) ----
    // Shows the panel for the selection (a beep without one) or hides it.
    void toggleQuickLookPreview();
    void closeQuickLookPanel();
    // A visible panel follows the selection; it closes when nothing is selected.
    void refreshQuickLookIfVisible();
    // Makes this pane the panel's controller (its items, its keys).
    void takeQuickLookControl(PreviewPanel& panel);
    // While the panel is up for another pane, this pane (now holding the keyboard) takes it
    // when something is selected in it.
    void followFocusWithQuickLook();
    // Once per pane: whenever the panel becomes key other than by a click into it, the pane's
    // window takes the keyboard back.
    void keepKeyboardWhileQuickLookIsUp(PreviewPanel& panel);
    void reclaimKeyFromQuickLook();
    // At tear-down: a panel this pane controls closes and forgets the pane.
    void endQuickLookControl();
    // The panel's items: the selected URLs.
    int numberOfPreviewItems() const;
    std::optional<FileURL> previewItemAt(int index) const;
    // The panel's keys: true when the pane handled the key.
    bool previewPanelHandle(const QKeyEvent& event);
    std::optional<QMetaObject::Connection> quickLookKeyObserver;
    // The selected URLs while the readers of one selection change run.
    std::shared_ptr<const std::vector<FileURL>> selectedURLsCache;
    // Set while the pane changes a view's selection itself: the view's change signals wait,
    // and the pane runs the reactions once when it is done.
    bool holdingSelectionReactions = false;
    // Counts the selection changes the pane reacted to: a reread tells by it whether the user
    // chose anew while the folder was read.
    uint64_t selectionChanges = 0;

    // ---- Drops on the views and dragging out of the columns (views/BrowserWindowController+Drops.cpp;
    // the rules: views/DropRules.h, the drag source: views/ColumnDragSource.h) ----
    // Installs the drop rules on the four views and the column browser's drag source.
    void connectDropsAndDrags();
    // What the pane knows of the drag of a drop event; entering starts a new drag.
    DragInfo dragInfo(const QDropEvent& event, bool entering);
    // The drag came from that view and every item already lies in the destination (the shown
    // folder for none).
    bool droppedURLsWouldGoNowhere(const DragInfo& drag, const QObject* source, const std::optional<FileURL>& destination);
    // Hands the drop to the transfer road as "Copy" or "Move"; the caller has checked busy.
    void performDrop(const std::vector<FileURL>& urls, const FileURL& destination, bool copying);
    // Starts an accepted drop; one whose copy or move hangs on a volume not known yet waits in
    // pendingDrop for the answer (the pane takes no other drop meanwhile).
    void startDrop(const DragInfo& drag, const FileURL& destination, DragOperation operation);
    void startPendingDrop();
    DragOperation validateListDrop(const DragInfo& drag, const FileListNode* onto);
    bool acceptListDrop(const DragInfo& drag, const FileListNode* onto);
    DragOperation validateCollectionDrop(CollectionView& view, const DragInfo& drag, CollectionView::DropTarget& proposal);
    bool acceptCollectionDrop(CollectionView& view, const DragInfo& drag, const CollectionView::DropTarget& proposal);
    DragOperation validateColumnDrop(const DragInfo& drag, ColumnBrowser::DropProposal& proposal);
    bool acceptColumnDrop(const DragInfo& drag, const ColumnBrowser::DropProposal& proposal);
    DragVolumeAnswers dragVolumeAnswers;
    std::optional<PendingDrop> pendingDrop;
    DroppedURLCache droppedURLCache;
    quint64 dragSequence = 0;

    // ---- Selection information panel (views/BrowserWindowController+SelectionInfo.cpp; the
    // reads: views/SelectionInfoJob.h). The sidebar places the panel at its foot. ----
    QWidget* makeSelectionInfoPanel();
    // Describes the sidebar's folder row or the file selection; hides the panel for nothing.
    void refreshSelectionInfo();
    void setSelectionInfoVisible(bool visible);
    // What the panel's read needs of the selection's records, as the views hold them (the
    // column browser's URLs are looked up among the pane's records).
    void collectSelectedRecords(SelectionInfoJob::Input& input) const;
    // Finds the pane's records of the URLs (the list tree's nodes, then the items); the first
    // missingRecordLimit of those it has not are left for the background read.
    void resolveRecords(const std::vector<FileURL>& urls, SelectionInfoJob::Input& input) const;
    // Shows at once what the pane holds of the selection; true when that is the whole summary.
    bool showHeldSelectionInfo(const SelectionInfoJob::Input& input, const std::optional<QString>& title);
    void selectionInfoArrived(SelectionInfoJob::Output output, const std::optional<QString>& title);
    // Shows the summary under the title given (a sidebar row's name); a pending one is what is
    // known while the read completes it.
    void showSelectionInfo(SelectionInfo info, const std::optional<QString>& title, const FileItem* onlyRecord,
        bool pending = false);
    // The sidebar's folder row to describe instead of the file selection
    // (search/BrowserWindowController+Sidebar.cpp).
    std::optional<SidebarItem> sidebarInfoNode() const;
    QPointer<QWidget> selectionInfoPanel;
    QPointer<SelectionInfoView> selectionInfoView;
    SelectionInfoJob::PaneState selectionInfo;

    // ---- Disk changes (views/BrowserWindowController+DiskChanges.cpp) ----
    void updateContentWatches();
    void handleDirectoryChangedOnDisk();
    // The running operation has reported the first of its items done.
    void operationMovedFirstItems();
    // The list's name editor closed: a change of the shown folder that waited for it is read.
    void inlineRenameEnded();
    void refreshFromDisk();

    // ---- List tree (views/BrowserWindowController+ListTree.cpp; the tree itself: views/ListTree.h) ----
    // What the list tree follows: the pane's order, filter and hidden-files switch.
    ListTree::Settings listTreeSettings() const;
    bool listCanOpenFolders() const;
    bool treeFilterActive() const;
    // The tree's top level for the current items; a refresh in place also reads the open
    // branches again, in the background.
    void rebuildListRoots(bool rereadingOpenFolders);
    void restoreOpenFolders();
    void resetListTree();
    // A pane going away: its tree is freed on the task pool and the list forgets its rows
    // first, so nothing the window does while it closes reads a freed node.
    void releaseListTree();
    int listRow(const FileURL& url) const;
    void outlineViewItemWillExpand(FileListNode* node);
    void outlineViewItemDidExpand(FileListNode* node);
    void outlineViewItemDidCollapse(FileListNode* node);
    // A background read of an open folder arrived: the tree takes it and the rows follow.
    void listBranchArrived(const std::shared_ptr<FileListNode>& node, const ListTree::Listings& listings);
    void treeSegmentClicked(int segment);
    void collapseAllFolders();
    void collapseOneLevel();
    void expandShownFolders(std::optional<int> maxDepth);
    // The asterisk or an Alt-click on a folder's triangle: the folder and every folder below
    // it open as their contents arrive from the background, within the tree's entry limit.
    void expandFolderAndAllBelow(FileListNode* node);
    // whenAllAreLinks runs in place of the "No closed folders" notice when every folder is a link.
    void expandFolders(std::vector<FileURL> folders, std::optional<int> maxDepth, std::function<void()> whenAllAreLinks = {});
    void applyExpansion(const FileTree::Expansion& expansion);
    void setTreeNotice(const QString& notice);
    // Re-reads an open list folder (or a column) that changed on disk.
    void contentFolderChangedOnDisk(const FileURL& folder);

    // ---- List table, cells and columns (views/BrowserWindowController+FileList.cpp) ----
    // Sets the list table up with its twelve columns and callbacks; once per pane.
    QAbstractScrollArea* makeFileList();
    // Every action of the pane first drops a slow-click rename still waiting to open: the
    // command acts on the selection as it is, and no name field opens after it.
    void perform(const Selector& action, QObject* sender) override;
    // The node of a list row; nothing for a row out of range or one that stands for no file
    // (a folder's entries being read). Every look at a row's file goes through here.
    const FileListNode* listNode(int row) const;
    // The item of a list row; nothing where listNode has no node.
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
    // Narrows the name column when the shown columns would not fit the visible width. The
    // narrowing is for display only: the layout keeps the width the name column had before.
    void keepNameColumnFromCrowdingTheOthers();
    // A table column's width changed (logical index): ends the name column's narrowing when
    // the user resized it or it has grown back to its own width.
    void tableColumnResized(int logicalIndex, int newWidth);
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

    // ---- File undo and redo (commands/BrowserWindowController+FileUndo.cpp; the records:
    // commands/MoveUndoRecord.h, the sheets' texts: commands/FileUndoAlerts.h) ----
    // The Undo and Redo actions: a beep while the pane is busy or when there is nothing to
    // undo (redo).
    void performUndo();
    void performRedo();
    // Registers performUndo and performRedo as the pane's actions.
    void registerFileUndoActions();
    // Registers the undo of a finished transfer or duplicate under the action name; nothing
    // when no transfer carries undo steps.
    void registerMoveUndo(const std::vector<FileMoves::Transfer>& transfers, const QString& actionName);
    // Registers an action that runs the transactions (while undoing: the redo action) and
    // answers its record, which stays in fileUndoRecords until the action runs.
    std::shared_ptr<MoveUndoRecord> registerFileUndo(std::vector<FileUndo::Transaction> transactions,
                                                     const QString& actionName);
    // Runs the transactions in the background and registers their opposite; items changed
    // since are left alone unless the user says otherwise. Nothing while busy or for none.
    void undoFileTransactions(const std::vector<FileUndo::Transaction>& transactions, const QString& actionName);
    // Asks whether to undo the changed transactions anyway and, if so, runs them accepting the
    // changes and adds what undoes them to inverse; then calls finished (not when the pane is
    // gone).
    void resolveChangedUndo(const std::vector<FileUndo::Transaction>& changed, const std::shared_ptr<MoveUndoRecord>& inverse,
                            const QString& actionName, std::function<void()> finished);
    // Shows the alert as a sheet on the pane's window and answers, when it ends, whether its
    // first button was chosen (not when the pane is gone by then).
    void confirmInSheet(const Alert& alert, std::function<void(bool)> answered);
    // Every registered record whose action has not run yet, oldest first.
    std::vector<std::shared_ptr<MoveUndoRecord>> fileUndoRecords;

    // ---- Trash commands: Move to Trash (commands/BrowserWindowController+MoveToTrash.cpp), Put
    // Back (commands/BrowserWindowController+PutBack.cpp), Empty Trash
    // (commands/BrowserWindowController+EmptyTrash.cpp); their background work:
    // commands/TrashCommandWork.h, their sheets: commands/TrashCommandTexts.h ----
    // Moves the selection to the Trash, retrying refusals with administrator rights; a beep
    // without a selection or inside a Trash folder, nothing while busy.
    void moveSelectionToTrash();
    // Whether the pane shows a trash folder or a folder inside one (compares paths only).
    bool showsFolderInTrash() const;
    // Puts the selected items of a Trash folder back; nothing elsewhere or while busy.
    void putBackSelection();
    // One Put Back run over items in the Trash: the busy pane is set idle when it ends.
    void runPutBack(const std::vector<FileURL>& urls, bool acceptingChanges);
    // Asks, then deletes what the Trash held when it was measured.
    void emptyTrash();
    // Registers the trash, new-item and rename commands as the pane's actions
    // (commands/BrowserWindowController+FileCommandActions.cpp).
    void registerFileCommandActions();
    // The user's Trash: its "files" folder, not created
    // (commands/BrowserWindowController+TrashLocation.cpp).
    static FileURL trashURL();
    // The Trash's own sheet for a Trash that cannot be listed (Empty Trash, Move to Trash, the
    // sidebar's Trash row), and its answer
    // (commands/BrowserWindowController+FullDiskAccessAnswer.cpp).
    void showCannotSeeTrash();
    void fullDiskAccessAnswered(int responseCode);

    // ---- New items and rename (commands/BrowserWindowController+NewItems.cpp,
    // commands/BrowserWindowController+Rename.cpp; the templates: commands/NewFileTemplates.h,
    // the sheets: commands/ItemCommandTexts.h) ----
    // Whether the pane shows a folder; otherwise the sheet that says so
    // (commands/BrowserWindowController+FolderCheck.cpp).
    bool requireFolder();
    void createNewFolder();
    // The template of the menu item's tag (QAction data).
    void createNewFile(QObject* sender);
    void createNewFile(int templateIndex);
    // Renames the first selected item: in place in the list, through a sheet elsewhere.
    void renameSelection();
    // Renames the item to the edited text of its name (mapped back to bytes); nothing when the
    // name is unchanged.
    void performRename(const FileURL& item, const QString& newName);
    // Renames in the background (the pane busy) and registers the rename back as the undo;
    // run by an undo or a redo, it registers the opposite rename, withdrawn when it fails.
    void renameOnDisk(const FileURL& item, const std::string& newName);

    // ---- Transfer runner (commands/BrowserWindowController+TransferRunner.cpp) ----
    // A copy or move of the engine, run in the background: it reports item progress
    // (handled, total) and byte progress, and looks at isCancelled before each item.
    using TransferOperation = std::function<FileMoves::Result(
        const std::function<void(int, int)>& itemProgress, const ByteProgress& byteProgress,
        const IsCancelled& isCancelled)>;
    // Runs the operation while the status line shows its progress and the Stop button; sets
    // busy for its whole run. onFinish gets the result on the main thread once the pane's
    // operation state is cleared, also after a Stop. Returns at once.
    void runMoveOrCopy(TransferOperation operation, std::function<void(const FileMoves::Result&)> onFinish);
    // The Stop button: asks the running operation to stop; nothing when none runs.
    void cancelCurrentFileOperation();
    // The sheet that asks what to do with one name collision; answered asynchronously with
    // the choice and whether it applies to all later collisions of the operation. Returns the
    // sheet's message text, by which a stop can withdraw the question.
    QString collisionChoice(const FileURL& source, const FileURL& destination,
                         std::function<void(FileMoves::CollisionChoice choice, bool applyToAll)> answered);
    // The summary sheet of a finished transfer, when something did not plainly go through.
    void presentSummary(const FileMoves::Result& result, const QString& pastTense);
    // The running operation; progress reports of another are dropped.
    std::optional<QUuid> operationID;

    // ---- Transfer commands (commands/BrowserWindowController+TransferCommands.cpp) ----
    // The actions of cut, copy, paste, duplicate, group and Stop, and the Stop button's click.
    void registerTransferActions();
    void cut();
    void cancelCut();
    void copySelection();
    // Moves the cut list into the shown folder.
    void paste();
    void pasteCopy();
    void pasteMove();
    void pasteFromPasteboard(bool asMove);
    void pasteCopyFromPasteboard(const std::vector<FileURL>& urls);
    void duplicateSelection();
    void groupSelectionIntoFolder();
    // The road of every paste, group and drop: find the collisions in the background, ask
    // them one by one, run the transfer, then keep what did not go cut (updatesCut), register
    // the undo, log, refresh (or call completion) and show the summary. The caller has set
    // busy. Returns at once.
    void performTransfer(const std::vector<FileURL>& sources, const FileURL& destination, bool copying,
                         const QString& actionName, bool updatesCut,
                         std::function<void(const FileMoves::Result&)> completion = {});

    // ---- Batch rename, Compress and Make Alias (commands/BrowserWindowController+BatchRename.cpp,
    // commands/BrowserWindowController+CompressAndAlias.cpp; the sheet: commands/BatchRenameSheet.h,
    // its logic: commands/BatchRenameSheetModel.h) ----
    // Opens the batch rename sheet for two or more selected items of a folder; a beep otherwise.
    void showBatchRename();
    // Applies the plan in the background under one undo action named actionName, which applies
    // the inverse plan; a batch that renames nothing leaves no undo. Nothing while busy.
    void performBatchRename(const BatchRename::Plan& plan, const QString& actionName);
    // One zip archive of the selection in the pane's folder; an alias of each selected item
    // there. Both are undone by trashing what they made; a beep without a selection.
    void compressSelection();
    void makeAliasForSelection();
    // Registers showBatchRename, compressSelection and makeAliasForSelection as the pane's
    // actions (commands/BrowserWindowController+CompressAndAlias.cpp).
    void registerBatchRenameAndArchiveActions();
    // The sheet opened last; after a cancel it stays until the next one opens.
    QPointer<BatchRenameSheet> batchRenameSheet;
    // Every batch whose undo (or redo) action may still run.
    std::vector<std::shared_ptr<BatchRenameRecord>> batchRenameRecords;

    // ---- Cloud downloads (commands/BrowserWindowController+CloudDownloads.cpp; the work:
    // commands/CloudDownloads.h, the watch: commands/DownloadWatch.h) ----
    // Starts downloading the selected items that are only in the cloud, re-enters the location,
    // watches the started items arrive and reports refusals; a beep when no item is cloud-only.
    void downloadSelectionFromICloud();
    // Removes the local copies of the selected items when every one is a downloaded cloud item
    // (a beep otherwise), keeping any that gained local changes; re-enters the location and
    // reports what was kept or refused.
    void removeDownloadOfSelection();
    void registerCloudDownloadActions();
    // The one download watch of the pane; teardown cancels it.
    DownloadWatch downloadWatch;

private:
    // The download command of the ticket replaces the pane's watch with one over the URLs.
    void watchDownloads(uint64_t ticket, std::vector<FileURL> urls);
    void reportCloudFailures(const QString& title, const QStringList& lines);

public:
    // ---- Connect to Server, Find Previous Versions and Get Info
    // (commands/BrowserWindowController+ConnectToServer.cpp,
    // commands/BrowserWindowController+ReplacementRecovery.cpp,
    // commands/BrowserWindowController+GetInfo.cpp; the history's logic and texts:
    // commands/ReplacementHistory.h). None of them sets busy, logs or registers an undo. ----
    // Asks for a server address in a sheet; Connect goes on with connectToServer.
    void showConnectToServer();
    // Parses the typed address and hands the URL to the desktop, which mounts the server; a
    // "Can't connect" sheet for an address that does not parse or an opener that cannot start.
    void connectToServer(const QString& typed);
    // Loads the replacement journal in the background, then offers its records in a sheet.
    void showReplacementRecovery();
    void replacementHistoryLoaded(std::vector<ReplacementHistory::Entry> entries);
    // Shows the record's previous version in the file viewer when a background check finds it
    // as recorded; says it is unavailable otherwise. Moves and restores nothing.
    void locatePreviousVersion(const ReplacementJournal::Record& record);
    // Shows the item selected in the desktop's file viewer, or in a new tab of this window at
    // its folder when no file viewer answers.
    void revealInFileViewer(const FileURL& url);
    // The info window of the focused sidebar's folder row, else of the selection; a beep for
    // neither.
    void getInfo();
    void registerServerHistoryAndInfoActions();
    // ---- Menu validation, the file context menu and Open With
    // (commands/BrowserWindowController+MenuValidation.cpp,
    // commands/BrowserWindowController+ContextMenu.cpp; the rules: commands/MenuValidation.h,
    // the rows: commands/ContextMenuRows.h, the applications: platform/desktop/DesktopApplications.h) ----
    // Enables, titles and checks the pane's menu items (main menu and context menus).
    bool validate(const Selector& action, QAction* item) override;
    // What the validation rules read of the pane for the action.
    MenuValidation::State menuValidationState(const Selector& action) const;
    // The number of items selectedURLs() would give, counted up to `enough` and no further:
    // the rules ask only whether there are none, one or several, and a selection of 100,000
    // items is not read whole for that each time a menu opens.
    int selectionCountUpTo(int enough) const;
    // A right-click at the point (viewport coordinates) of one of the file views: adopts the
    // item there, rebuilds the menu and pops it up.
    void showContextMenu(QWidget* view, const QPoint& viewportPoint);
    // Shift+F10 and the Menu key: the context menu of the selection, at its first item.
    void showContextMenuAtSelection();
    std::pair<QWidget*, QPoint> selectionMenuPlace() const;
    // Rebuilds the context menu for the current selection; leaves other menus alone.
    void menuNeedsUpdate(QMenu* menu);
    // Selects exactly the right-clicked item when it is not selected (not in the column view);
    // a right-click on empty space of any view clears the selection.
    void adoptRightClickedItem(QWidget* view, const QPoint& viewportPoint);
    bool rightClickHitsItem(QWidget* view, const QPoint& viewportPoint) const;
    void clearSelectionForFolderMenu(QWidget* view);
    // The "Open With" menu for the URLs (the applications of the first), owned by parent.
    QMenu* buildOpenWithSubmenu(const std::vector<FileURL>& urls, QWidget* parent);
    // Opens the selection with the application of the item (its data: the desktop file id).
    void openWith(const QAction* item);
    // A sheet of every installed application; the chosen one opens the selection.
    void openWithOther();
    // Registers the actions of this group, share, copy paths and tags.
    void registerFileMenuActions();

    // ---- Share, copy paths and the new-file menu (commands/BrowserWindowController+SharePaths.cpp) ----
    // A menu offering to mail the selection: under the control that asked (the toolbar's
    // Share segment), else at the bottom edge of the current file view.
    void shareSelection(QWidget* control = nullptr);
    // Puts the paths on the pasteboard as text, one a line; a beep for none.
    static void copyPaths(const std::vector<FileURL>& urls);
    static QString pathnameMenuTitle(const std::vector<FileURL>& urls);
    // Fills the menu with the new-file templates; their items go to target, or down the
    // responder chain without one.
    static void makeNewFileSubmenu(QMenu* menu, Responder* target);

    // ---- Tags (commands/BrowserWindowController+Tags.cpp) ----
    QPushButton* makeSwatchButton(const std::optional<QColor>& color, const std::optional<QString>& name, int tag);
    static QPixmap colorSwatchImage(const std::optional<QColor>& color);
    // The swatch of a colour the selection has: ringed.
    static QPixmap appliedSwatchImage(const QColor& color);
    // The row of colour swatches for the context menu, owned by menu; the colours of the
    // selected items show checked.
    QWidgetAction* tagSwatchMenuItem(QMenu* menu);
    // The tag colours of the selected items, as their rows know them.
    std::set<QRgb> selectedTagColors() const;
    void tagColorClicked(QObject* sender);
    void editTagsForSelection();
    // Runs the transform over the items' tags in the background (one queue for all tag
    // changes), then re-reads the changed rows and reports failures.
    void applyTagChange(std::vector<FileURL> urls, TagEdit::Transform transform);

    // ---- Stored state, by feature ----

    // The pane and its window (app/BrowserWindowController.cpp,
    // browser/BrowserWindowController+WindowBuild.cpp, browser/BrowserWindowController+Panes.cpp).
    AppDelegate& app;
    std::unique_ptr<Window> ownWindow;
    QPointer<QToolBar> ownToolbar;
    PaneRootView* const rootView;
    // The delegate owns every pane (`controllers`, `retired`); these only refer to them.
    QPointer<BrowserWindowController> host;
    std::vector<QPointer<BrowserWindowController>> guests;
    QPointer<SplitView> paneSplit;
    QPointer<BrowserWindowController> activeGuest;
    bool waitingToPin = false;
    QString paneTitle;
    std::optional<FileURL> paneRepresentedURL;
    QWidget* const paneControls;
    PaneFocusStripe* const focusStripe;
    QPointer<SplitView> contentSplit;
    QPointer<SplitView> centerRightSplit;
    QPointer<SplitView> centerColumnSplit;
    std::optional<QMetaObject::Connection> firstResponderObservation;
    std::optional<QMetaObject::Connection> activationObserver;
    std::optional<quint64> keyMonitor;
    ObserverToken preferenceObserver;
    ObserverToken hiddenFilesObserver;
    const std::unique_ptr<UndoManager> fileOperationsUndoManager;

    // Toolbar (browser/BrowserWindowController+Toolbar.cpp).
    QPushButton* const pinButton;
    QPointer<SegmentedControl> navControl;
    QPointer<SegmentedControl> viewModeControl;
    QPointer<SegmentedControl> panelToggleControl;
    QPointer<SegmentedControl> treeControl;
    QPointer<SegmentedControl> actionsControl;
    QPointer<QPushButton> updateButton;
    QPointer<QMenu> moreMenu;
    QPointer<QLineEdit> searchFieldRef;

    // Sidebar (search/BrowserWindowController+Sidebar.cpp).
    OutlineView* const sidebarOutline;
    std::unique_ptr<SidebarOutlineSource> sidebarSource;
    struct SidebarSection {
        const QString* title;
        std::vector<std::shared_ptr<SidebarNode>> nodes;
    };
    std::vector<SidebarSection> sidebarNodeSections;
    std::vector<OutlineItem> sidebarRootItems;
    std::map<FileURL, std::shared_ptr<SidebarNode>> volumeNodes;
    std::vector<std::shared_ptr<SidebarNode>> systemLocationNodes;
    std::vector<std::shared_ptr<SidebarNode>> tagNodes;
    std::shared_ptr<SidebarNode> recentsNode, sharedNode, trashNode;
    std::vector<std::shared_ptr<SidebarNode>> revealedSidebarNodes;
    bool sidebarMayExpandToReveal = false;
    bool isRescanningSidebar = false;
    // The volumes and smart folders of the last background read.
    std::vector<VolumeEntry> sidebarVolumes;
    std::vector<std::pair<FileURL, SmartFolder>> sidebarSmartFolders;
    // Where the volumes are read from (tests give a table of their own).
    MountedVolumes sidebarMountSource;
    // Whether the system's mount table is watched for the volume notifications (tests post
    // them themselves).
    static inline bool watchesSystemVolumes = true;
    ObserverToken sidebarExpandabilityObserver;
    QPointer<QWidget> sidebarContainer;
    bool sidebarVisible = true;
    // Hidden because the pane is pinned beside others, not by the user.
    bool sidebarHiddenForPane = false;
    std::vector<SidebarItem> favoriteItems;
    FolderWatchSet sidebarWatches;
    std::vector<ObserverToken> volumeObservers;

    // Searches and Recents (search/BrowserWindowController+Search.cpp).
    RecentFiles recentFiles;
    SavedSearchList savedSearches;
    FileSearch fileSearch;
    SearchSuggestionsPanel searchSuggestions;
    // The cap of the query shown: 1000 rows for a search or saved search, 500 for Recents.
    std::optional<int> queryResultLimit;

    // Terminal, preview and right dock (terminal/BrowserWindowController+Terminal.cpp).
    QPointer<QWidget> terminalContainer;
    QPointer<QWidget> rightDockContainer;
    QWidget* const rightDockHost;
    PreviewPaneView* const previewPane;
    bool terminalVisible = false;
    bool rightDockVisible = false;
    bool previewVisible = false;
    int rightDockSelection = 0;
    PaneTerminals terminals;

    // Path bar and status line (views/BrowserWindowController+PathBar.cpp).
    QWidget* const pathBar;
    PathField* const pathField;
    TruncatingLabel* const statusLabel;
    QPushButton* const cancelOperationButton;
    ObserverToken rootVolumeNameObserver;

    // Navigation and history (views/BrowserWindowController+Navigation.cpp).
    FileURL directory;
    std::optional<FileURL> directoryLink;
    Location location;
    NavigationHistory history;
    // The location's token: results of an older navigation or query find another and are dropped.
    QUuid queryToken;
    LatestTask navigationListing{QStringLiteral("folder listing"), &viewsTrace};
    // The folder navigation whose listing has not been applied yet: a refresh in place that
    // replaces it takes over the selection it was to make.
    std::weak_ptr<NavigationJob> pendingNavigation;
    bool gathering = false;
    bool directoryIsUbiquitous = false;
    bool showHiddenFiles = true;
    // Everything listed, before the name filter, and what the views show; unfiltered they
    // share one list.
    FileItemList allItems;
    FileItemList items;
    bool allItemsAreInNaturalOrder = true;

    // Sorting and filtering (views/BrowserWindowController+Sorting.cpp).
    int sortKey = 0; // FileSortKey::name
    bool sortAscending = true;
    // The stored sort order has been read: a pane's first listing reads it too, though the pane
    // starts at the location it lists first.
    bool storedSortOrderRead = false;
    bool settingSortDescriptor = false;
    QString filterText;
    bool filterIsLive = false;
    LatestTask typedFilter{QStringLiteral("name filter"), &viewsTrace};
    // The answer the rows show while a live filter shows the top level alone.
    std::shared_ptr<const NameFilter::Answer> shownLiveFilter;

    // The file display (views/BrowserWindowController+FileDisplay.cpp).
    ViewMode viewMode = ViewMode::list;
    double iconPoints = 64;
    int iconSizeTag = 1; // the stored icon size last applied: 0 small, 1 medium, 2 large
    FileCollectionView* const iconCollectionView;
    QPointer<QAbstractScrollArea> iconScrollView;
    QPointer<ColumnBrowser> columnBrowser;
    std::map<FileURL, std::vector<FileURL>> columnChildrenCache;
    QPointer<QWidget> galleryContainer;
    FileCollectionView* const galleryFilmstrip;
    QLabel* const galleryPreviewIcon;
    QLabel* const galleryNameLabel;
    QLabel* const galleryInfoLabel;
    EmptyStateView* const emptyState;
    QMenu* const contextMenu;
    // The operation that holds the pane busy, its progress, and what waits for its end.
    bool busy = false;
    bool terminateAfterOperationFinishes = false;
    bool closeAfterOperationFinishes = false;
    std::optional<std::pair<int, int>> operationProgress;
    std::optional<std::pair<QString, int64_t>> operationBytes;
    std::function<void()> cancelCurrentOperation;
    // The running operation's changes show as they happen: the shown folder and the open
    // folders follow the disk while it runs (Move to Trash and the runs of Undo and Redo, whose
    // items go and come back one by one). Cleared when the pane is idle again.
    bool busyFollowsDisk = false;

    // Icon grid and gallery (views/BrowserWindowController+IconGrid.cpp).
    std::unique_ptr<CollectionViewDataSource> collectionSource;
    QSize iconGridItemSize {108, 112};
    GalleryPreview galleryPreview;

    // Column browser (views/BrowserWindowController+ColumnBrowser.cpp).
    std::unique_ptr<ColumnBrowserDelegate> columnDelegate;
    // The read of each column's folder; a newer folder in the same column supersedes it.
    std::map<int, std::unique_ptr<LatestTask>> columnReads;

    // Disk changes (views/BrowserWindowController+DiskChanges.cpp).
    DirectoryWatcher directoryWatcher;
    FolderWatchSet contentWatches;

    // List table, cells and columns (views/BrowserWindowController+FileList.cpp,
    // views/BrowserWindowController+ListColumns.cpp, commands/BrowserWindowController+Rename.cpp).
    FileTableView* const table;
    // The list's data source and delegate (views/FileListOutline.h).
    std::unique_ptr<FileListOutline> fileListOutline;
    QPointer<QAbstractScrollArea> fileScrollView;
    CutList cutItems;
    bool isRenamingInline = false;
    // The shown folder changed, or its reread arrived, while a name was edited in place: it is
    // read again once the editor closes.
    bool shownFolderChangedWhileRenaming = false;
    std::optional<ColumnLayout> rememberedLayout;
    // The name column's width before keepNameColumnFromCrowdingTheOthers narrowed it, while
    // it shows narrower; currentColumnLayout reports this one.
    std::optional<double> nameWidthBeforeSqueeze;
    bool applyingColumnLayout = false;
    bool headerDragging = false;
    bool columnsDirty = false;
    std::shared_ptr<ColumnDragSource> columnDragSource;

    // List tree (views/BrowserWindowController+ListTree.cpp).
    ListTree listTree;
    // Rows are being reloaded or opened as one batch: collapses meanwhile are not the user's,
    // and the watches of open folders follow once, afterwards.
    bool isReloadingListRows = false;

    // ---- Reading a navigation's target before the pane changes
    // (views/BrowserWindowController+Navigation.cpp) ----
    // Reads in the background what the URL leads to, then shows, opens or reports it: the one
    // way into navigate's steps, so the main thread never waits on the disk to decide.
    void readNavigationTarget(const FileURL& url, NavigationRequest request);
    void navigationTargetArrived(const NavigationTarget& target, const NavigationRequest& request);
    // Shows the folder of a target known to be one (the synchronous steps of a navigation).
    void showFolder(const NavigationTarget& target, const NavigationRequest& request);
    // Opens the item of a row from its record: a package with its application, anything else
    // through navigate.
    void open(const FileItem& item);
    // The target being read; a newer navigation, search or Recents cancels it.
    LatestTask navigationTarget{QStringLiteral("navigation target"), &viewsTrace};

    // ---- Disk checks in the background (views/BrowserWindowController+DiskChanges.cpp) ----
    // Whether the shown folder still exists (on a change) and lies on a network volume (on
    // activation) is asked off the main thread; an answer applies only while it is the latest
    // and the pane still shows the folder it was asked about.
    void checkShownFolder();
    void shownFolderChecked(const QUuid& token, const NavigationTarget& shown, const std::optional<FileURL>& nearest);
    void shownVolumeChecked(const QUuid& token, const FileURL& folder, bool isNetworkVolume);
    DiskCheck shownFolderCheck;
    DiskCheck shownVolumeCheck;

    // ---- Texts of the list cells read in the background (views/FileListCellTexts.h; attached
    // in views/BrowserWindowController+FileList.cpp, renewed with each listing in
    // views/BrowserWindowController+Navigation.cpp). Mutable: a cell asks for its text while
    // the list reads its data. ----
    mutable FileListCellTexts listCellTexts;

    // ---- Closing the window (app/BrowserWindowController+Closing.cpp) ----
    // The close gate: with a pane of the window busy it asks in a sheet and keeps the window
    // open for now.
    bool windowShouldClose(Window& window) override;
    // Whether the pane or one of its guests runs an operation.
    bool windowIsBusy() const;
    // A close that waited for the window's operations ("Close When Done") goes ahead once none
    // of them runs, unless a quit question shows on the window: then the window stays under
    // it until the question is answered.
    void closeIfDoneWaiting();
    // Set once tearDown() ran; a torn-down pane is not set up again.
    bool isTornDown = false;
    // A volume is about to go: a pane showing a folder on it stops watching and goes Home
    // (search/BrowserWindowController+VolumeLeaving.cpp).
    void stepOff(const FileURL& volume);
    // Whether the pane shows a folder on the volume (its root or a folder below it).
    bool showsFolderOn(const FileURL& volume) const;

    // ---- Sorting by texts read from the disk (views/BrowserWindowController+Sorting.cpp). The
    // version, comments and share names are read in the background; until they arrive the
    // items sort by the texts read before for the same key. ----
    void readSortTextsInBackground(FileSortKey key);
    void sortTextsArrived(FileSortKey key, std::shared_ptr<const SortTexts> texts);
    LatestTask sortTextsRead{QStringLiteral("sort texts"), &viewsTrace};
    std::shared_ptr<const SortTexts> sortTexts;
    FileSortKey sortTextsKey = FileSortKey::name;

    // ---- The window's first folder (views/BrowserWindowController+Navigation.cpp): it is read
    // by the first navigation, and one that is no folder any more is replaced there. ----
    void replaceFirstFolder(const NavigationTarget& unusable);

private:
    template <typename View, typename... Args>
    View* makeUnplaced(Args&&... args);
    // Grid and gallery internals (views/BrowserWindowController+IconGrid.cpp).
    void setUpCollectionView(FileCollectionView* view);
    std::optional<FileItem> collectionFolderAt(CollectionView& view, const QPoint& point) const;
    void showGalleryImage(const QPixmap& image);
    // A column's folder was read (views/BrowserWindowController+ColumnBrowser.cpp).
    void columnChildrenArrived(const FileURL& folder, std::vector<FileURL> children);
    void readColumnFolder(int column, const FileURL& folder);
};

} // namespace qs
