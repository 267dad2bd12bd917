// The program itself (QuillstackApp::main, from its first line to its last), with one scenario
// of quitting or closing played in it as a user would: keys, menu rows, the close button, the
// alerts' buttons, or a termination signal. The tests of the program's end start it:
//   quillery-program-end <scenario> <work folder>
// The work folder holds the folders the scenario browses (prepared by the test) and gets the
// program's private home. A scenario of the self-updater runs the program as installed, from an
// application folder made in the work folder whose information list names a local server. The
// program's own exit status is this process's; a scenario that cannot be played to its quit
// exits with status 3 and says why.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/QuillstackApp.h"
#include "browser/PaneRootView.h"
#include "search/SearchQuery.h"
#include "commands/BatchRenameSheet.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UndoManager.h"
#include "support/FaultyFileSystem.h"
#include "support/IsolatedHome.h"
#include "support/PaneViews.h"
#include "support/StepGate.h"
#include "support/UpdateTestServer.h"
#include "support/UserInput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace qs {
namespace {

using namespace std::chrono_literals;

// Long enough for any step of a sanitized build on a loaded machine; the scenario waits on
// conditions.
constexpr int patienceMs = 60000;

std::string g_work;
std::string g_scenario;
std::string g_otherVolume;

// Scenarios of the self-updater: their names start so.
bool isUpdateScenario()
{
    return g_scenario.rfind("update-", 0) == 0;
}

// The application folder the program runs from in those scenarios.
std::string applicationFolder()
{
    return g_work + "/Quillery.app";
}

test::FaultyFileSystem& files()
{
    // Never destroyed: calls may be under way on background threads as the process ends.
    static auto* faulty = new test::FaultyFileSystem;
    return *faulty;
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "scenario %s failed: %s\n", g_scenario.c_str(), why.c_str());
    std::fflush(stderr);
    ::_exit(3);
}

void waitFor(const std::function<bool()>& condition, const std::string& what)
{
    if (!QTest::qWaitFor(condition, patienceMs))
        fail("no " + what);
}

// Where a background copy waits, at its tenth write, until the user has answered.
test::StepGate& gate()
{
    static auto* held = new test::StepGate(std::chrono::milliseconds(patienceMs));
    return *held;
}

AppDelegate& delegate()
{
    Application* application = Application::shared();
    auto* found = application ? dynamic_cast<AppDelegate*>(application->delegate()) : nullptr;
    if (!found)
        fail("application delegate");
    return *found;
}

TabGroup* frameOf(BrowserWindowController& pane)
{
    Window* window = pane.browserWindow();
    return window ? window->tabGroup() : nullptr;
}

// The folder shown in the pane once it is listed.
void show(BrowserWindowController& pane, const std::string& folder, size_t expected)
{
    pane.navigate(FileURL::fromPath(folder, true), true);
    waitFor([&] { return pane.directory == FileURL::fromPath(folder, true) && pane.items.size() == expected; },
        "listing of " + folder);
}

// The button of an alert or panel on screen, by its title.
QPushButton* button(const QString& title)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<QPushButton*>(widget);
            found && found->isVisible() && found->text() == title && qobject_cast<QDialog*>(found->window()))
            return found;
    return nullptr;
}

void press(const QString& title)
{
    QPushButton* found = nullptr;
    waitFor([&] { return (found = button(title)) != nullptr; }, "button " + title.toStdString());
    test::user::click(found);
}

void key(BrowserWindowController& pane, int key)
{
    test::user::key(key, Qt::ControlModifier, frameOf(pane));
    test::user::deliver();
}

BrowserWindowController& firstPane()
{
    waitFor([] { return !delegate().controllers.empty() && frameOf(*delegate().controllers.front()); },
        "first window");
    return *delegate().controllers.front();
}

// The call at which background work waits for the gate: the call of this kind with this count.
std::atomic<int> g_heldKind {int(FileCall::write)};
std::atomic<long> g_heldCall {0};
// Folders and files opened by background threads so far.
std::atomic<long> g_backgroundOpens {0};

bool onBackgroundThread()
{
    return qApp && QThread::currentThread() != qApp->thread();
}

// A disk that stopped answering: the held call never returns while the program runs, unlike
// the gate's, which lets go after the patience.
std::atomic<bool> g_heldForGood {false};

void watchCalls(FileCall kind, long count)
{
    if (!onBackgroundThread())
        return;
    if (kind == FileCall::open)
        ++g_backgroundOpens;
    if (int(kind) == g_heldKind && count == g_heldCall) {
        gate().wait();
        while (g_heldForGood)
            std::this_thread::sleep_for(1s);
    }
}

