/*
 * Runs real child processes through TerminalSession and judges them from outside: by the text in
 * the terminal's engine, by the files a fake shell leaves, and by what the kernel tells about a
 * pid. The session tests set SHELL before they build a session, since it decides the program to
 * run. A start can return before the child is up, so pids, screen texts and ends are waited for,
 * not read at once. Input goes through the session's view as if typed, and the shell's answers
 * come back on the same screen.
 */
#include "FakeShell.h"

#include "model/MountPointRecords.h"
#include "platform/foundation/Tasks.h"
#include "platform/process/PtyProcess.h"
#include "support/FaultyFileSystem.h"
#include "terminal/TerminalSession.h"
#include "terminal/ThemedTerminalView.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>

using namespace qs;
using namespace qs::test;

namespace {

// Joins all lines the engine holds with a newline between them, so a search can also demand line
// boundaries, as the test of the exit line does.
QString screenText(TerminalSession& session)
{
    const TerminalEngine& engine = session.view()->engine();
    QStringList lines;
    for (int line = 0; line < engine.totalLines(); ++line)
        lines << engine.lineText(line);
    return lines.join(QLatin1Char('\n'));
}

// Reads the whole screen afresh at each check, because output arrives in pieces. Typed commands
// are echoed on the same screen, so the text looked for must differ from the command that produces
// it, or the echo alone would satisfy the search.
bool screenShows(TerminalSession& session, const QString& text)
{
    return waitFor([&] { return screenText(session).contains(text); });
}

// Splits a report into lines without their newlines, ready for whole-line comparison by has(). An
// empty text gives an empty list.
std::vector<std::string> reportLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream stream(readFile(path));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, not parts of them: "arg=-l" is not found in a line "arg=-login".
bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Signal 0 delivers nothing and just tests whether the pid exists. A zombie still exists, so this
// turns true after the child has been reaped, not merely ended. ESRCH is asked for because kill
// also fails with EPERM for a process that does exist.
bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Children of this process, not yet ended, that run the program at `path`.
int liveChildrenRunning(const std::string& path)
{
    int found = 0;
    DIR* proc = ::opendir("/proc");
    // With no /proc to open, the entry is null at once and the count stays 0.
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const std::string stat = readFile(std::string("/proc/") + entry->d_name + "/stat");
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are read after the last one: "42 (a) b) S 7" leaves " S 7", state S and parent 7.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != ::getpid() || state == 'Z')
            continue;
        // The command line holds the arguments with NUL bytes between them. A script started
        // through its #! line appears there as an argument of its interpreter, so searching the
        // whole text finds it.
        if (readFile(std::string("/proc/") + entry->d_name + "/cmdline").find(path) != std::string::npos)
            ++found;
    }
    if (proc)
        ::closedir(proc);
    return found;
}

} // namespace

