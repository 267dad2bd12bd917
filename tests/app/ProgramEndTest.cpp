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
#include <filesystem>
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
    // The program ended while a copy was held in a write that never returned: the staging
    // folder of the item it was on is left for a later launch's sweep.
    bool leavesStaging = false;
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
        for (int folder = 0; folder < 8; ++folder) {
            for (int file = 0; file < otherFilesPerFolder; ++file)
                temp.write("Other/folder " + std::to_string(folder) + "/file " + std::to_string(file) + ".txt",
                    std::string(4096, char('A' + file)));
            temp.write("Discard/discard " + std::to_string(folder), "x");
        }
        temp.write("Collide/folder 3/already here.txt", "here\n");
        temp.mkdir("Locked");
        std::filesystem::permissions(temp / "Locked", std::filesystem::perms::owner_write | std::filesystem::perms::group_write
            | std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
        const std::string scenario = GetParam().scenario;
        for (const char* many : {"selection-info", "batch-rename"})
            if (scenario.find(many) == 0)
                for (int file = 0; file < 20000; ++file)
                    temp.write("Many/item " + std::to_string(file), "");
        if (scenario.find("get-info") == 0)
            for (int file = 0; file < 20000; ++file)
                temp.write("Measured/Many/item " + std::to_string(file), "x");
    }

    static constexpr int otherFilesPerFolder = 5;

    // The files of Other, wherever the scenario sent them: left in place, moved to the other
    // volume, or in the Trash.
    size_t otherFilesFound() const
    {
        size_t found = 0;
        const auto count = [&](const std::string& root) {
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
                if (it->is_regular_file() && it->path().filename().string().rfind("file ", 0) == 0)
                    ++found;
        };
        count(temp / "Other");
        count(otherVolume.path());
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            if (entry.path().filename().string().rfind("home.", 0) == 0)
                count(entry.path().string() + "/data/Trash/files");
        return found;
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
        std::string elsewhere = otherVolume.path();
        char* arguments[] = {program.data(), const_cast<char*>(scenario.c_str()), work.data(), elsewhere.data(), nullptr};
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
    // A folder on another volume than temp's: a memory file system.
    test::TempDir otherVolume {"/dev/shm"};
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
    EXPECT_EQ(otherFilesFound(), 8u * otherFilesPerFolder);
    if (std::filesystem::exists(temp / "Many")) {
        // Renamed or not, every one of the many items is still there.
        EXPECT_EQ(test::folderEntries(temp / "Many").size(), 20000u);
    }
    for (const std::string& folder : {temp / "Destination", temp / "Other", otherVolume.path()})
        if (!c.leavesStaging || folder != temp / "Destination") {
            EXPECT_EQ(test::stagingCount(folder), 0u) << folder;
        }
    if (!c.leavesStaging)
        for (const auto& [copied, isFolder] : test::folderEntries(temp / "Destination"))
            if (isFolder) {
                EXPECT_EQ(test::stagingCount(temp / "Destination/" + copied), 0u) << copied;
            }
    // Nothing of a download under way stays in the user's download folder, where the
    // self-updater keeps its downloads.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        if (entry.path().filename().string().rfind("home.", 0) == 0) {
            EXPECT_TRUE(test::folderEntries(entry.path().string() + "/Downloads").empty());
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEnd,
    ::testing::Values(
        Case {"stop-and-quit-during-copy", "Stop and Quit while a copy runs"},
        Case {"stop-and-close-last-window", "Stop and Close of the last window while a copy runs"},
        Case {"stop-and-close-second-window-then-quit", "Stop and Close of a second window, then Quit"},
        Case {"copy-ends-under-quit-question-then-dont-quit",
            "a copy ends while the quit question shows, then Don't Quit, then Quit"},
        Case {"copy-ends-under-quit-question-then-stop-and-quit",
            "a copy ends while the quit question shows, then Stop and Quit"},
        Case {"trash-ends-under-quit-question-then-dont-quit",
            "a Move to Trash ends while the quit question shows, then Don't Quit, then Quit"},
        Case {"copy-ends-under-close-question-then-keep-window-open",
            "a copy ends while the close question shows, then Keep Window Open, then Quit"},
        Case {"copy-ends-under-close-question-then-stop-and-close",
            "a copy ends while the close question shows, then Stop and Close of the last window"},
        Case {"stop-and-quit-held-then-quit-again",
            "Stop and Quit of a copy held in a write that never returns, then Quit again", true},
        Case {"stop-and-quit-held-then-terminate",
            "Stop and Quit of a copy held in a write that never returns, then SIGTERM", true},
        Case {"about-then-terminate", "SIGTERM while the About panel shows"},
        Case {"about-then-close-window", "the last window closed while the About panel shows"},
        Case {"selection-info-then-quit", "Quit right after selecting 20,000 items"},
        Case {"batch-rename-preview-then-terminate", "SIGTERM while the batch rename sheet previews 20,000 names"},
        Case {"quit-with-reads-held", "Quit with three reads held by a mount that does not answer"},
        Case {"contents-search-then-quit", "Quit while a contents search walks This Computer"},
        Case {"collision-then-stop-and-quit-in-another-window",
            "Stop and Quit in one window while another asks a copy's collision question"},
        Case {"collision-then-hangup-then-stop",
            "SIGHUP while a collision question shows, then Stop, then Stop and Quit in the quit question behind it"},
        Case {"cross-volume-move-then-quit", "Quit while a move to another volume runs"},
        Case {"move-to-trash-then-quit", "Quit while items move to the Trash"},
        Case {"trash-undo-then-quit", "Quit while Move to Trash is undone"},
        Case {"empty-trash-then-quit", "Quit while the Trash is emptied"},
        Case {"compress-then-quit", "Quit while items are compressed"},
        Case {"get-info-measuring-then-quit", "Quit from an info window measuring a folder of 20,000 items"},
        Case {"settings-then-quit", "Quit from the Settings window"},
        Case {"quick-look-then-quit", "Quit while Quick Look shows"},
        Case {"connect-to-server-then-terminate", "SIGTERM while the Connect to Server sheet shows"},
        Case {"context-menu-then-terminate", "SIGTERM while a context menu is open"},
        Case {"file-chooser-then-terminate", "SIGTERM while the file chooser of Export Diagnostics shows"},
        Case {"batch-rename-then-quit", "Quit while 20,000 items are renamed"},
        Case {"name-search-then-quit", "Quit while a name search looks through This Computer"},
        Case {"alert-then-quit-from-menu", "Quit from the menu while an error alert shows"},
        Case {"alert-then-quit-key", "the Quit key typed into an error alert"},
        Case {"collision-then-quit-key-then-stop",
            "the Quit key typed into a collision question, then Stop, then Stop and Quit in the quit question behind it"},
        Case {"stop-and-close-tab-then-quit", "Stop and Close of a tab while a copy runs in it, then Quit"},
        Case {"update-download-then-quit", "Quit while an update downloads"},
        Case {"unpin-during-copy-then-quit", "a pane unpinned while a copy runs in it, then Stop and Quit"},
        Case {"close-busy-pane-then-quit", "a busy pane refuses to close, then Stop and Quit"},
        Case {"unpin-during-copy-then-stop-and-close-then-quit",
            "a pane unpinned while a copy runs in it, then Stop and Close of its tab, then Quit"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* c = info.param.scenario; *c; ++c)
            if (*c != '-')
                name += *c;
        return name;
    });

} // namespace
} // namespace qs
