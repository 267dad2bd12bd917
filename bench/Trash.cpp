// Moving many small files to the Trash with our records, against the desktop's own command:
//   trash-journal-10k  10,000 small files moved to the Trash, undo snapshots and journal records
//   trash-10k          the same, against `gio trash` of the same files (`mv` into the Trash's
//                      files folder where gio is absent)
//   trash-one-after-10k  one more file trashed while the journal holds those 10,000 records
//   trash-undo-10k     the undo of that move as the pane runs it: the 10,000 files moved back
//                      to where they were, each checked against its snapshot, then their
//                      records removed from the journal
//   prune-10k          the launch's clean-up of the journals while they hold those 10,000
//                      records of items still in the Trash
// Everything happens under a temporary HOME in /tmp, never in the real Trash. Each figure is
// the best of a few alternating runs; the Trash and the journal are emptied between runs.
// `bench_Trash --files=N` measures N files instead and prints the times without figure names.
#include "BenchSupport.h"

#include "app/JournalPruning.h"
#include "operations/FileMoves.h"
#include "operations/FileUndo.h"
#include "operations/TrashJournal.h"
#include "platform/foundation/ApplicationSupport.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qs::FileURL;

namespace {

const int kStandardFileCount = qs::bench::sized(10000, 50);
// Best of this many alternating runs: the machine is shared and single runs vary.
const int kRuns = qs::bench::runs(3);
// A few bytes per file: the figure is about the per-item work, not the data.
constexpr const char* kContents = "trash me\n";

std::vector<std::string> makeFiles(const std::string& folder, int count)
{
    fs::create_directories(folder);
    std::vector<std::string> paths;
    paths.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string path = folder + "/note " + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, kContents, std::char_traits<char>::length(kContents));
            ::close(fd);
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

struct OurTimes {
    double total = 0;
    double journal = 0;
    std::vector<qs::FileUndo::Transaction> undo;
};

// Trashes the files as the trash command does: moves, undo snapshots, then the journal.
OurTimes trashOurs(const std::vector<std::string>& paths)
{
    std::vector<FileURL> sources;
    sources.reserve(paths.size());
    for (const std::string& path : paths)
        sources.push_back(FileURL::fromPath(path));
    OurTimes times;
    QStringList failures;
    times.total = qs::bench::secondsOf([&] {
        const qs::FileMoves::TrashResult result = qs::FileMoves::trashDetailed(sources);
        const qs::FileMoves::TrashUndo undo = qs::FileMoves::trashUndo(result.trashed);
        failures = result.failures;
        times.undo = undo.transactions;
        times.journal = qs::bench::secondsOf([&] {
            failures << qs::TrashJournal::record(result.trashed, undo.snapshots, qs::TrashJournal::defaultDirectory(), 0);
        });
    });
    if (!failures.isEmpty())
        std::fprintf(stderr, "%lld failures, first: %s\n", (long long)failures.size(),
                     failures.first().toLocal8Bit().constData());
    return times;
}

// Undoes the move as the pane's undo run does: the steps, then the records of the items they
// took out of the Trash removed.
OurTimes undoOurs(const std::vector<qs::FileUndo::Transaction>& transactions)
{
    qs::FileUndo::Outcome outcome;
    OurTimes times;
    times.total = qs::bench::secondsOf([&] {
        outcome = qs::FileUndo::execute(transactions, false);
        times.journal = qs::bench::secondsOf([&] {
            std::vector<FileURL> places;
            for (const qs::FileUndo::Transaction& transaction : transactions)
                for (const qs::FileUndo::Step& step : transaction)
                    places.push_back(step.source);
            qs::TrashJournal::forget(places, qs::TrashJournal::defaultDirectory());
        });
    });
    if (!outcome.failures.isEmpty())
        std::fprintf(stderr, "%lld undo failures, first: %s\n", (long long)outcome.failures.size(),
                     outcome.failures.first().toLocal8Bit().constData());
    return times;
}

double trashTheirs(const std::vector<std::string>& paths, bool withGio, const std::string& trashFiles)
{
    std::vector<std::string> argv;
    if (withGio) {
        argv = {"gio", "trash"};
    } else {
        fs::create_directories(trashFiles);
        argv = {"mv", "-t", trashFiles};
    }
    argv.insert(argv.end(), paths.begin(), paths.end());
    return qs::bench::timeCommand(argv, 1);
}

// The launch's clean-up of every journal, as the program runs it in the background.
double pruneAsLaunched(const std::string& dataHome)
{
    constexpr double unixTimeOf2001 = 978307200.0;
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - unixTimeOf2001;
    return qs::bench::secondsOf([&] { qs::JournalPruning::runAll(FileURL::fromPath(dataHome, true), now); });
}

int fileCount(int argc, char** argv)
{
    const std::string prefix = "--files=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(prefix, 0) == 0)
            return std::max(1, std::atoi(argument.c_str() + prefix.size()));
    }
    return kStandardFileCount;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = fileCount(argc, argv);
    qs::bench::isolateHome();
    const std::string dataHome = qs::ApplicationSupport::dataHome().path();
    if (dataHome.rfind("/tmp/quillery-bench-home.", 0) != 0) {
        std::fprintf(stderr, "no temporary home (%s): the real Trash is never used\n", dataHome.c_str());
        return 1;
    }
    const std::string trash = dataHome + "/Trash";
    const std::string journal = qs::TrashJournal::defaultDirectory().path();
    const std::string root = qs::bench::runPath("trash");
    const bool withGio = onPath("gio");
    const std::string tool = withGio ? "gio" : "mv";
    std::fflush(stdout); // before timeCommand forks