TEST(TerminalShell, ResolvesLikeALinuxUserExpects)
{
    // The account's shell is handed over as a function to call, so each row's plain value is
    // wrapped in one.
    auto account = [](std::optional<std::string> shell) {
        return [shell] { return shell; };
    };
    // The variable wins over the account's shell, and /bin/sh is the last resort. An empty string
    // counts as absent in both places: {"", ""} ends at /bin/sh just as two missing values do.
    const struct {
        std::optional<std::string> variable;
        std::optional<std::string> accountShell;
        std::string expected;
    } cases[] = {
        {"/bin/dash", "/bin/bash", "/bin/dash"},
        {"", "/usr/bin/fish", "/usr/bin/fish"},
        {std::nullopt, "/usr/bin/fish", "/usr/bin/fish"},
        {"", "", "/bin/sh"},
        {std::nullopt, std::nullopt, "/bin/sh"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(TerminalShell::resolve({row.variable, account(row.accountShell)}), row.expected);
    // The account record of the user running the tests names a shell.
    EXPECT_TRUE(TerminalShell::accountShell().has_value());
    // The semicolon lets the login shell follow whatever the tool's exit status is, and exec puts
    // it in the same process. $SHELL stays unexpanded here; the shell that runs the line fills it
    // in.
    EXPECT_EQ(TerminalShell::toolCommandLine("codex"), "codex; exec \"$SHELL\" -l");
}

TEST(TerminalSession, StartsTheShellWithItsArgumentsEnvironmentFolderAndNothingOfOurs)
{
    // The first round starts a plain login shell, the second one that runs a tool.
    for (const std::optional<std::string>& command : {std::optional<std::string>(), std::optional<std::string>("codex")}) {
        TempDir dir;
        FakeShell fake(dir);
        // The space in the name shows that the folder reaches the child in one piece.
        const std::string folder = dir.mkdir("start here");
        ScopedVariable shell("SHELL", fake.path.c_str());
        // A value that must be replaced: the report has to say xterm-256color. QS_KEEP below is
        // the opposite case and must pass through unchanged.
        ScopedVariable term("TERM", "dumb");
        ScopedVariable keep("QS_KEEP", "kept value");
        // A descriptor of ours without close-on-exec, a blocked and an ignored SIGINT: none
        // of them may reach the shell.
        const int stray = ::open("/dev/null", O_RDONLY);
        sigset_t blockInterrupt, previousMask;
        sigemptyset(&blockInterrupt);
        sigaddset(&blockInterrupt, SIGINT);
        ::sigprocmask(SIG_BLOCK, &blockInterrupt, &previousMask);
        // Blocked and ignored signals are inherited across fork and exec, so both are set before
        // the start and put back after the report shows that the shell ran.
        auto* previousHandler = ::signal(SIGINT, SIG_IGN);

        TerminalSession session(command);
        session.start(FileURL::fromPath(folder, true));
        ASSERT_TRUE(waitFor([&] { return fileExists(fake.report); }));

        ::signal(SIGINT, previousHandler);
        ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        ::close(stray);

        const std::vector<std::string> report = reportLines(fake.report);
        if (command) {
            EXPECT_TRUE(has(report, "arg=-l") && has(report, "arg=-i") && has(report, "arg=-c"));
            EXPECT_TRUE(has(report, "arg=codex; exec \"$SHELL\" -l"));
        } else {
            // Without a tool there is no command to pass, and the shell is not told to be
            // interactive by an argument.
            EXPECT_TRUE(has(report, "arg=-l"));
            EXPECT_FALSE(has(report, "arg=-i"));
        }
        EXPECT_TRUE(has(report, "pwd=" + folder));
        EXPECT_TRUE(has(report, "TERM=xterm-256color"));
        EXPECT_TRUE(has(report, "COLORTERM=truecolor"));
        EXPECT_TRUE(has(report, "TERM_PROGRAM=Quillery"));
        EXPECT_TRUE(has(report, "KEEP=kept value"));
        EXPECT_TRUE(has(report, "SHELL=" + fake.path));
        for (const std::string& line : report) {
            if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
                // Both labels are 7 characters long, so the search for the hexadecimal number
                // starts behind them. Signal n is bit n - 1: SIGINT is 2, so a mask of
                // 0000000000000002 would mean that it is still blocked or ignored.
                const unsigned long long mask = std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
                EXPECT_EQ(mask & (1ull << (SIGINT - 1)), 0u) << line;
            }
        }
        // Bash keeps the script it reads open as descriptor 255; nothing else is there.
        EXPECT_EQ(readFile(fake.report + ".fds"), "0\n1\n2\n255\n");
        // The fake shell goes on living after its report, so the session must not count as ended.
        EXPECT_TRUE(session.isRunning());
        EXPECT_EQ(session.directory(), FileURL::fromPath(folder, true));
    }
}

TEST(TerminalSession, ALoginShellSeesAHyphenedArgumentZeroAndTheTerminalSize)
{
    TempDir dir;
    ScopedVariable shell("SHELL", "/bin/bash");
    TerminalSession session(std::nullopt);
    // The view gets its size before the start, so the first stty answers with a size the test has
    // chosen.
    session.view()->resize(700, 400);
    session.view()->show();
    session.start(dir.url());
    const int rows = session.view()->engine().rows(), columns = session.view()->engine().columns();
    // The echoed command shows "[$0]", so "[-bash]" can come from the shell's answer alone. stty
    // prints rows before columns, the order used in the search below.
    session.view()->send("echo \"[$0]\"; stty size\n");
    EXPECT_TRUE(screenShows(session, QStringLiteral("[-bash]")));
    EXPECT_TRUE(screenShows(session, QStringLiteral("%1 %2").arg(rows).arg(columns)));

    // A resize reaches the terminal.
    session.view()->resize(500, 300);
    const int newRows = session.view()->engine().rows(), newColumns = session.view()->engine().columns();
    // With equal columns the earlier stty output could satisfy the search below, and the resize
    // would go unproved.
    ASSERT_NE(newColumns, columns);
    session.view()->send("stty size\n");
    EXPECT_TRUE(screenShows(session, QStringLiteral("%1 %2").arg(newRows).arg(newColumns)));
}

TEST(TerminalSession, PrintsAnExitLineWithTheCodeOrWithoutOneForASignal)
{
    TempDir dir;
    ScopedVariable shell("SHELL", "/bin/bash");
    TerminalSession session(std::nullopt);
    int exits = 0;
    session.onExited = [&exits] { ++exits; };
    session.start(dir.url());
    // A flood before the end: what is still waiting at the exit is read to the last byte first.
    session.view()->send("seq 1 30000; echo last words; exit 0\n");
    ASSERT_TRUE(waitFor([&] { return !session.isRunning(); }));
    const QString text = screenText(session);
    // The typed command contains "last words" as well, so the last occurrence is taken: that is
    // the output, and the exit line has to come after it.
    const qsizetype words = text.lastIndexOf(QStringLiteral("last words"));
    // The newlines on both sides demand that the exit line stands alone on its line.
    const qsizetype line = text.indexOf(QStringLiteral("\n[process exited (0)]\n"));
    EXPECT_TRUE(words >= 0 && line > words) << text.toStdString();
    EXPECT_EQ(exits, 1);

    TerminalSession killed(std::nullopt);
    killed.start(dir.url());
    // The pid has to be positive before it is used: kill with 0 or a negative number addresses
    // process groups.
    ASSERT_TRUE(waitFor([&] { return killed.process() && killed.process()->pid() > 0; }));
    ::kill(killed.process()->pid(), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !killed.isRunning(); }));
    EXPECT_TRUE(screenText(killed).contains(QStringLiteral("[process exited]")));
    // A signal leaves no exit code, so not even an opening parenthesis may follow.
    EXPECT_FALSE(screenText(killed).contains(QStringLiteral("[process exited (")));
}

