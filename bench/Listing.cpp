// Lists a generated folder of 100,000 files and 500 folders into sorted records (the
// directory read included) and compares it with `ls -l` on the same folder; then times
// the sort of those records by each of the twelve keys.
#include "BenchSupport.h"

#include "model/FileItem.h"
#include "model/FileItemSort.h"
#include "model/FileSortKey.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ExtendedAttributes.h"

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

const std::string benchFolder = "/tmp/quillery-bench-listing-100k";
constexpr int fileCount = 100000;
constexpr int folderCount = 500;
// Every hundredth file carries tags, so the tag attribute read finds something.
constexpr int taggedEvery = 100;
constexpr int runs = 3;
constexpr int comparisonRuns = 5;

const char* const extensions[] = {".txt", ".jpg", ".pdf", ".png", ".md", ".tar.gz", ".json", "", ".cpp", ".mov"};

bool folderIsReady()
{
    try {
        return qs::readDirectoryEntries(benchFolder, qs::HiddenFiles::include).size()
            == size_t(fileCount + folderCount);
    } catch (const qs::Error&) {
        return false;
    }
}

void generateFolder()
{
    if (folderIsReady())
        return;
    std::fprintf(stderr, "generating %s ...\n", benchFolder.c_str());
    std::system(("rm -rf '" + benchFolder + "'").c_str());
    ::mkdir(benchFolder.c_str(), 0755);
    for (int i = 0; i < fileCount; ++i) {
        const std::string path = benchFolder + "/Item " + std::to_string(i) + extensions[i % 10];
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (i % 7 != 0)
                (void)!::write(fd, path.data(), size_t(i % 97));
            ::close(fd);
        }
        if (i % taggedEvery == 0)
            qs::writeExtendedAttribute(path, "user.xdg.tags", i % 200 == 0 ? "Red,Work" : "Blue");
    }
    for (int i = 0; i < folderCount; ++i)
        ::mkdir((benchFolder + "/Folder " + std::to_string(i)).c_str(), 0755);
}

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
    const auto urls = qs::contentsOfDirectory(qs::FileURL::fromPath(benchFolder, true), qs::HiddenFiles::skip);
    return qs::FileItem::makeCancellableListing(urls, qs::CancellationToken::none());
}

void BM_ListTenThousand(benchmark::State& state)
{
    const auto urls = qs::contentsOfDirectory(qs::FileURL::fromPath(benchFolder, true), qs::HiddenFiles::skip);
    const std::vector<qs::FileURL> part(urls.begin(), urls.begin() + 10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::FileItem::makeCancellableListing(part, qs::CancellationToken::none()));
}
BENCHMARK(BM_ListTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    generateFolder();

    // The machine is shared, so each side counts its best of several runs. `ls -l` runs
    // first, while this process is small: forking it later would write-protect the large
    // heap of the records and charge the copy-on-write faults to the next listing.
    const double theirs = qs::bench::timeCommand({"ls", "-l", benchFolder}, comparisonRuns);
    std::vector<qs::FileItem> records;
    double ours = std::numeric_limits<double>::infinity();
    for (int run = 0; run < comparisonRuns; ++run) {
        records = {}; // the previous run's records are freed outside the timing
        ours = std::min(ours, bestSeconds([&] { records = listFolder(); }, 1));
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

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