    double ours = std::numeric_limits<double>::infinity();
    double journalPart = std::numeric_limits<double>::infinity();
    double theirs = std::numeric_limits<double>::infinity();
    double oneMore = std::numeric_limits<double>::infinity();
    double undone = std::numeric_limits<double>::infinity();
    double undoJournalPart = std::numeric_limits<double>::infinity();
    double pruned = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        fs::remove_all(root);
        const OurTimes times = trashOurs(makeFiles(root + "/ours", count));
        ours = std::min(ours, times.total);
        journalPart = std::min(journalPart, times.journal);
        oneMore = std::min(oneMore, trashOurs(makeFiles(root + "/one", 1)).total);
        pruned = std::min(pruned, pruneAsLaunched(dataHome));
        const OurTimes undoTimes = undoOurs(times.undo);
        undone = std::min(undone, undoTimes.total);
        undoJournalPart = std::min(undoJournalPart, undoTimes.journal);
        fs::remove_all(trash);
        fs::remove_all(journal);
        theirs = std::min(theirs, trashTheirs(makeFiles(root + "/theirs", count), withGio, trash + "/files"));
        fs::remove_all(trash);
        if (count != kStandardFileCount)
            break; // a one-off measurement of another size
    }
    fs::remove_all(root);
    fs::remove_all(fs::path(dataHome).parent_path());

    if (count == kStandardFileCount) {
        qs::bench::printTime("trash-journal-10k", ours * 1000);
        qs::bench::printRatio("trash-10k", ours, tool, theirs);
        qs::bench::printTime("trash-undo-10k", undone * 1000);
        qs::bench::printTime("trash-one-after-10k", oneMore * 1000);
        qs::bench::printTime("prune-10k", pruned * 1000);
    } else {
        std::printf("%d files: ours %.4f s, %s %.4f s; one more file %.4f s; undo %.4f s; launch's pruning %.4f s\n",
                    count, ours, tool.c_str(), theirs, oneMore, undone, pruned);
    }
    std::printf("of which the journal: %.4f s; of the undo, removing their records: %.4f s\n", journalPart,
                undoJournalPart);
    return 0;
}