TEST(TerminalSession, StartingARunningSessionStartsNothing)
{
    TempDir dir;
    ScopedVariable shell("SHELL", "/bin/bash");
    TerminalSession session(std::nullopt);
    session.start(dir.url());
    PtyProcess* first = session.process();
    ASSERT_NE(first, nullptr);
    // The pid is taken once the child is up; a comparison with a pid not yet set would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return first->pid() > 0; }));
    const pid_t pid = first->pid();
    // The second start names another folder, so an accepted start would show in the process, the
    // pid or the directory.
    session.start(FileURL::fromPath(std::string("/"), true));
    EXPECT_EQ(session.process(), first);
    EXPECT_EQ(session.process()->pid(), pid);
    EXPECT_EQ(session.directory(), dir.url());
}

TEST(TerminalSession, AToolExitsIntoAFreshLoginShellAlsoWithoutSHELL)
{
    for (const char* shellVariable : {"/bin/bash", static_cast<const char*>(nullptr), ""}) {
        TempDir dir;
        const std::string bin = dir.mkdir("bin");
        // The tool fails with 3 on purpose: the login shell has to follow a failed tool too.
        dir.write("bin/codex", "#!/bin/sh\necho the tool ran\nexit 3\n");
        ::chmod((bin + "/codex").c_str(), 0755);
        // A login shell sets PATH from the system's profile; the user's own profile adds theirs.
        const std::string profile = std::string(std::getenv("HOME")) + "/.bash_profile";
        // The folder goes to the front of PATH, so this codex is found before an installed one.
        // $PATH stays unexpanded in the file until the shell reads it.
        std::ofstream(profile) << "PATH='" << bin << "':$PATH\n";
        ScopedVariable shell("SHELL", shellVariable);
        TerminalSession session(std::string("codex"));
        session.start(dir.url());
        EXPECT_TRUE(screenShows(session, QStringLiteral("the tool ran")));
        // The echo shows the sum as typed; "fresh-42" appears when a shell has worked it out.
        session.view()->send("echo fresh-$((20+22))\n");
        EXPECT_TRUE(screenShows(session, QStringLiteral("fresh-42")));
        EXPECT_TRUE(session.isRunning());
        EXPECT_FALSE(screenText(session).contains(QStringLiteral("[process exited")));
        // Login shells of later tests would read this profile too, and its folder goes away with
        // this round.
        std::remove(profile.c_str());
    }
}

