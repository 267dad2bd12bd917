// The program's real end, from its main: quitting and closing while work runs or while an
// alert or panel shows. Each case starts the program in a process of its own (with a scenario
// played as a user would, tests/scenarios) and checks that it ends by itself, with exit status
// 0, without a sanitizer report, and with the files it worked on whole.
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace qs {
namespace {

using namespace std::chrono_literals;

// How long a case may take to end, sanitized build on a loaded machine included. A program
// that waits on a read that never returns would take minutes; the test waits on the process.
constexpr auto endPatience = 120s;

struct Case {
    const char* scenario;
    // What the program ended while doing, for the failure message.
    const char* situation;
};

class ProgramEnd : public ::testing::TestWithParam<Case> {
protected:
    ProgramEnd()
    {
        temp.mkdir("Start");
        temp.mkdir("Destination");
        for (int folder = 0; folder < 8; ++folder)
            for (int file = 0; file < 25; ++file)
                temp.write("Source/folder " + std::to_string(folder) + "/file " + std::to_string(file) + ".txt",
                    std::string(4096, char('a' + file)));
        for (const char* hung : {"a", "b", "c"})
            temp.write(std::string("Hung/") + hung + "/note.txt", "held\n");
        if (std::string(GetParam().scenario).find("selection-info") == 0
            || std::string(GetParam().scenario).find("batch-rename") == 0)
            for (int file = 0; file < 20000; ++file)
                temp.write("Many/item " + std::to_string(file), "");
    }

    // Runs the program with the scenario; its exit status (-1 when it had to be killed) and
    // what it wrote to its error output.
    std::pair<int, std::string> run(const std::string& scenario)
    {
        const std::string errors = temp / "errors.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = QS_PROGRAM_END_SCENARIOS;
        std::string work = temp.path();
        char* arguments[] = {program.data(), const_cast<char*>(scenario.c_str()), work.data(), nullptr};
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return {-1, "could not start " + program};
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + endPatience;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return {-1, test::readFile(errors) + "\n(still running: killed)"};
            }
            std::this_thread::sleep_for(20ms);
        }
        const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return {exitStatus, test::readFile(errors)};
    }

    test::TempDir temp;
};

TEST_P(ProgramEnd, EndsAtOnceWithNothingBrokenOrLost)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.situation);
    const test::TreeSnapshot sourceBefore = test::snapshotTree(temp / "Source");

    const auto [status, errors] = run(c.scenario);

    EXPECT_EQ(status, 0) << errors;
    for (const char* report : {"AddressSanitizer", "runtime error", "LeakSanitizer", "scenario"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    EXPECT_EQ(test::snapshotTree(temp / "Source"), sourceBefore);
    EXPECT_EQ(test::stagingCount(temp / "Destination"), 0u);
    for (const auto& [copied, isFolder] : test::folderEntries(temp / "Destination"))
        if (isFolder) {
            EXPECT_EQ(test::stagingCount(temp / "Destination/" + copied), 0u) << copied;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEnd,
    ::testing::Values(
        Case {"stop-and-quit-during-copy", "Stop and Quit while a copy runs"},
        Case {"stop-and-close-last-window", "Stop and Close of the last window while a copy runs"},
        Case {"stop-and-close-second-window-then-quit", "Stop and Close of a second window, then Quit"},
        Case {"about-then-terminate", "SIGTERM while the About panel shows"},
        Case {"about-then-close-window", "the last window closed while the About panel shows"},
        Case {"selection-info-then-quit", "Quit right after selecting 20,000 items"},
        Case {"batch-rename-preview-then-terminate", "SIGTERM while the batch rename sheet previews 20,000 names"},
        Case {"quit-with-reads-held", "Quit with three reads held by a mount that does not answer"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* c = info.param.scenario; *c; ++c)
            if (*c != '-')
                name += *c;
        return name;
    });

} // namespace
} // namespace qs
