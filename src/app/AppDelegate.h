#pragma once

#include "app/BrowserWindowController.h"
#include "app/DiagnosticsExport.h"
#include "app/SessionSaveScheduler.h"
#include "app/SessionSnapshot.h"
#include "settings/ViewPreferences.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Responder.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/MainQueue.h"
#include "update/UpdateSettings.h"

#include <QMenu>
#include <QStringList>

#include <map>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace qs {

class AppUpdateChecker;
class SettingsWindowController;
class SingleInstance;
class WindowServer;

// The root of ownership of the interface: every pane, in creation order, the panes closed in
// the last seconds, and the update checker. It runs the launch, saves and restores the
// session and answers the application's own menu commands. Main thread only.
class AppDelegate : public Responder, public ApplicationDelegate {
    Q_OBJECT
public:
    // A closed pane stays alive this long, so work that still reports to it (a sheet being
    // dismissed, a late callback) finds it.
    static constexpr double retirementDelay = 5;

    // Where a new pane opens: a window of its own offset from the source window, or a tab
    // right after the source pane's tab.
    enum class Placement { window, tab };

    // The queue runs the delayed saves and releases; tests hand in one whose time they drive,
    // and update settings of their own (a copy that is not installed has no update source).
    explicit AppDelegate(MainQueue& queue = MainQueue::main(), UpdateSettings updateSettings = UpdateSettings::installed());
    ~AppDelegate() override;

    // How long the launch waits for the disk to say whether the folder it was given is one.
    // A mount that does not answer then gets its window at that folder, which reads it in the
    // background like any other; a quick answer lets a file or a misspelt path count as none.
    static constexpr double folderCheckPatience = 2;

    // The launch sequence. The first windows open once the launch folder was checked.
    void applicationDidFinishLaunching() override;
    // A folder handed over by a later launch: a window at it when it is a folder, else a
    // plain new window.
    void openHandedFolder(const std::optional<FileURL>& folder);
    // Takes the requests of later launches, and refuses them while the program is quitting
    // (until it has ended they wait).
    void serveLaterLaunches(SingleInstance& instance);
    // The user agreed to quit and the program waits for its work, or the quit went ahead.
    bool isQuitting() const;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
    // The quit gate (app/AppDelegate+Termination.cpp): with panes busy it asks in a sheet and
    // answers later through the application.
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    // A pane's operation ended: answers a waiting quit once no pane is busy.
    void operationDidEnd();
    // Whether the quit question shows (or waits to show) on the window.
    bool isAskingToQuitOn(const Window* window) const;

    // The program's arguments as main received them, bytes as they are: the launch folder is
    // read from them.
    std::vector<std::string> launchArguments;

    // Session (saved 0.4 s after the last change, and at quit).
    void sessionDidChange() { saveScheduler.sessionDidChange(); }
    std::optional<SessionSnapshot> currentSnapshot() const;
    // Shows every saved window at once; each pane's folder is checked in the background and
    // replaced when it went away, and the notes of all replacements show together in one
    // alert once every folder was answered.
    void restore(const SessionSnapshot& session);

    // Opens a new pane placed after the source pane (the key pane when none is given) at the
    // folder, else at the source's folder, else at Home, and makes it key.
    BrowserWindowController& openBrowser(const std::optional<FileURL>& folder, Placement placement,
        BrowserWindowController* source = nullptr);
    // The pane the user works in: the active pane of the key window, else of the main window,
    // else the most recently made pane.
    BrowserWindowController* keyController() const;
    // The pane in the window that is that window's active one, if any.
    BrowserWindowController* activePaneOf(const Window* window) const;
    // A pane's window closed: the pane leaves `controllers` at once and is released
    // `retirementDelay` seconds later.
    void windowDidClose(BrowserWindowController& pane);
    // A volume is about to be ejected: every pane showing a folder on it moves off.
    void leaveVolume(const FileURL& volume);

    // Favourites (app/AppDelegate+Favorites.cpp): a pane changed the stored favourites, so
    // every other pane takes them over; coming to the front, every pane does.
    void favoritesDidChange(BrowserWindowController& changed);
    void applicationDidBecomeActive() override;
    // The user folders of the desktop's user-dirs file, read once in the background at launch
    // and shared by every pane's favourites; nothing until the answer came, which refreshes
    // the favourites of every pane.
    std::optional<std::map<QString, FileURL>> userDirs;
    void readUserDirs();
    // Keeps a closed pane alive for `retirementDelay` seconds, then releases it.
    void retire(std::unique_ptr<BrowserWindowController> pane);