TEST(TerminalSession, TellsWhyAFolderOrAShellCannotBeUsed)
{
    TempDir dir;
    FakeShell fake(dir);
    {
        ScopedVariable shell("SHELL", fake.path.c_str());
        TerminalSession session(std::nullopt);
        // A missing folder does not prevent the start: the shell runs in HOME and the screen says
        // why.
        session.start(FileURL::fromPath(dir / "missing", true));
        ASSERT_TRUE(waitFor([&] { return fileExists(fake.report); }));
        EXPECT_TRUE(has(reportLines(fake.report), std::string("pwd=") + std::getenv("HOME")));
        EXPECT_TRUE(screenShows(session, QStringLiteral("Cannot enter %1/missing").arg(QString::fromStdString(dir.path()))));
    }
    {
        ScopedVariable shell("SHELL", (dir / "no-such-shell").c_str());
        TerminalSession session(std::nullopt);
        session.start(dir.url());
        // A shell that cannot be run ends the session with 127, the status shells use for a
        // command that was not found.
        ASSERT_TRUE(waitFor([&] { return !session.isRunning(); }));
        EXPECT_TRUE(screenText(session).contains(QStringLiteral("Cannot run")));
        EXPECT_TRUE(screenText(session).contains(QStringLiteral("[process exited (127)]")));
    }
}

TEST(TerminalSession, ALateExitOfAStoppedChildNeverTouchesTheNewOne)
{
    TempDir dir;
    // The ready line is printed after the trap is set, so once it shows, a hang-up takes the slow
    // way out. Bash runs a trap when the current command has ended, hence the short sleeps in the
    // loop.
    const std::string slow = dir.write("slowsh", "#!/bin/bash\ntrap 'sleep 1; exit 5' HUP\necho slow-ready\n"
                                                 "while true; do sleep 0.1; done\n");
    ::chmod(slow.c_str(), 0755);
    ScopedVariable shell("SHELL", slow.c_str());
    TerminalSession session(std::nullopt);
    session.start(dir.url());
    ASSERT_TRUE(screenShows(session, QStringLiteral("slow-ready")));
    const pid_t old = session.process()->pid();

    session.restart(dir.url());
    ASSERT_NE(session.process(), nullptr);
    ASSERT_TRUE(waitFor([&] { return session.process()->pid() > 0; }));
    const pid_t current = session.process()->pid();
    EXPECT_NE(current, old);
    ASSERT_TRUE(screenShows(session, QStringLiteral("slow-ready")));
    // The old child ends a second later; it is reaped and its end is not the session's.
    ASSERT_TRUE(waitFor([&] { return processGone(old); }));
    // Lets a queued notice of the old child's end be delivered before the checks, which could
    // otherwise pass merely because it had not arrived.
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.isRunning());
    EXPECT_EQ(session.process()->pid(), current);
    EXPECT_FALSE(screenText(session).contains(QStringLiteral("[process exited")));

    // Ending the session leaves no child behind.
    session.terminate();
    // The session counts as ended at once, although this child takes another second to go.
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(waitFor([&] { return processGone(current); }));
}