// The next background work waits at its nth call of the kind from now on.
void holdAt(FileCall kind, long nth)
{
    g_heldKind = int(kind);
    g_heldCall = files().calls(kind) + nth;
}

void waitUntilHeld(BrowserWindowController& pane, const std::string& what)
{
    waitFor([] { return gate().reached(); }, what + " under way");
    if (!pane.busy)
        fail("busy pane during the " + what);
}

// Everything in the folder (holding `count` items) selected and copied.
void copyAllIn(BrowserWindowController& pane, const std::string& folder, size_t count)
{
    show(pane, folder, count);
    key(pane, Qt::Key_A);
    key(pane, Qt::Key_C);
}

// A copy of everything in Source into the folder, held at its tenth write until the gate opens.
void startHeldCopy(BrowserWindowController& pane, const std::string& destination)
{
    copyAllIn(pane, g_work + "/Source", 8);
    show(pane, destination, 0);
    holdAt(FileCall::write, 10);
    key(pane, Qt::Key_V);
    waitUntilHeld(pane, "copy");
}

// The quit question's agreeing button, whichever the work under way allows.
void agreeToQuit()
{
    QPushButton* found = nullptr;
    waitFor([&] { return (found = button(QStringLiteral("Stop and Quit"))) || (found = button(QStringLiteral("Quit When Done"))); },
        "quit question");
    test::user::click(found);
}

// Quit while the pane's work waits at the gate: the question agreed to, then the work let go.
void quitWhileHeld(BrowserWindowController& pane, const std::string& what)
{
    waitUntilHeld(pane, what);
    key(pane, Qt::Key_Q);
    agreeToQuit();
    gate().open();
}

// Quit while the pane's copy waits at the gate: Stop and Quit, then the copy let go.
void stopAndQuit(BrowserWindowController& pane)
{
    key(pane, Qt::Key_Q);
    press(QStringLiteral("Stop and Quit"));
    gate().open();
}

// The close question of a window or tab whose copy waits at the gate answered with Stop and
// Close, then the copy let go.
void stopAndClose()
{
    press(QStringLiteral("Stop and Close"));
    gate().open();
}

// Stop and Quit while a copy is held in a write that does not return: the stop cannot take
// effect, the quit waits, and the status line says so.
BrowserWindowController& stopAndQuitThatWaits()
{
    BrowserWindowController& pane = firstPane();
    g_heldForGood = true;
    startHeldCopy(pane, g_work + "/Destination");
    key(pane, Qt::Key_Q);
    press(QStringLiteral("Stop and Quit"));
    waitFor([&] { return delegate().quitPending && pane.busy
                      && pane.statusLabel->text().endsWith(QStringLiteral("Quit again to quit now.")); },
        "the waiting quit in the status line");
    return pane;
}

// Tells the test that the scenario got this far: a file of that name in the work folder.
void mark(const std::string& name)
{
    if (!QFile(QString::fromStdString(g_work + "/" + name)).open(QIODevice::WriteOnly))
        fail("the mark " + name);
}

// The operation held at the gate is let go while its question shows: it ends, and nothing
// closes or quits until the question is answered.
void endUnderQuestion(BrowserWindowController& pane, const QString& agreeing)
{
    waitFor([&] { return button(agreeing) != nullptr; }, "question");
    const size_t panes = delegate().controllers.size();
    gate().open();
    waitFor([&] { return !pane.busy; }, "the operation's end");
    // What the end sets going (its summary, the waiting gates) runs on the next turns.
    QTest::qWait(300);
    if (!button(agreeing))
        fail("the question, still showing after its operation ended");
    if (delegate().controllers.size() != panes || Application::shared()->isTerminating())
        fail("a close or quit that nobody answered");
}

// The question kept everything as it was: the window and its Undo are there.
void keptAsItWas(BrowserWindowController& pane, const QString& agreeing)
{
    waitFor([&] { return !button(agreeing); }, "the question answered");
    if (delegate().controllers.size() != 1 || !frameOf(pane) || !frameOf(pane)->isVisible()
        || !pane.fileOperationsUndoManager->canUndo())
        fail("the window with its Undo");
}

// A window other than the panes' frames, shown and active, by its title.
QWidget* activeWindowTitled(const QString& title)
{
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() && active->windowTitle().contains(title) ? active : nullptr;
}

// The collision question of a copy of Source into Collide, which holds a "folder 3" already.
void askCollision(BrowserWindowController& pane)
{
    copyAllIn(pane, g_work + "/Source", 8);
    show(pane, g_work + "/Collide", 1);
    key(pane, Qt::Key_V);
    waitFor([] { return button(QStringLiteral("Keep Both")) != nullptr; }, "collision question");
}

