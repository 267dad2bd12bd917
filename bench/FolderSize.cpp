// Folder size measurement of a real system tree against coreutils' du over the same tree.
#include "BenchSupport.h"

#include "model/FolderSize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// A short run measures a small corner of it.
const std::string measuredTree = qs::bench::isShortRun() ? "/usr/bin" : "/usr";

double timeMeasure(int runs)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const qs::FolderSize::Total total = qs::FolderSize::measure({qs::FileURL::fromPath(measuredTree, true)});
        benchmark::DoNotOptimize(total);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void BM_FolderSizeUsr(benchmark::State& state)
{
    for (auto _ : state) {
        const qs::FolderSize::Total total = qs::FolderSize::measure({qs::FileURL::fromPath(measuredTree, true)});
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FolderSizeUsr)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Both walks see warm metadata caches: one untimed run of each first.
    qs::bench::timeCommand({"du", "-s", measuredTree}, 1);
    timeMeasure(1);
    const int runs = qs::bench::runs(5);
    const double theirs = qs::bench::timeCommand({"du", "-s", measuredTree}, runs);
    const double ours = timeMeasure(runs);
    const qs::FolderSize::Total total = qs::FolderSize::measure({qs::FileURL::fromPath(measuredTree, true)});
    std::printf("measured %s: %lld files, %lld folders, %lld bytes on disk\n", measuredTree.c_str(), (long long)total.files,
        (long long)total.folders, (long long)total.allocatedBytes);
    qs::bench::printRatio("foldersize-usr", ours, "du", theirs);

    qs::bench::runLibraryBenchmarks(argc, argv);
    return 0;
}