TEST(TerminalSession, DestroyingSessionsLeavesNoChild)
{
    TempDir dir;
    ScopedVariable shell("SHELL", "/bin/bash");
    // The pids are copied out because the sessions and their processes are gone when they are
    // checked.
    std::vector<pid_t> children;
    {
        TerminalSession shellSession(std::nullopt);
        TerminalSession toolSession(std::string("sleep 60"));
        shellSession.start(dir.url());
        toolSession.start(dir.url());
        ASSERT_TRUE(waitFor([&] { return shellSession.process()->pid() > 0 && toolSession.process()->pid() > 0; }));
        children = {shellSession.process()->pid(), toolSession.process()->pid()};
    }
    for (const pid_t child : children)
        EXPECT_TRUE(waitFor([&] { return processGone(child); })) << child;
}

// The child enters its folder through the file-system seam before it runs: a folder held there
// plays a mount that does not answer.
TEST(TerminalSession, AFolderThatDoesNotAnswerHoldsOnlyTheStart)
{
    TempDir dir;
    FakeShell fake(dir);
    ScopedVariable shell("SHELL", fake.path.c_str());
    // A short patience brings the state for a silent folder after about a tenth of a second.
    MountPointRecords::setPatience(std::chrono::milliseconds(100));
    const std::string folder = dir.mkdir("mount");
    FaultyFileSystem mount;
    // Declared after the file system it installs and before the session, so the session is
    // destroyed first and the file system last.
    ScopedFileSystem installed(mount);

    // Keys typed while it starts are typed once it runs, in order.
    mount.holdPath(folder, std::chrono::seconds(60));
    TerminalSession session(std::nullopt);
    std::vector<TerminalSession::Startup> said;
    QObject::connect(&session, &TerminalSession::startupChanged, [&] { said.push_back(session.startup()); });
    session.start(FileURL::fromPath(folder, true));
    EXPECT_TRUE(session.isRunning());
    // Typing before the start is really stuck in the folder would not test the waiting.
    ASSERT_TRUE(waitFor([&] { return mount.heldCalls() > 0; }));
    session.view()->send("typed early\n");
    ASSERT_TRUE(waitFor([&] { return session.startup() == TerminalSession::Startup::folderSilent; }));
    EXPECT_FALSE(fileExists(fake.report));
    // The wait must not fall on the thread that set the hold, here the test's own.
    EXPECT_EQ(mount.heldCallsOnHoldingThread(), 0);
    mount.release();
    ASSERT_TRUE(waitFor([&] { return readFile(fake.typed) == "typed early\n"; })) << readFile(fake.typed);
    EXPECT_TRUE(has(reportLines(fake.report), "pwd=" + folder));
    EXPECT_EQ(said, (std::vector<TerminalSession::Startup> {TerminalSession::Startup::starting,
                        TerminalSession::Startup::folderSilent, TerminalSession::Startup::none}));

    // Ended while it waits for the folder: the child is hung up as soon as it exists, and
    // nothing of it stays; the next start is a shell of its own.
    session.terminate();
    // Leftovers of the first shell would spoil the count at the end, so it must be zero before the
    // second start.
    ASSERT_TRUE(waitFor([&] { return liveChildrenRunning(fake.path) == 0; }));
    mount.holdPath(folder, std::chrono::seconds(60));
    session.restart(FileURL::fromPath(folder, true));
    // The count goes on from the first hold, so more than one is needed.
    ASSERT_TRUE(waitFor([&] { return mount.heldCalls() > 1; }));
    session.terminate();
    EXPECT_EQ(session.startup(), TerminalSession::Startup::none);
    mount.release();
    // The start's task ends once its child has become the shell.
    Tasks::shared().waitForDone();
    // Checked after the task has ended, since an earlier zero could mean a child that did not
    // exist yet.
    EXPECT_TRUE(waitFor([&] { return liveChildrenRunning(fake.path) == 0; }));
    EXPECT_FALSE(session.isRunning());
    EXPECT_FALSE(screenText(session).contains(QStringLiteral("[process exited")));
    // The patience is static and outlives this test, so the short value must not stay.
    MountPointRecords::setPatience(std::chrono::milliseconds(-1));
}