// Everything in the folder (holding `count` items) moved to the Trash, done.
void trashEverythingIn(BrowserWindowController& pane, const std::string& folder, size_t count)
{
    show(pane, folder, count);
    key(pane, Qt::Key_A);
    test::user::key(Qt::Key_Backspace, Qt::ControlModifier, frameOf(pane));
    waitFor([&] { return !pane.busy && pane.items.empty(); }, "items trashed");
}

// A search of This Computer chosen among the suggestions under the search field, by name or by
// contents, returning once its walk of the computer is under way (it has opened folders and not
// ended).
void searchThisComputerWhileWalking(BrowserWindowController& pane, const SearchQuery::Criterion& criterion)
{
    key(pane, Qt::Key_F);
    waitFor([&] { return pane.searchFieldRef && pane.searchFieldRef->hasFocus(); }, "search field");
    test::user::type(QStringLiteral("qzxv"));
    waitFor([&] { return pane.searchSuggestions.isVisible(); }, "suggestions");
    // The rows: the name here, the name on the computer, the contents here, the contents on the
    // computer.
    if (criterion.isContents()) {
        test::user::key(Qt::Key_Up);
    } else {
        test::user::key(Qt::Key_Down);
        test::user::key(Qt::Key_Down);
    }
    test::user::key(Qt::Key_Return);
    test::user::deliver();
    const SearchQuery* query = pane.location.searchQuery();
    if (!query || query->criterion.isContents() != criterion.isContents() || !query->scope.isEverywhere())
        fail("a search of This Computer");
    const long opensBefore = g_backgroundOpens;
    waitFor([&] { return g_backgroundOpens > opensBefore + 100; }, "walk under way");
    if (!pane.gathering)
        fail("search still gathering");
}

// A copy held in the pane (a guest pinned beside another), its Unpin button clicked: the pane
// is back in a tab of its own and its copy still runs.
void unpinWhileHeld(BrowserWindowController& guest)
{
    startHeldCopy(guest, g_work + "/Destination");
    auto* unpin = guest.rootView->findChild<QPushButton*>(QStringLiteral("unpinPaneButton"));
    if (!unpin || !unpin->isVisible())
        fail("the pane's Unpin button");
    test::user::click(unpin);
    waitFor([&] { return !guest.host && frameOf(guest) && frameOf(guest)->indexOf(guest.ownWindow.get()) >= 0
                      && frameOf(guest)->count() == 2; },
        "the pane back in a tab of its own");
    if (!guest.busy || !gate().reached())
        fail("the copy still under way after the unpin");
}

// The tab of the pane's window, clicked in its window's tab bar.
void clickTab(BrowserWindowController& pane)
{
    TabGroup* group = frameOf(pane);
    const int index = group ? group->indexOf(pane.ownWindow.get()) : -1;
    if (index < 0 || !group->isTabBarShown())
        fail("the pane's tab");
    test::user::click(group->tabBar(), group->tabBar()->tabRect(index).center());
    waitFor([&] { return group->selectedWindow() == pane.ownWindow.get() && group->isActiveWindow(); },
        "the pane's tab in front");
}

// Two tabs of one window, the second pinned first and the first pinned beside it through
// Window ▸ Pin Tab: the first tab's pane is the guest.
BrowserWindowController& pinnedGuest()
{
    BrowserWindowController& first = firstPane();
    key(first, Qt::Key_T);
    waitFor([] { return delegate().controllers.size() == 2; }, "second tab");
    BrowserWindowController& second = *delegate().controllers.back();
    waitFor([&] { return frameOf(second)->selectedWindow() == second.ownWindow.get(); }, "second tab in front");
    if (!test::user::chooseMainMenuRow(frameOf(second), {"Window", "Pin Tab"}))
        fail("Pin Tab row");
    clickTab(first);
    if (!test::user::chooseMainMenuRow(frameOf(first), {"Window", "Pin Tab"}))
        fail("Pin Tab row of the first tab");
    waitFor([&] { return first.host == &second; }, "the first tab pinned beside the second");
    return first;
}

// The update server's paths and what it serves: a release of 4 MB whose first megabyte comes at
// once and the rest a byte every 0.2 s, so its download stays under way however long it is
// waited for (a program that waited for it at quit would not end).
const QString releaseManifestPath = QStringLiteral("/quillery/latest/release.json");
const QString releasePath = QStringLiteral("/quillery/2.0.0/release.tar.xz");
constexpr qint64 releaseSize = 4 << 20;
constexpr qint64 releaseSentAtOnce = 1 << 20;

