#include "app/AppDelegate.h"

#include "app/SessionStore.h"
#include "info/DiagnosticReport.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "settings/SettingsWindowController.h"
#include "update/AppUpdateChecker.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace qs {

namespace {

// A frame moved into the free area of the screen that shows the window it was placed after,
// along each direction in which it fits there, so a window cascaded from one near the edge
// opens whole. A window larger than the screen keeps its size and place.
QRect onScreen(QRect frame, const Window* after)
{
    const QWidget* shown = after->tabGroup();
    QScreen* screen = shown ? shown->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return frame;
    const QRect area = screen->availableGeometry();
    if (frame.width() <= area.width())
        frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    if (frame.height() <= area.height())
        frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

} // namespace

AppDelegate::AppDelegate(MainQueue& queue, UpdateSettings updateSettings)
    : updates(std::make_unique<AppUpdateChecker>(Defaults::standard(), std::nullopt, nullptr, std::move(updateSettings)))
    , mainQueue(queue)
    , saveScheduler([this] { return currentSnapshot(); }, Defaults::standard(), queue)
{
    setActionHandler(QStringLiteral("newWindow:"), [this](QObject*) { openBrowser(std::nullopt, Placement::window); });
    setActionHandler(QStringLiteral("newTab:"), [this](QObject*) { openBrowser(std::nullopt, Placement::tab); });
    // The new-tab button of a window's tab bar: a tab after that window's pane.
    setActionHandler(QStringLiteral("newWindowForTab:"), [this](QObject* sender) {
        const auto* group = qobject_cast<const TabGroup*>(sender);
        openBrowser(std::nullopt, Placement::tab, group ? activePaneOf(group->selectedWindow()) : nullptr);
    });
    registerUpdateActions();
    registerMenuActions();
    setActionHandler(QStringLiteral("showSettings:"), [this](QObject*) { showSettings(); });
    setActionHandler(QStringLiteral("exportDiagnostics"), [this](QObject*) { exportDiagnostics(); });
    diagnosticReportBuilder = [](const DiagnosticEnvironment& environment, const std::vector<OperationLog::Entry>& log,
                                  const QDateTime& now) {
        return DiagnosticReport::build(DiagnosticReport::currentEnvironment(environment.windows,
                                           environment.showsHiddenFiles, environment.automaticUpdateChecks,
                                           environment.updateSource),
            log, now);
    };
}

AppDelegate::~AppDelegate()
{
    if (KeyMonitor* keys = KeyMonitor::shared(); keys && m_quitKeyMonitor)
        keys->removeMonitor(*m_quitKeyMonitor);
    delete m_aboutPanel.data();
    // Panes go before the delegate they refer to; their windows go with them. Large list
    // trees are freed on the task pool meanwhile.
    for (const auto* panes : {&retired, &controllers})
        for (const auto& pane : *panes)
            pane->releaseListTree();
    retired.clear();
    controllers.clear();
    // The menus go after the panes, whose windows' bars show them.
    mainMenu.clear();
}

BrowserWindowController& AppDelegate::makePane()
{
    controllers.push_back(std::make_unique<BrowserWindowController>(*this));
    return *controllers.back();
}

BrowserWindowController& AppDelegate::openBrowser(
    const std::optional<FileURL>& folder, Placement placement, BrowserWindowController* source)
{
    if (!source)
        source = keyController();
    const FileURL shown = folder ? *folder : source ? source->directory : FileURL::fromPath(QDir::homePath(), true);
    Window* sourceWindow = source ? source->browserWindow() : nullptr;

    BrowserWindowController& pane = makePane();
    pane.showWindow(BrowserWindowController::WindowStart::atFolder(shown));
    Window* window = pane.browserWindow();
    switch (placement) {
    case Placement::tab:
        if (sourceWindow)
            sourceWindow->addTabbedWindow(window, WindowOrdering::above);
        window->makeKeyAndOrderFront();
        break;
    case Placement::window:
        // A window of its own, although automatic tabbing would put it into the front group.
        // Where the desktop places frames itself (Wayland), the offset is only a wish.
        window->setTabbingMode(TabbingMode::disallowed);
        if (sourceWindow) {
            const QPoint origin = sourceWindow->frame().topLeft()
                + QPoint(BrowserWindowController::cascadeOffset, BrowserWindowController::cascadeOffset);
            window->setFrame(onScreen(QRect(origin, window->frame().size()), sourceWindow));
        }
        window->makeKeyAndOrderFront();
        window->setTabbingMode(TabbingMode::preferred);
        break;
    }
    return pane;
}

BrowserWindowController* AppDelegate::activePaneOf(const Window* window) const
{
    // The host's active guest, else the host (a pane without a host is its own).
    if (!window)
        return nullptr;
    for (const auto& pane : controllers) {
        if (pane->window() != window)
            continue;
        const BrowserWindowController* host = pane->host ? pane->host.data() : pane.get();
        const BrowserWindowController* active = host->activeGuest ? host->activeGuest.data() : host;
        if (active == pane.get())
            return pane.get();
    }
    return nullptr;
}

BrowserWindowController* AppDelegate::keyController() const
{
    if (WindowServer* server = WindowServer::shared()) {
        if (BrowserWindowController* pane = activePaneOf(server->keyWindow()))
            return pane;
        if (BrowserWindowController* pane = activePaneOf(server->mainWindow()))
            return pane;
    }
    return controllers.empty() ? nullptr : controllers.back().get();
}

void AppDelegate::windowDidClose(BrowserWindowController& pane)
{
    const auto found = std::find_if(
        controllers.begin(), controllers.end(), [&](const auto& candidate) { return candidate.get() == &pane; });
    if (found != controllers.end()) {
        std::unique_ptr<BrowserWindowController> closed = std::move(*found);
        controllers.erase(found);
        retire(std::move(closed));
    }
    sessionDidChange();
}

void AppDelegate::leaveVolume(const FileURL& volume)
{
    for (const auto& pane : controllers)
        pane->stepOff(volume);
}

void AppDelegate::retire(std::unique_ptr<BrowserWindowController> pane)
{
    if (!pane)
        return;
    BrowserWindowController* closed = pane.get();
    retired.push_back(std::move(pane));
    mainQueue.after(retirementDelay, whileAlive(this, [closed](AppDelegate& app) {
        const auto found = std::find_if(
            app.retired.begin(), app.retired.end(), [closed](const auto& candidate) { return candidate.get() == closed; });
        if (found == app.retired.end())
            return;
        // A large list tree is freed on the task pool, not while the window system waits.
        (*found)->releaseListTree();
        app.retired.erase(found);
    }));
}

std::optional<SessionSnapshot> AppDelegate::currentSnapshot() const
{
    std::vector<const Window*> taken;
    SessionSnapshot session;
    for (const auto& pane : controllers) {
        if (pane->host)
            continue;
        Window* window = pane->window();
        if (!window || std::find(taken.begin(), taken.end(), window) != taken.end())
            continue;
        std::vector<Window*> tabbed = window->tabbedWindows();
        if (tabbed.empty())
            tabbed = {window};
        taken.insert(taken.end(), tabbed.begin(), tabbed.end());

        TabGroupSnapshot group;
        for (Window* tab : tabbed) {
            const auto owner = std::find_if(controllers.begin(), controllers.end(),
                [tab](const auto& candidate) { return !candidate->host && candidate->window() == tab; });
            if (owner == controllers.end())
                continue;
            WindowSnapshot snapshot = (*owner)->snapshot();
            if (!(*owner)->guests.empty()) {
                std::vector<WindowSnapshot> guests;
                for (const auto& guest : (*owner)->guests)
                    guests.push_back(guest->snapshot());
                snapshot.panes = std::move(guests);
            }
            group.tabs.push_back(std::move(snapshot));
        }
        if (group.tabs.empty())
            continue;
        const TabGroup* tabGroup = window->tabGroup();
        const Window* selected = tabGroup && tabGroup->selectedWindow() ? tabGroup->selectedWindow() : window;
        const auto index = std::find(tabbed.begin(), tabbed.end(), selected);
        group.selected = index == tabbed.end() ? 0 : int64_t(index - tabbed.begin());
        group.frame = tabbed.front()->savedFrameText();
        session.groups.push_back(std::move(group));
    }
    if (session.groups.empty())
        return std::nullopt;
    return session;
}

void AppDelegate::restore(const SessionSnapshot& session)
{
    // The windows show at once with their saved folders; whether each folder is still there
    // is asked in the background, since a mount that does not answer would otherwise keep
    // every window from showing. A pane shows its folder, or the nearest one that is left,
    // when its answer arrives.
    saveScheduler.isRestoring = true;
    std::vector<RestoredPane> restored;
    auto show = [&](const WindowSnapshot& saved, std::optional<QString> frame) -> BrowserWindowController& {
        BrowserWindowController& pane = makePane();
        pane.showWindow(BrowserWindowController::WindowStart::restored(saved, std::move(frame)));
        restored.push_back({&pane, saved.folder});
        return pane;
    };

    for (const TabGroupSnapshot& group : session.groups) {
        std::vector<BrowserWindowController*> tabPanes;
        for (size_t i = 0; i < group.tabs.size(); ++i) {
            const WindowSnapshot& tab = group.tabs[i];
            BrowserWindowController& pane = show(tab, i == 0 ? group.frame : std::nullopt);
            Window* window = pane.browserWindow();
            if (tabPanes.empty()) {
                window->setTabbingMode(TabbingMode::disallowed);
                window->makeKeyAndOrderFront();
                window->setTabbingMode(TabbingMode::preferred);
            } else {
                tabPanes.back()->browserWindow()->addTabbedWindow(window, WindowOrdering::above);
            }
            // The saved guests go back beside their host, in order.
            for (const WindowSnapshot& saved : tab.panes.value_or(std::vector<WindowSnapshot>{}))
                pane.pin(show(saved, std::nullopt), false);
            tabPanes.push_back(&pane);
        }
        if (!tabPanes.empty()) {
            const size_t selected = std::min<size_t>(size_t(std::max<int64_t>(group.selected, 0)), tabPanes.size() - 1);
            tabPanes[selected]->browserWindow()->makeKeyAndOrderFront();
        }
    }
    saveScheduler.isRestoring = false;
    resolveRestoredFolders(restored);
}

void AppDelegate::resolveRestoredFolders(const std::vector<RestoredPane>& panes)
{
    // One check per pane, so that a folder on a hung mount holds only its own window. The
    // notes keep the order of the panes and show together once every check has answered, or
    // once the folder checks' patience has passed: a check stuck on a mount that does not
    // answer then shows its own note when it comes, and holds up none of the others.
    struct Gathering {
        std::vector<std::optional<QString>> notes;
        size_t pending = 0;
        bool shown = false;
        void show(AppDelegate& app)
        {
            shown = true;
            QStringList texts;
            for (std::optional<QString>& note : notes)
                if (note)
                    texts << *std::exchange(note, std::nullopt);
            app.showRestoreNotes(texts);
        }
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->notes.resize(panes.size());
    gathering->pending = panes.size();
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    for (size_t index = 0; index < panes.size(); ++index) {
        const QPointer<BrowserWindowController> pane = panes[index].pane;
        const std::string folder = panes[index].folder;
        Tasks::shared().run(
            this, [folder, home](const CancellationToken&) { return SessionStore::resolve(folder, home); },
            [this, pane, gathering, index](const SessionStore::Resolution& resolution) {
                // A pane the user took elsewhere meanwhile stays where it went.
                if (pane && pane->history.entries.empty())
                    pane->navigate(resolution.url, true);
                gathering->notes[index] = resolution.note;
                if (--gathering->pending == 0 || gathering->shown)
                    gathering->show(*this);
            });
    }
    mainQueue.after(folderCheckPatience, whileAlive(this, [gathering](AppDelegate& app) {
        if (!gathering->shown)
            gathering->show(app);
    }));
}

} // namespace qs
