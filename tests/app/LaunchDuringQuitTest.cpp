// A later launch while the program quits: the quitting program takes no request (a window
// opened in it would close with it, unasked); the launch waits for its end and then starts on
// its own, with its window.
#include "app/SingleInstance.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace qs {
namespace {

TEST(LaunchDuringQuit, WaitsForTheQuittingProgramToEndAndThenStartsOnItsOwn)
{
    test::TempDir temp;
    temp.mkdir("Asked");
    const QString path = QString::fromStdString(temp / "test.socket");
    test::LaunchedPane launched(temp.path());
    int quits = 0;
    launched.application.setQuitHandler([&] { ++quits; });
    launched.application.setDelegate(launched.delegate.get());
    SingleInstance running(path);
    launched.delegate->serveLaterLaunches(running);
    ASSERT_TRUE(running.listen());

    // An operation that cannot be stopped runs; the user chooses Quit When Done.
    BrowserWindowController& pane = launched.pane();
    ASSERT_TRUE(QTest::qWaitForWindowActive(test::frameOf(pane)));
    pane.setBusy(true);
    launched.sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Quit When Done")));
    test::user::key(Qt::Key_Q, Qt::ControlModifier, test::frameOf(pane));
    QCoreApplication::processEvents();
    ASSERT_TRUE(launched.delegate->quitPending);

    // The program is started again with a folder.
    std::atomic<int> handedOver {-1};
    std::thread launch([&] { handedOver = SingleInstance::handOff(FileURL::fromPath(temp / "Asked", true), path); });
    // A request taken would have opened its window well within this.
    (void)QTest::qWaitFor([&] { return handedOver != -1 || launched.delegate->controllers.size() != 1; },
        2 * SingleInstance::handOffTimeoutMs);
    EXPECT_EQ(handedOver, -1) << "the launch waits";
    EXPECT_EQ(launched.delegate->controllers.size(), 1u) << "no window opens in the program that quits";

    // The operation ends, the quit goes ahead: the launch is told to start on its own.
    pane.setBusy(false);
    EXPECT_EQ(quits, 1);
    (void)QTest::qWaitFor([&] { return handedOver != -1; }, 10000);
    EXPECT_EQ(handedOver, 0);
    running.close(); // lets a launch still waiting go, should it be
    launch.join();
    EXPECT_EQ(launched.delegate->controllers.size(), 1u);
    SingleInstance started(path);
    EXPECT_TRUE(started.listen()) << "the new launch serves the later ones";
    launched.application.setDelegate(nullptr);
}

using namespace std::chrono_literals;

// The program with a scenario played in it (tests/scenarios), in a process of its own whose
// error output goes to the file; with a runtime folder, it is a later launch of the program
// that listens there.
pid_t startProgram(const std::string& scenario, const std::string& work, const std::string& errors,
    const std::string& runtime = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment;
    for (char** each = environ; *each; ++each)
        environment.emplace_back(*each);
    if (!runtime.empty())
        environment.push_back("QS_SCENARIO_RUNTIME_DIR=" + runtime);
    std::vector<char*> environmentPointers;
    for (std::string& each : environment)
        environmentPointers.push_back(each.data());
    environmentPointers.push_back(nullptr);
    std::string program = QS_PROGRAM_END_SCENARIOS;
    std::string played = scenario;
    std::string folder = work;
    char* arguments[] = {program.data(), played.data(), folder.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environmentPointers.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status of the program, or -1 when it was still running after the patience and was
// killed.
int statusAtEnd(pid_t child, std::chrono::seconds patience)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool waitForFile(const std::string& path, std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The program started again with --open-at while it waits to quit (Stop and Quit of a copy
// whose stop is held): the new process waits, and opens its window at its folder once the
// quitting program has ended.
TEST(LaunchDuringQuit, TheProgramStartedAgainWhileItQuitsOpensItsWindowOnceTheQuittingOneEnded)
{
    test::TempDir temp;
    temp.mkdir("Start");
    temp.mkdir("Destination");
    temp.write("Asked/note.txt", "asked\n");
    for (int folder = 0; folder < 8; ++folder)
        for (int file = 0; file < 25; ++file)
            temp.write("Source/folder " + std::to_string(folder) + "/file " + std::to_string(file) + ".txt",
                std::string(4096, char('a' + file)));

    const pid_t quitting = startProgram("stop-and-quit-held-while-launched-again", temp.path(), temp / "quitting.txt");
    ASSERT_GT(quitting, 0);
    ASSERT_TRUE(waitForFile(temp / "quit-waiting", 120s)) << test::readFile(temp / "quitting.txt");
    std::string runtime;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        if (entry.path().filename().string().rfind("home.", 0) == 0)
            runtime = entry.path().string() + "/runtime";
    ASSERT_FALSE(runtime.empty());

    const pid_t again = startProgram("launched-again", temp.path(), temp / "again.txt", runtime);
    ASSERT_GT(again, 0);
    // Long enough for a request taken to have ended the new process.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * SingleInstance::handOffTimeoutMs));
    int status = 0;
    EXPECT_EQ(::waitpid(again, &status, WNOHANG), 0) << "the new launch waits for the quitting program";
    EXPECT_FALSE(std::filesystem::exists(temp / "second-window"));

    temp.write("launched-again");
    EXPECT_EQ(statusAtEnd(quitting, 120s), 0) << test::readFile(temp / "quitting.txt");
    EXPECT_EQ(statusAtEnd(again, 120s), 0) << test::readFile(temp / "again.txt");
    EXPECT_TRUE(std::filesystem::exists(temp / "second-window")) << "its window opened at the folder asked for";
}

} // namespace
} // namespace qs
