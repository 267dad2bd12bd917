// The Trash commands in the launched application (offscreen):
//   trash-command-10k   Move to Trash of 10,000 selected small files, from the command until
//                       the pane is no longer busy (time), and the longest time the main
//                       thread was blocked meanwhile (max-block)
//   empty-trash-10k     deleting a Trash of 10,000 measured items, against `rm -rf` of the
//                       same trash folders ("files" and "info")
// Everything happens under a temporary HOME in /tmp, never in the real Trash. Each time is the
// best of a few runs; the Trash and the journal are emptied between runs.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "operations/FileMoves.h"
#include "operations/TrashEmptying.h"
#include "operations/TrashJournal.h"
#include "platform/files/Trash.h"
#include "views/FileTableView.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qs::bench::runUntil;

using Clock = std::chrono::steady_clock;

const int kFileCount = qs::bench::sized(10000, 50);
// Best of this many runs: the machine is shared and single runs vary.
const int kRuns = qs::bench::runs(3);
constexpr const char* kContents = "trash me\n";
const std::string workFolder = qs::bench::runPath("trash-commands");

std::vector<std::string> makeFiles(int count)
{
    fs::remove_all(workFolder);
    fs::create_directories(workFolder);
    std::vector<std::string> paths;
    paths.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string path = workFolder + "/note " + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, kContents, std::char_traits<char>::length(kContents));
            ::close(fd);
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

void clearTrashAndJournal()
{
    const qs::FileURL trash = qs::Trash::current().locations().homeTrash;
    fs::remove_all(trash.path() + "/files");
    fs::remove_all(trash.path() + "/info");
    fs::remove_all(trash.path() + "/directorysizes");
    fs::remove_all(qs::TrashJournal::defaultDirectory().path());
}

// Fills the Trash with the files as a command would, without the journal (not timed).
void fillTrash()
{
    clearTrashAndJournal();
    std::vector<qs::FileURL> sources;
    for (const std::string& path : makeFiles(kFileCount))
        sources.push_back(qs::FileURL::fromPath(path));
    qs::FileMoves::trashDetailed(sources);
}

using Launched = qs::bench::LaunchedApp;

// Shows the work folder with its files listed and all of them selected.
void showAllSelected(qs::BrowserWindowController& pane)
{
    const qs::FileURL folder = qs::FileURL::fromPath(workFolder, true);
    pane.navigate(qs::FileURL::fromPath(std::string("/tmp"), true), false);
    runUntil([&] { return pane.location != qs::Location::folder(folder) && !pane.gathering; });
    pane.navigate(folder, false);
    runUntil([&] { return pane.location == qs::Location::folder(folder) && !pane.gathering
                          && pane.items.size() == size_t(kFileCount); });
    pane.table->selectAll();
}

void moveToTrashInThePane(Launched& launched)
{
    qs::BrowserWindowController& pane = launched.pane();
    qs::bench::BlockMonitor monitor;
    double best = std::numeric_limits<double>::infinity();
    double worstBlock = 0;
    for (int run = 0; run < kRuns; ++run) {
        clearTrashAndJournal();
        makeFiles(kFileCount);
        showAllSelected(pane);
        if (pane.selectedURLs().size() != size_t(kFileCount))
            std::fprintf(stderr, "selected %zu of %d files\n", pane.selectedURLs().size(), kFileCount);
        monitor.start();
        const auto start = Clock::now();
        pane.moveSelectionToTrash();
        runUntil([&] { return !pane.busy; });
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double block = monitor.stop();
        std::fprintf(stderr, "trash-command-10k run %d: %.0f ms, block %.1f ms, in the Trash: %zu\n", run + 1, ms,
                     block, size_t(std::distance(fs::directory_iterator(qs::Trash::current().locations().homeTrash.path()
                                                                            + "/files"),
                                                  fs::directory_iterator())));
        best = std::min(best, ms);
        worstBlock = std::max(worstBlock, block);
    }
    qs::bench::printTime("trash-command-10k", best);
    qs::bench::printMaxBlock("trash-command-10k", worstBlock);
}

void emptyTrashAgainstRm()
{
    const qs::FileURL trash = qs::Trash::current().locations().homeTrash;
    double ours = std::numeric_limits<double>::infinity();
    double theirs = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        fillTrash();
        const std::optional<qs::TrashEmptying::Scope> scope = qs::TrashEmptying::scope(trash);
        if (!scope || scope->items != kFileCount)
            std::fprintf(stderr, "measured %d items\n", scope ? scope->items : -1);
        ours = std::min(ours, qs::bench::secondsOf([&] { qs::TrashEmptying::empty(trash, *scope); }));

        fillTrash();
        theirs = std::min(theirs, qs::bench::timeCommand({"rm", "-rf", trash.path() + "/files", trash.path() + "/info"}, 1));
    }
    qs::bench::printRatio("empty-trash-10k", ours, "rm -rf", theirs);
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    {
        Launched launched;
        moveToTrashInThePane(launched);
    }
    emptyTrashAgainstRm();
    clearTrashAndJournal();
    fs::remove_all(workFolder);
    return 0;
}