// The update server runs on a thread of its own, so it goes on serving while the program's main
// thread ends: a program that waited for the download at quit would not end. It stops as the
// application object goes.
QThread* g_updateThread = nullptr;
QObject* g_updateContext = nullptr;
test::UpdateTestServer* g_updateServer = nullptr;

void stopServingUpdate()
{
    QMetaObject::invokeMethod(
        g_updateContext, [] { delete g_updateServer; }, Qt::BlockingQueuedConnection);
    g_updateContext->deleteLater();
    g_updateThread->quit();
    g_updateThread->wait();
    delete g_updateThread;
}

// Runs as the application object is made, before the program reads its information list: the
// server starts, the information list names it with a signing key, and the program trusts the
// server's certificate. The user's download folder exists, so a download goes there.
void serveUpdate()
{
    g_updateThread = new QThread;
    g_updateThread->start();
    g_updateContext = new QObject;
    g_updateContext->moveToThread(g_updateThread);
    QString host;
    QMetaObject::invokeMethod(
        g_updateContext,
        [&host] {
            g_updateServer = new test::UpdateTestServer;
            const QByteArray release(releaseSize, 'r');
            g_updateServer->route(releasePath,
                {.body = release.left(releaseSentAtOnce), .announcedLength = releaseSize, .drip = 200ms});
            const QString manifest
                = QStringLiteral(R"({"version": "2.0.0", "build": "200", "sha256": "%1", "sizeBytes": %2, "size": "4 MB", "url": "%3"})")
                      .arg(QString::fromLatin1(QCryptographicHash::hash(release, QCryptographicHash::Sha256).toHex()))
                      .arg(releaseSize)
                      .arg(g_updateServer->url(releasePath));
            g_updateServer->route(releaseManifestPath, {.body = manifest.toUtf8()});
            host = g_updateServer->host();
        },
        Qt::BlockingQueuedConnection);
    qAddPostRoutine(stopServingUpdate);
    QSslConfiguration::setDefaultConfiguration(test::LoopbackCertificate::shared().trustingClient());

    PlistValue info;
    info.set(QStringLiteral("CFBundleShortVersionString"), "1.0");
    info.set(QStringLiteral("QuilleryUpdateHost"), host);
    info.set(QStringLiteral("QuilleryUpdatePublicKey"), test::TestSigningKey::generate().publicKeyBase64);
    QFile list(QString::fromStdString(applicationFolder() + "/Contents/Info.plist"));
    if (!list.open(QIODevice::WriteOnly) || list.write(PropertyList::writeXml(info)) < 0)
        fail("information list");
    std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/Downloads");
}

// Whether the program holds a file open in the user's download folder: the unnamed file of a
// download under way.
bool holdsFileInDownloads()
{
    const std::string downloads = std::string(std::getenv("HOME")) + "/Downloads/";
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        std::error_code closed;
        if (std::filesystem::read_symlink(it->path(), closed).string().rfind(downloads, 0) == 0)
            return true;
    }
    return false;
}

// Runs this program again from an application folder of its own (a hard link to it, or a copy
// across file systems), as an installed copy runs. Returns in that copy.
void runFromApplicationFolder(char** argv)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = applicationFolder() + "/Contents/bin";
    if (error)
        fail("this program's own path: " + error.message());
    if (self.parent_path() == folder)
        return;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path copy = folder / self.filename();
    std::filesystem::remove(copy, error);
    std::filesystem::create_hard_link(self, copy, error);
    if (error)
        std::filesystem::copy_file(self, copy, error);
    if (error)
        fail("a copy in " + folder.string() + ": " + error.message());
    ::execv(copy.c_str(), argv);
    fail("could not run " + copy.string());
}

// The alert of a folder that could not be made: the folder is without write permission, which
// this program, played as an ordinary user, cannot make a folder in.
void showFolderMakingAlert(BrowserWindowController& pane)
{
    show(pane, g_work + "/Locked", 0);
    test::user::key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, frameOf(pane));
    waitFor([] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget) && widget->isVisible())
                for (QLabel* label : widget->findChildren<QLabel*>())
                    if (label->text().contains(QStringLiteral("Couldn't create a new folder")))
                        return true;
        return false;
    }, "alert");
}

// The Quit key typed into the sheet or alert that has the keyboard.
void quitKeyInActiveDialog()
{
    waitFor([] { return qobject_cast<QDialog*>(QApplication::activeWindow()) != nullptr; }, "dialog with the keyboard");
    test::user::key(Qt::Key_Q, Qt::ControlModifier);
    test::user::deliver();
}

