// Capturing the snapshot of a tree at the 20000-entry limit, against find(1) reading the same
// attributes of the same tree; and the cost of one durable replacement-journal save.
#include "BenchSupport.h"

#include "operations/FileSnapshot.h"
#include "operations/ReplacementJournal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

const std::string treePath = qs::bench::runPath("snapshot");
const std::string journalPath = qs::bench::runPath("journal");
// 100 folders of 199 files (the last one short of one), plus the root: exactly the limit of a
// full capture (a short run: 3 of 5).
const int folderCount = qs::bench::sized(100, 3);
const int filesPerFolder = qs::bench::sized(199, 5);

void makeTree()
{
    std::filesystem::remove_all(treePath);
    for (int folder = 0; folder < folderCount; ++folder) {
        const std::string path = treePath + "/folder" + std::to_string(folder);
        std::filesystem::create_directories(path);
        const int files = folder == folderCount - 1 ? filesPerFolder - 1 : filesPerFolder;
        for (int file = 0; file < files; ++file)
            std::ofstream(path + "/file" + std::to_string(file)) << file;
    }
}

template <typename Body>
double bestSeconds(int runs, Body body)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

qs::FileSnapshot captureTree()
{
    return qs::FileSnapshot::capture(qs::FileURL::fromPath(treePath, true), qs::FileSnapshot::standardMaximumEntries);
}

void BM_CaptureAtTheLimit(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(captureTree());
}
BENCHMARK(BM_CaptureAtTheLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    makeTree();
    std::filesystem::remove_all(journalPath);
    const qs::FileSnapshot snapshot = captureTree();
    std::printf("captured %zu entries, shallow: %s\n", snapshot.entries.size(), snapshot.shallow ? "yes" : "no");
    std::fflush(stdout); // before timeCommand forks

    const int runs = qs::bench::runs(5);
    const double theirs = qs::bench::timeCommand({"find", treePath, "-printf", "%D %i %s %T@ %m %y\n"}, runs);
    const double ours = bestSeconds(runs, [] { benchmark::DoNotOptimize(captureTree()); });
    qs::bench::printRatio("snapshot-20000", ours, "find", theirs);

    // A record carrying the full snapshot: the largest a journal file gets.
    qs::ReplacementJournal::Record record;
    record.id = QUuid::createUuid();
    record.source = qs::FileURL::fromPath(treePath, true);
    record.destination = record.source;
    record.state = qs::ReplacementJournal::State::backedUp;
    record.displacedSnapshot = snapshot;
    const qs::FileURL journal = qs::FileURL::fromPath(journalPath, true);
    const double save = bestSeconds(runs, [&] { qs::ReplacementJournal::save(record, journal); });
    qs::bench::printTime("journal-save-20000-entries", save * 1000);
    const double load = bestSeconds(runs, [&] { benchmark::DoNotOptimize(qs::ReplacementJournal::load(journal)); });
    std::printf("loaded %zu record(s)\n", qs::ReplacementJournal::load(journal).size());
    qs::bench::printTime("journal-load-20000-entries", load * 1000);

    qs::bench::runLibraryBenchmarks(argc, argv);
    std::filesystem::remove_all(treePath);
    std::filesystem::remove_all(journalPath);
    return 0;
}