    // The application menu's update items (app/AppDelegate+Updates.cpp): a check right now,
    // and switching the automatic checks, whose item shows the setting as a check mark.
    void checkForUpdates();
    void toggleAutomaticUpdateChecks(QAction* item);
    bool validate(const Selector& action, QAction* item) override;

    // The Settings command (app/AppDelegate+Settings.cpp): refreshes the one Settings window,
    // made on first use with the update checker, centres it on the screen and brings it front.
    // While it is active no browser window is key or main.
    void showSettings();
    SettingsWindowController& settings();

    // Export Diagnostics (app/AppDelegate+Diagnostics.cpp): shows the report on the key
    // pane's window (application-modal without one) and saves it where the user chooses.
    // Disabled while no report builder is plugged in.
    void exportDiagnostics();
    DiagnosticReportBuilder diagnosticReportBuilder;
    // Asks where to save a file, suggesting a path (the folder the panel starts in and the
    // name); nothing when the user cancels. The save panel, asked without waiting, unless
    // replaced.
    std::function<std::optional<QString>(const QString& suggestedPath)> chooseSaveLocation;

    // The menu bar and the application menu's own actions (app/AppDelegate+Menu.cpp): About
    // with the name and version, Hide and Show All as minimising and restoring every frame,
    // Bring All to Front.
    void installMainMenu(WindowServer& server);
    void showAbout();
    // The menus of the menu bar, owned here and shared by every frame's bar.
    std::vector<std::unique_ptr<QMenu>> mainMenu;

    // ---- Stored state ----
    const std::unique_ptr<AppUpdateChecker> updates;
    MainQueue& mainQueue;
    std::vector<std::unique_ptr<BrowserWindowController>> controllers;
    bool quitPending = false;
    // Holds isRestoring, isTerminating and the pending debounced save.
    SessionSaveScheduler saveScheduler;
    std::vector<std::unique_ptr<BrowserWindowController>> retired;

private:
    // Made on first use; after `updates`, which it refers to, so it goes first.
    std::unique_ptr<SettingsWindowController> m_settings;
    // The About panel while it shows (it deletes itself when closed; the delegate deletes it
    // at the end).
    QPointer<QWidget> m_aboutPanel;
    // The key monitor that lets the Quit key through modal dialogs, while registered.
    std::optional<quint64> m_quitKeyMonitor;
    // The Quit key typed into a sheet, an alert or another modal dialog (app/AppDelegate+Menu.cpp).
    bool quitKeyInModalDialog(const QKeyEvent& event);

    void registerUpdateActions();
    void registerMenuActions();
    void saveDiagnostics(const QString& report, const QString& suggestedPath);
    void writeDiagnostics(const QString& report, const FileURL& file);
    void askToQuit(const std::vector<QPointer<BrowserWindowController>>& busy);
    void quitQuestionAnswered(const AlertResponse& response);
    void userAgreedToQuit();
    // The window the quit question shows on, while it is asked.
    QPointer<Window> m_quitQuestionWindow;
    bool m_askingToQuit = false;
    BrowserWindowController& makePane();
    void refreshFavoritesOfEveryPane();
    void showStartingPane(const BrowserWindowController::WindowStart& start);
    // A pane of a restored session and the folder it was saved at.
    struct RestoredPane {
        QPointer<BrowserWindowController> pane;
        std::string folder;
    };
    void resolveRestoredFolders(const std::vector<RestoredPane>& panes);
    // What the first windows are chosen from, read from the settings as the launch finishes.
    struct LaunchSettings {
        ViewPreferences::Startup startup;
        std::optional<SessionSnapshot> session;
    };
    void openFirstWindows(const std::optional<FileURL>& launchFolder, const LaunchSettings& settings);
    // Calls then with the folder when it is one, none when it is not (or none was asked),
    // from the background check; after `folderCheckPatience` with the folder as asked.
    void whenFolderChecked(const std::optional<FileURL>& asked,
        std::function<void(const std::optional<FileURL>&)> then);
    void connectUpdateChecker();
    void showRestoreNotes(const QStringList& notes);
};

} // namespace qs