const std::map<std::string, std::function<void()>>& scenarios()
{
    static const std::map<std::string, std::function<void()>> all {
        {"stop-and-quit-during-copy",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                stopAndQuit(pane);
            }},
        {"stop-and-close-last-window",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                frameOf(pane)->close();
                stopAndClose();
            }},
        {"stop-and-close-second-window-then-quit",
            [] {
                BrowserWindowController& first = firstPane();
                key(first, Qt::Key_N);
                waitFor([] { return delegate().controllers.size() == 2; }, "second window");
                QPointer<BrowserWindowController> second = delegate().controllers.back().get();
                startHeldCopy(*second, g_work + "/Destination");
                frameOf(*second)->close();
                stopAndClose();
                waitFor([&] { return delegate().controllers.size() == 1; }, "second window closed");
                // Whatever the stopped copy had to say went with its window.
                test::user::deliver();
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (qobject_cast<QDialog*>(widget) && widget->isVisible())
                    {
                        QString texts;
                        for (QLabel* label : widget->findChildren<QLabel*>())
                            texts += label->text() + " | ";
                        fail("a dialog left on screen: " + widget->windowTitle().toStdString() + ": "
                            + texts.toStdString());
                    }
                frameOf(first)->activateWindow();
                key(first, Qt::Key_Q);
            }},
        {"copy-ends-under-quit-question-then-dont-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                key(pane, Qt::Key_Q);
                endUnderQuestion(pane, QStringLiteral("Stop and Quit"));
                press(QStringLiteral("Don't Quit"));
                keptAsItWas(pane, QStringLiteral("Stop and Quit"));
                key(pane, Qt::Key_Q);
            }},
        {"copy-ends-under-quit-question-then-stop-and-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                key(pane, Qt::Key_Q);
                endUnderQuestion(pane, QStringLiteral("Stop and Quit"));
                press(QStringLiteral("Stop and Quit"));
            }},
        {"trash-ends-under-quit-question-then-dont-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Other", 8);
                key(pane, Qt::Key_A);
                holdAt(FileCall::rename, 3);
                test::user::key(Qt::Key_Backspace, Qt::ControlModifier, frameOf(pane));
                waitUntilHeld(pane, "move to the Trash");
                key(pane, Qt::Key_Q);
                endUnderQuestion(pane, QStringLiteral("Stop and Quit"));
                press(QStringLiteral("Don't Quit"));
                keptAsItWas(pane, QStringLiteral("Stop and Quit"));
                key(pane, Qt::Key_Q);
            }},
        {"copy-ends-under-close-question-then-keep-window-open",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                frameOf(pane)->close();
                endUnderQuestion(pane, QStringLiteral("Stop and Close"));
                press(QStringLiteral("Keep Window Open"));
                keptAsItWas(pane, QStringLiteral("Stop and Close"));
                key(pane, Qt::Key_Q);
            }},
        {"copy-ends-under-close-question-then-stop-and-close",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                frameOf(pane)->close();
                endUnderQuestion(pane, QStringLiteral("Stop and Close"));
                // The last window closes, and the program quits with it.
                press(QStringLiteral("Stop and Close"));
            }},
        {"stop-and-quit-held-while-launched-again",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                key(pane, Qt::Key_Q);
                // The stop waits at the gate, and the quit waits for it: the test starts the
                // program again now, and says when that launch has asked this one.
                press(QStringLiteral("Stop and Quit"));
                waitFor([] { return delegate().quitPending; }, "a waiting quit");
                mark("quit-waiting");
                waitFor([] { return std::filesystem::exists(g_work + "/launched-again"); }, "the second launch");
                if (delegate().controllers.size() != 1)
                    fail("no window of the second launch in the program that quits");
                gate().open();
            }},
        {"stop-and-quit-held-then-quit-again",
            [] {
                BrowserWindowController& pane = stopAndQuitThatWaits();
                key(pane, Qt::Key_Q);
            }},
        {"stop-and-quit-held-then-terminate",
            [] {
                stopAndQuitThatWaits();
                ::raise(SIGTERM);
            }},
        {"launched-again",
            [] {
                BrowserWindowController& pane = firstPane();
                waitFor([&] { return pane.directory == FileURL::fromPath(g_work + "/Asked", true) && !pane.items.empty(); },
                    "the window at the folder asked for");
                mark("second-window");
                key(pane, Qt::Key_Q);
            }},
        {"about-then-terminate",
            [] {
                BrowserWindowController& pane = firstPane();
                if (!test::user::chooseMainMenuRow(frameOf(pane), {AppIdentity::displayName, "About " + AppIdentity::displayName}))
                    fail("About row");
                waitFor([] {
                    for (QWidget* widget : QApplication::topLevelWidgets())
                        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                            return true;
                    return false;
                }, "About panel");
                ::raise(SIGTERM);
            }},
        {"about-then-close-window",
            [] {
                BrowserWindowController& pane = firstPane();
                if (!test::user::chooseMainMenuRow(frameOf(pane), {AppIdentity::displayName, "About " + AppIdentity::displayName}))
                    fail("About row");
                waitFor([] { return button(QStringLiteral("OK")) != nullptr; }, "About panel");
                // The window's close button still works while the panel shows; closing the last
                // window quits.
                frameOf(pane)->close();
            }},
        {"selection-info-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Many", 20000);
                key(pane, Qt::Key_A);
                key(pane, Qt::Key_Q);
            }},
        {"batch-rename-preview-then-terminate",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Many", 20000);
                key(pane, Qt::Key_A);
                if (!test::user::chooseMainMenuRow(frameOf(pane), {"File", "Rename Multiple Items…"}))
                    fail("Rename Multiple Items row");
                waitFor([] { return button(QStringLiteral("Rename")) != nullptr; }, "batch rename sheet");
                ::raise(SIGTERM);
            }},
        {"quit-with-reads-held",
            [] {
                BrowserWindowController& pane = firstPane();
                files().holdPath(g_work + "/Hung", 10min);
                key(pane, Qt::Key_N);
                key(pane, Qt::Key_N);
                waitFor([] { return delegate().controllers.size() == 3; }, "three windows");
                int letter = 0;
                for (const auto& each : delegate().controllers)
                    each->navigate(FileURL::fromPath(g_work + "/Hung/" + char('a' + letter++), true), true);
                waitFor([] { return files().heldCalls() >= 3; }, "three held reads");
                key(*delegate().controllers.back(), Qt::Key_Q);
            }},
        {"contents-search-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                searchThisComputerWhileWalking(pane, SearchQuery::Criterion::contents());
                key(pane, Qt::Key_Q);
            }},
        {"collision-then-stop-and-quit-in-another-window",
            [] {
                BrowserWindowController& first = firstPane();
                startHeldCopy(first, g_work + "/Destination");
                key(first, Qt::Key_N);
                waitFor([] { return delegate().controllers.size() == 2; }, "second window");
                BrowserWindowController& second = *delegate().controllers.back();
                waitFor([&] { return frameOf(second)->isActiveWindow(); }, "second window active");
                askCollision(second);
                frameOf(first)->activateWindow();
                waitFor([&] { return frameOf(first)->isActiveWindow(); }, "first window active");
                stopAndQuit(first);
            }},
        {"collision-then-hangup-then-stop",
            [] {
                BrowserWindowController& pane = firstPane();
                askCollision(pane);
                ::raise(SIGHUP);
                // The quit question waits behind the collision question; the copy's stop ends
                // what it asks about.
                waitFor([&] { return SheetPresenter::shared().waitingCount(pane.window()) == 1; }, "quit question waiting");
                press(QStringLiteral("Stop"));
                // The quit question, whose copy has stopped, waits for its answer.
                endUnderQuestion(pane, QStringLiteral("Stop and Quit"));
                press(QStringLiteral("Stop and Quit"));
            }},
        {"collision-then-quit-key-then-stop",
            [] {
                BrowserWindowController& pane = firstPane();
                askCollision(pane);
                quitKeyInActiveDialog();
                waitFor([&] { return SheetPresenter::shared().waitingCount(pane.window()) == 1; }, "quit question waiting");
                press(QStringLiteral("Stop"));
                endUnderQuestion(pane, QStringLiteral("Stop and Quit"));
                press(QStringLiteral("Stop and Quit"));
            }},
        {"cross-volume-move-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                copyAllIn(pane, g_work + "/Other", 8);
                show(pane, g_otherVolume, 0);
                holdAt(FileCall::write, 10);
                test::user::key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, frameOf(pane));
                quitWhileHeld(pane, "move");
            }},
        {"move-to-trash-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Other", 8);
                key(pane, Qt::Key_A);
                holdAt(FileCall::rename, 3);
                test::user::key(Qt::Key_Backspace, Qt::ControlModifier, frameOf(pane));
                quitWhileHeld(pane, "move to the Trash");
            }},
        {"trash-undo-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                trashEverythingIn(pane, g_work + "/Other", 8);
                holdAt(FileCall::rename, 3);
                key(pane, Qt::Key_Z);
                quitWhileHeld(pane, "undo");
            }},
        {"empty-trash-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                trashEverythingIn(pane, g_work + "/Discard", 8);
                test::user::key(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier, frameOf(pane));
                holdAt(FileCall::unlink, 3);
                press(QStringLiteral("Empty Trash"));
                quitWhileHeld(pane, "Empty Trash");
            }},
        {"compress-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Other", 8);
                key(pane, Qt::Key_A);
                QAbstractItemView* view = test::shownFileView(pane);
                test::user::rightClickRow(view, test::shownIndexNamed(pane, QStringLiteral("folder 0")));
                QMenu* menu = nullptr;
                waitFor([&] { return (menu = test::user::openMenu()) != nullptr; }, "context menu");
                QAction* compress = nullptr;
                for (QAction* action : menu->actions())
                    if (action->text() == QStringLiteral("Compress 8 Items"))
                        compress = action;
                if (!compress)
                    fail("Compress row");
                holdAt(FileCall::write, 10);
                menu->hide();
                compress->trigger();
                quitWhileHeld(pane, "compression");
            }},
        {"get-info-measuring-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Measured", 1);
                key(pane, Qt::Key_A);
                key(pane, Qt::Key_I);
                QWidget* info = nullptr;
                waitFor([&] { return (info = activeWindowTitled(QStringLiteral("Many"))) != nullptr; }, "info window");
                test::user::key(Qt::Key_Q, Qt::ControlModifier, info);
                test::user::deliver();
            }},
        {"settings-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                key(pane, Qt::Key_Comma);
                QWidget* settings = nullptr;
                waitFor([&] { return (settings = activeWindowTitled(QStringLiteral("Settings"))) != nullptr; }, "Settings window");
                test::user::key(Qt::Key_Q, Qt::ControlModifier, settings);
                test::user::deliver();
            }},
        {"quick-look-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Other/folder 0", 5);
                test::user::clickRow(test::shownFileView(pane), test::shownIndexNamed(pane, QStringLiteral("file 0.txt")));
                test::user::key(Qt::Key_Space, Qt::NoModifier, frameOf(pane));
                waitFor([] {
                    for (QWidget* widget : QApplication::topLevelWidgets())
                        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Quick Look"))
                            return true;
                    return false;
                }, "Quick Look");
                key(pane, Qt::Key_Q);
            }},
        {"connect-to-server-then-terminate",
            [] {
                BrowserWindowController& pane = firstPane();
                key(pane, Qt::Key_K);
                waitFor([] { return button(QStringLiteral("Connect")) != nullptr; }, "Connect to Server sheet");
                ::raise(SIGTERM);
            }},
        {"context-menu-then-terminate",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Other", 8);
                test::user::rightClickRow(test::shownFileView(pane), test::shownIndexNamed(pane, QStringLiteral("folder 0")));
                waitFor([] { return test::user::openMenu() != nullptr; }, "context menu");
                ::raise(SIGTERM);
            }},
        {"file-chooser-then-terminate",
            [] {
                BrowserWindowController& pane = firstPane();
                if (!test::user::chooseMainMenuRow(frameOf(pane), {"Help", "Export Diagnostics…"}))
                    fail("Export Diagnostics row");
                press(QStringLiteral("Save…"));
                waitFor([] { return button(QStringLiteral("Save")) != nullptr; }, "file chooser");
                ::raise(SIGTERM);
            }},
        {"batch-rename-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                show(pane, g_work + "/Many", 20000);
                key(pane, Qt::Key_A);
                if (!test::user::chooseMainMenuRow(frameOf(pane), {"File", "Rename Multiple Items…"}))
                    fail("Rename Multiple Items row");
                waitFor([&] { return pane.batchRenameSheet && pane.batchRenameSheet->isPlanCurrent(); },
                    "batch rename preview");
                BatchRenameSheet& sheet = *pane.batchRenameSheet;
                test::user::click(sheet.firstField());
                test::user::type(QStringLiteral("item"));
                test::user::click(sheet.secondField());
                test::user::type(QStringLiteral("thing"));
                waitFor([&] { return sheet.isPlanCurrent() && sheet.renameButton()->isEnabled(); }, "renaming plan");
                holdAt(FileCall::rename, 100);
                test::user::click(sheet.renameButton());
                quitWhileHeld(pane, "batch rename");
            }},
        {"name-search-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                searchThisComputerWhileWalking(pane, SearchQuery::Criterion::name());
                key(pane, Qt::Key_Q);
            }},
        {"alert-then-quit-from-menu",
            [] {
                BrowserWindowController& pane = firstPane();
                showFolderMakingAlert(pane);
                if (!test::user::chooseMainMenuRow(frameOf(pane), {AppIdentity::displayName, "Quit " + AppIdentity::displayName}))
                    fail("Quit row");
            }},
        {"alert-then-quit-key",
            [] {
                BrowserWindowController& pane = firstPane();
                showFolderMakingAlert(pane);
                quitKeyInActiveDialog();
            }},
        {"stop-and-close-tab-then-quit",
            [] {
                BrowserWindowController& first = firstPane();
                key(first, Qt::Key_T);
                waitFor([] { return delegate().controllers.size() == 2; }, "second tab");
                QPointer<BrowserWindowController> tab = delegate().controllers.back().get();
                waitFor([&] { return tab && frameOf(*tab)->isActiveWindow(); }, "tab in front");
                startHeldCopy(*tab, g_work + "/Destination");
                key(*tab, Qt::Key_W);
                stopAndClose();
                waitFor([] { return delegate().controllers.size() == 1; }, "tab closed");
                key(first, Qt::Key_Q);
            }},
        {"update-download-then-quit",
            [] {
                BrowserWindowController& pane = firstPane();
                // The launch's check offers the release in the toolbar.
                waitFor([&] { return pane.updateButton && pane.updateButton->isVisible()
                                  && pane.updateButton->text() == QStringLiteral("Update"); },
                    "Update button");
                test::user::click(pane.updateButton);
                waitFor([&] { return pane.updateButton && pane.updateButton->text() == QStringLiteral("1.0 of 4.0 MB"); },
                    "download under way");
                if (!holdsFileInDownloads())
                    fail("the download's file in the download folder");
                key(pane, Qt::Key_Q);
            }},
        {"unpin-during-copy-then-quit",
            [] {
                BrowserWindowController& guest = pinnedGuest();
                unpinWhileHeld(guest);
                stopAndQuit(guest);
            }},
        {"close-busy-pane-then-quit",
            [] {
                BrowserWindowController& guest = pinnedGuest();
                startHeldCopy(guest, g_work + "/Destination");
                auto* close = guest.rootView->findChild<QPushButton*>(QStringLiteral("closePaneButton"));
                if (!close || !close->isVisible())
                    fail("the pane's Close button");
                test::user::click(close);
                press(QStringLiteral("OK"));
                waitFor([&] { return !button(QStringLiteral("OK")) && frameOf(guest)->isActiveWindow(); },
                    "the alert answered");
                if (!guest.host || !guest.busy)
                    fail("the busy pane still pinned and copying");
                stopAndQuit(guest);
            }},
        {"unpin-during-copy-then-stop-and-close-then-quit",
            [] {
                BrowserWindowController& guest = pinnedGuest();
                unpinWhileHeld(guest);
                QPointer<BrowserWindowController> other = delegate().controllers.back().get();
                clickTab(guest);
                key(guest, Qt::Key_W);
                stopAndClose();
                waitFor([] { return delegate().controllers.size() == 1; }, "tab closed");
                if (!other)
                    fail("the other tab still open");
                key(*other, Qt::Key_Q);
            }},
    };
    return all;
}

