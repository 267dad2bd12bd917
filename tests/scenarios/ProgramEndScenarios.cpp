// The program itself (QuillstackApp::main, from its first line to its last), with one scenario
// of quitting or closing played in it as a user would: keys, menu rows, the close button, the
// alerts' buttons, or a termination signal. The tests of the program's end start it:
//   quillery-program-end <scenario> <work folder>
// The work folder holds the folders the scenario browses (prepared by the test) and gets the
// program's private home. The program's own exit status is this process's; a scenario that
// cannot be played to its quit exits with status 3 and says why.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/QuillstackApp.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "support/FaultyFileSystem.h"
#include "support/IsolatedHome.h"
#include "support/StepGate.h"
#include "support/UserInput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace qs {
namespace {

using namespace std::chrono_literals;

// Long enough for any step of a sanitized build on a loaded machine; the scenario waits on
// conditions.
constexpr int patienceMs = 60000;

std::string g_work;
std::string g_scenario;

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
        if (auto* found = qobject_cast<QPushButton*>(widget); found && found->isVisible() && found->text() == title)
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

// The write at which the copy under way waits for the gate.
std::atomic<long> g_heldWrite {0};

// A copy of everything in Source into the folder, held at its tenth write until the gate opens.
void startHeldCopy(BrowserWindowController& pane, const std::string& destination)
{
    files().onCall = [](FileCall kind, long count) {
        if (kind == FileCall::write && count == g_heldWrite && QThread::currentThread() != qApp->thread())
            gate().wait();
    };
    show(pane, g_work + "/Source", 8);
    key(pane, Qt::Key_A);
    key(pane, Qt::Key_C);
    show(pane, destination, 0);
    g_heldWrite = files().calls(FileCall::write) + 10;
    key(pane, Qt::Key_V);
    waitFor([] { return gate().reached(); }, "copy under way");
    if (!pane.busy)
        fail("busy pane during the copy");
}

const std::map<std::string, std::function<void()>>& scenarios()
{
    static const std::map<std::string, std::function<void()>> all {
        {"stop-and-quit-during-copy",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                key(pane, Qt::Key_Q);
                press(QStringLiteral("Stop and Quit"));
                gate().open();
            }},
        {"stop-and-close-last-window",
            [] {
                BrowserWindowController& pane = firstPane();
                startHeldCopy(pane, g_work + "/Destination");
                frameOf(pane)->close();
                press(QStringLiteral("Stop and Close"));
                gate().open();
            }},
        {"stop-and-close-second-window-then-quit",
            [] {
                BrowserWindowController& first = firstPane();
                key(first, Qt::Key_N);
                waitFor([] { return delegate().controllers.size() == 2; }, "second window");
                QPointer<BrowserWindowController> second = delegate().controllers.back().get();
                startHeldCopy(*second, g_work + "/Destination");
                frameOf(*second)->close();
                press(QStringLiteral("Stop and Close"));
                gate().open();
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
    QTimer::singleShot(0, &playScenario);
}

} // namespace
} // namespace qs

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <scenario> <work folder>\n", argv[0]);
        return 2;
    }
    qs::g_scenario = argv[1];
    qs::g_work = argv[2];
    if (!qs::test::isolateHome(qs::g_work + "/home.XXXXXX"))
        return 2;
    ::setenv("LC_ALL", "C.UTF-8", 0);
    qs::FileSystem::install(&qs::files());
    qAddPreRoutine(qs::startScenario);
    std::string folder = qs::g_work + "/Start";
    char openAt[] = "--open-at";
    char* arguments[] = {argv[0], openAt, folder.data(), nullptr};
    return qs::QuillstackApp::main(3, arguments);
}
