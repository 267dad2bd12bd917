// Time to read a folder's style from, and write a sort into, the largest sample .DS_Store
// (thousands of records, a multi-level tree): the cost a navigation and a header click pay.
#include "BenchSupport.h"

#include "settings/FolderViewSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>

namespace {

// Rounds per figure; the best round counts, so that a busy machine inflates it least.
const int timingRounds = qs::bench::runs(20);
// The sample with the most records (5,399).
const char* const largestSample = "dsstore/thewildpendulum__slack-emojinator__emoji_.DS_Store__5c2a4594.DS_Store";

struct Scratch {
    std::filesystem::path root;
    qs::FileURL folder;
    Scratch()
    {
        char pattern[] = "/tmp/quillery-bench-folder-settings.XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directory(root / "emoji");
        std::filesystem::copy_file(qs::bench::fixturePath(largestSample), root / ".DS_Store");
        folder = qs::FileURL::fromPath((root / "emoji").string(), true);
    }
    ~Scratch() { std::filesystem::remove_all(root); }
};

Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

template <typename Work>
double bestMilliseconds(Work work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < timingRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work(round);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void writeSort(int round)
{
    // Alternate the direction so that every round really rewrites the file.
    qs::FolderViewSettings::writeNow(scratch().folder, std::nullopt,
                                     qs::FolderViewSettings::Sort {qs::FileSortKey::size, round % 2 == 0},
                                     std::nullopt);
}

void BM_ReadStyleLargest(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::FolderViewSettings::readStyle(scratch().folder));
}
BENCHMARK(BM_ReadStyleLargest)->Unit(benchmark::kMillisecond);

void BM_WriteSortLargest(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state)
        writeSort(round++);
}
BENCHMARK(BM_WriteSortLargest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qs::bench::runLibraryBenchmarks(argc, argv);
    qs::bench::printTime("folder-style-read-largest",
                         bestMilliseconds([](int) { benchmark::DoNotOptimize(qs::FolderViewSettings::readStyle(scratch().folder)); }));
    qs::bench::printTime("folder-settings-write-largest", bestMilliseconds(writeSort));
    return 0;
}