void playScenario()
{
    const auto found = scenarios().find(g_scenario);
    if (found == scenarios().end())
        fail("no such scenario");
    found->second();
}

// Runs as the application object is made: the scenario starts once its event loop runs.
void startScenario()
{
    if (isUpdateScenario())
        serveUpdate();
    QTimer::singleShot(0, &playScenario);
}

} // namespace
} // namespace qs

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <scenario> <work folder> [<folder on another volume>]\n", argv[0]);
        return 2;
    }
    qs::g_scenario = argv[1];
    qs::g_work = argv[2];
    if (argc == 4)
        qs::g_otherVolume = argv[3];
    if (qs::isUpdateScenario())
        qs::runFromApplicationFolder(argv);
    if (!qs::test::isolateHome(qs::g_work + "/home.XXXXXX"))
        return 2;
    ::setenv("LC_ALL", "C.UTF-8", 0);
    qs::files().onCall = qs::watchCalls;
    qs::files().playOrdinaryUser();
    qs::FileSystem::install(&qs::files());
    qAddPreRoutine(qs::startScenario);
    // A scenario that plays a later launch of a running program shares the runtime folder
    // where that program listens, and asks for a folder of its own.
    if (const char* runtime = std::getenv("QS_SCENARIO_RUNTIME_DIR"))
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    std::string folder = qs::g_work + (qs::g_scenario == "launched-again" ? "/Asked" : "/Start");
    char openAt[] = "--open-at";
    char* arguments[] = {argv[0], openAt, folder.data(), nullptr};
    return qs::QuillstackApp::main(3, arguments);
}
