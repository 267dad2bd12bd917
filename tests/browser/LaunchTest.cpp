// What a launch opens: the folder given on the command line, or the saved session, and a
// restored session shown at once whatever its folders' disks do.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "app/SingleInstance.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Tasks.h"
#include "platform/process/PtyProcess.h"
#include "settings/ViewPreferencesStore.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchFixture.h"
#include "support/TempDir.h"
#include "terminal/FakeShell.h"
#include "terminal/TerminalSession.h"
#include "terminal/ThemedTerminalView.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qs {
namespace {

// The launch objects of the program over a folder tree: one/, two/, three/, given/, a folder
// whose name is not UTF-8, notes.txt.
class LaunchTest : public test::LaunchFixture {
protected:
    LaunchTest()
    {
        for (const char* sub : {"/one", "/two", "/three", "/given", "/raw\xff\xfe" "dir"})
            std::filesystem::create_directories(temp.path() + sub);
        std::ofstream(temp.path() + "/notes.txt") << "x";
    }

    static WindowSnapshot tab(const std::string& folder)
    {
        WindowSnapshot saved;
        saved.folder = folder;
        saved.viewMode = 1;
        return saved;
    }
    // A saved session of one window per folder.
    static void saveSession(const std::vector<WindowSnapshot>& tabs)
    {
        SessionSnapshot session;
        for (const WindowSnapshot& each : tabs)
            session.groups.push_back(TabGroupSnapshot {{each}, 0, std::nullopt});
        SessionStore::save(session, Defaults::standard());
    }
    std::vector<std::string> shownFolders() const
    {
        std::vector<std::string> folders;
        for (const auto& pane : delegate->controllers)
            folders.push_back(pane->directory.path());
        return folders;
    }
};

TEST_F(LaunchTest, AnOpenAtThatNamesNoFolderLeavesTheSessionAsIfItWereAbsent)
{
    const std::string root = temp.path();
    const std::vector<std::string> saved = {root + "/one", root + "/two", root + "/three"};
    const std::string openAt = "--open-at";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> shown;
    } rows[] = {
        {"a file", {"quillery", openAt, root + "/notes.txt"}, saved},
        {"a missing path", {"quillery", openAt, root + "/misspelt"}, saved},
        {"the option last", {"quillery", openAt}, saved},
        {"a folder", {"quillery", openAt, root + "/given"}, {root + "/given"}},
        {"a folder whose name is not UTF-8", {"quillery", openAt, root + "/raw\xff\xfe" "dir"}, {root + "/raw\xff\xfe" "dir"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        saveSession({tab(saved[0]), tab(saved[1]), tab(saved[2])});
        AppDelegate& app = start(row.arguments);
        settle();
        EXPECT_EQ(shownFolders(), row.shown);
        EXPECT_TRUE(sheets.presented().empty()) << "no note about a location replaced";

        // Quitting saves what is shown: the session of three windows stays three.
        app.applicationWillTerminate();
        const std::optional<SessionSnapshot> stored = SessionStore::load(Defaults::standard());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->groups.size(), row.shown.size());
        delegate.reset();
    }
}

TEST_F(LaunchTest, AFolderHandedByASecondLaunchOpensOnlyWhenItIsOne)
{
    AppDelegate& app = start({"quillery", "--open-at", temp.path() + "/one"});
    settle();
    ASSERT_EQ(app.controllers.size(), 1u);
    const struct {
        const char* what;
        std::string handed;
        std::string shown;
    } rows[] = {
        {"a folder", temp.path() + "/two", temp.path() + "/two"},
        {"a file: a plain new window", temp.path() + "/notes.txt", temp.path() + "/one"},
        {"a missing path: a plain new window", temp.path() + "/misspelt", temp.path() + "/one"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = app.controllers.size();
        // The key window is the first one, so a plain new window shows its folder.
        app.controllers.front()->browserWindow()->makeKeyAndOrderFront();
        app.openHandedFolder(FileURL::fromPath(row.handed, true));
        settle();
        ASSERT_EQ(app.controllers.size(), before + 1);
        EXPECT_EQ(app.controllers.back()->directory.path(), row.shown);
    }
    EXPECT_TRUE(sheets.presented().empty());
}

// The program itself, started a second time as a user starts it: its argument's bytes reach
// the running program, which opens a window there.
TEST_F(LaunchTest, ASecondLaunchHandsOverAFolderWhoseNameIsNotUtf8)
{
    const std::string odd = temp.path() + "/raw\xff\xfe" "dir";
    AppDelegate& app = launch({"quillery", "--open-at", temp.path() + "/one"});
    ASSERT_EQ(app.controllers.size(), 1u);
    // The running program's end of the hand-off, as its main sets it up, on the socket of this
    // test's private runtime folder.
    SingleInstance running;
    running.onOpen = [&app](const std::optional<FileURL>& folder) { app.openHandedFolder(folder); };
    ASSERT_TRUE(running.listen());

    const std::string errors = temp / "errors.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = QS_PROGRAM;
    std::string option = "--open-at";
    std::string folder = odd;
    char* arguments[] = {program.data(), option.data(), folder.data(), nullptr};
    pid_t second = 0;
    ASSERT_EQ(::posix_spawn(&second, program.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The running program answers while the second one waits; a second program that found no
    // one to hand over to would go on running, and is stopped.
    int status = -1;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(second, &status, WNOHANG) == second; }, 60000);
    if (!ended) {
        ::kill(second, SIGKILL);
        ::waitpid(second, &status, 0);
    }
    ASSERT_TRUE(ended) << test::readFile(errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readFile(errors);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.controllers.size() == 2; }, 10000));
    settle();
    EXPECT_EQ(app.controllers.back()->directory.path(), odd);
}

