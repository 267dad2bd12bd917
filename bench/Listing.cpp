// Lists a generated folder of 100,000 files and 500 folders into sorted records as a pane
// does (the directory read included) and compares it with `ls -l` on the same folder; then
// times the sort of those records by each of the twelve keys.
#include "BenchSupport.h"

#include "model/FileItem.h"
#include "model/FileItemSort.h"
#include "model/FileSortKey.h"
#include "platform/files/DirectoryListing.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string benchFolder = qs::bench::listingFolder;
const int fileCount = qs::bench::listingFolderFiles;
const int folderCount = qs::bench::listingFolderFolders;
const int runs = qs::bench::runs(3);
const int comparisonRuns = qs::bench::runs(5);

template <typename Work>
double bestSeconds(Work work, int times = runs)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < times; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

std::vector<qs::FileItem> listFolder()
{
    return qs::FileItem::makeCancellableListing(qs::FileURL::fromPath(benchFolder, true), qs::HiddenFiles::skip,
        qs::CancellationToken::none());
}

void BM_ListTenThousand(benchmark::State& state)
{
    const auto urls = qs::contentsOfDirectory(qs::FileURL::fromPath(benchFolder, true), qs::HiddenFiles::skip);
    const std::vector<qs::FileURL> part(urls.begin(), urls.begin() + qs::bench::sized(10000, 100));
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::FileItem::makeCancellableListing(part, qs::CancellationToken::none()));
}
BENCHMARK(BM_ListTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qs::bench::ensureListingFolder();

    // The figure must hold in every run, so the listing counts its slowest of several runs;
    // `ls -l`, the yardstick, its best. `ls -l` runs first, while this process is small:
    // forking it later would write-protect the large heap of the records and charge the
    // copy-on-write faults to the next listing.
    const double theirs = qs::bench::timeCommand({"ls", "-l", benchFolder}, comparisonRuns);
    std::vector<qs::FileItem> records;
    double ours = 0;
    for (int run = 0; run < comparisonRuns; ++run) {
        records = {}; // the previous run's records are freed outside the timing
        ours = std::max(ours, bestSeconds([&] { records = listFolder(); }, 1));
    }
    if (records.size() != size_t(fileCount + folderCount)) {
        std::fprintf(stderr, "listing gave %zu records\n", records.size());
        return 1;
    }
    qs::bench::printRatio("listing-100k", ours, "ls -l", theirs);

    for (qs::FileSortKey key : qs::FileSortKeys::all) {
        const double seconds = bestSeconds([&] { benchmark::DoNotOptimize(qs::sorted(records, key, true, false)); });
        qs::bench::printTime("sort-100k-" + qs::FileSortKeys::columnIdentifier(key).toStdString(), seconds * 1000.0);
    }
    qs::bench::printPeak("listing-100k", qs::bench::peakMemoryMiB());

    qs::bench::runLibraryBenchmarks(argc, argv);
    return 0;
}