TEST_F(LaunchTest, ARestoredSessionShowsItsWindowsWhileAFolderCheckWaits)
{
    // One saved folder lies on a drive whose disk does not answer until released.
    const std::string drive = "/Volumes/QuilleryLaunchTestDrive";
    saveSession({tab(temp.path() + "/one"), tab(drive + "/Projects")});
    test::FaultyFileSystem hung;
    test::ScopedFileSystem installed(hung);
    hung.holdPath(drive, std::chrono::milliseconds(20000));

    AppDelegate& app = start({"quillery"});
    ASSERT_EQ(app.controllers.size(), 2u) << "both windows at once";
    for (const auto& pane : app.controllers)
        EXPECT_TRUE(pane->window()->isVisible());
    // The healthy window shows its folder meanwhile; the other waits for its disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.controllers[0]->location == Location::folder(FileURL::fromPath(temp.path() + "/one", true)); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hung.heldCalls() > 0; }));
    EXPECT_EQ(hung.heldCallsOnHoldingThread(), 0) << "the GUI thread asked the disk nothing";
    EXPECT_TRUE(sheets.presented().empty());

    hung.release();
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.controllers[1]->location == Location::folder(home); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheets.presented().empty(); }));
    ASSERT_EQ(sheets.presented().size(), 1u);
    EXPECT_EQ(sheets.presented()[0].alert.messageText, QStringLiteral("A location could not be restored"));
    EXPECT_EQ(sheets.presented()[0].alert.informativeText,
        QStringLiteral("\u201C%1/Projects\u201D is on a drive that is not connected. Showing Home instead.")
            .arg(QString::fromStdString(drive)));
}

TEST_F(LaunchTest, AWindowWaitingForItsDiskIsNamedAfterItsFolderAndHoldsUpNoOtherWindowsNote)
{
    const std::string drive = "/Volumes/QuilleryLaunchTestDrive";
    saveSession({tab(drive + "/Projects"), tab(temp.path() + "/gone")});
    test::FaultyFileSystem hung;
    test::ScopedFileSystem installed(hung);
    hung.holdPath(drive, std::chrono::milliseconds(20000));

    AppDelegate& app = start({"quillery"});
    ASSERT_EQ(app.controllers.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hung.heldCalls() > 0; }));
    EXPECT_EQ(app.controllers[0]->window()->title(), QStringLiteral("Projects"));
    // The other window's folder is gone: it says so at once, while the drive still hangs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheets.presented().empty(); }));
    EXPECT_EQ(sheets.presented()[0].alert.messageText, QStringLiteral("A location could not be restored"));
    EXPECT_TRUE(sheets.presented()[0].alert.informativeText.contains(QStringLiteral("gone")))
        << sheets.presented()[0].alert.informativeText.toStdString();
    EXPECT_GT(hung.heldCalls(), 0);
    hung.release();
}

TEST_F(LaunchTest, ARestoredTerminalStartsInThePanesFolder)
{
    test::FakeShell fake(temp);
    test::ScopedVariable shell {"SHELL", fake.path.c_str()};
    WindowSnapshot withPanels = tab(temp.path() + "/two");
    withPanels.terminalVisible = true;
    withPanels.rightDockVisible = true;
    withPanels.rightDockSelection = 1;
    saveSession({withPanels});

    AppDelegate& app = start({"quillery"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.controllers.front()->terminals.terminalSession != nullptr; }));
    BrowserWindowController& pane = *app.controllers.front();
    TerminalSession& terminal = *pane.terminals.terminalSession;
    ASSERT_TRUE(terminal.process());
    ASSERT_TRUE(test::waitFor([&] { return terminal.process()->pid() > 0; }));
    const std::string cwd = std::filesystem::read_symlink("/proc/" + std::to_string(terminal.process()->pid()) + "/cwd");
    EXPECT_EQ(cwd, std::filesystem::canonical(temp.path() + "/two").string());
    ASSERT_TRUE(test::waitFor([&] { return test::fileExists(fake.report); }));
    EXPECT_NE(test::readFile(fake.report).find("pwd=" + std::filesystem::canonical(temp.path() + "/two").string()),
        std::string::npos);
    // The dock's selected tool starts there too.
    ASSERT_TRUE(pane.terminals.codexSession);
    EXPECT_EQ(pane.terminals.codexSession->directory(), FileURL::fromPath(temp.path() + "/two", true));
    EXPECT_TRUE(pane.terminalVisible);
    EXPECT_TRUE(pane.rightDockVisible);
}

} // namespace
} // namespace qs
