// Whole-operation comparisons of the file engine with the tools a user would use instead:
//   copy-1gib          StagedCopy of one 1 GiB file          vs  cp -a          (same folder)
//   copy-10k-small     StagedCopy of 10,000 small files       vs  cp -a          (same folder)
//   move-verified-xvol CrossVolumeMove /tmp -> /dev/shm       vs  cp -a && diff -r
// Each figure is the best of a few alternating runs; the data is made under /tmp and removed.
#include "BenchSupport.h"

#include "operations/CrossVolumeMove.h"
#include "operations/StagedCopy.h"
#include "platform/foundation/FileURL.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qs::FileURL;

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// Sizes of the data sets.
const size_t kLargeFileSize = qs::bench::sized(1024 * kMiB, kMiB);
const int kSmallFolders = qs::bench::sized(100, 3);
const int kSmallFilesPerFolder = qs::bench::sized(100, 5);
// The cross-volume set: one large file and a few thousand small ones, in memory on the far side.
const size_t kMoveLargeFileSize = qs::bench::sized(512 * kMiB, kMiB);
const int kMoveSmallFolders = qs::bench::sized(50, 2);
// Best of this many alternating runs: the machine is shared, single runs vary by 20 % and more.
const int kRuns = qs::bench::runs(5);

void dropCopies(const std::string& a, const std::string& b)
{
    fs::remove_all(a);
    fs::remove_all(b);
    ::sync();
}

// Best of kRuns alternating runs of our copy and cp -a from source into the same folder.
void compareCopy(const std::string& name, const std::string& source)
{
    const std::string ours = source + ".ours";
    const std::string theirs = source + ".cp";
    double best = std::numeric_limits<double>::infinity();
    double tool = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        dropCopies(ours, theirs);
        best = std::min(best, qs::bench::secondsOf([&] {
            qs::StagedCopy::copy(FileURL::fromPath(source), FileURL::fromPath(ours));
        }));
        dropCopies(ours, theirs);
        tool = std::min(tool, qs::bench::timeCommand({"cp", "-a", source, theirs}, 1));
    }
    dropCopies(ours, theirs);
    qs::bench::printRatio(name, best, "cp -a", tool);
}

void compareVerifiedMove(const std::string& source, const std::string& farFolder)
{
    const std::string ours = farFolder + "/moved";
    const std::string theirs = farFolder + "/copied";
    double best = std::numeric_limits<double>::infinity();
    double tool = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        fs::remove_all(theirs);
        tool = std::min(tool, qs::bench::timeCommand({"cp", "-a", source, theirs}, 1)
                                  + qs::bench::timeCommand({"diff", "-r", source, theirs}, 1));
        fs::remove_all(theirs);
        best = std::min(best, qs::bench::secondsOf([&] {
            qs::CrossVolumeMove::move(FileURL::fromPath(source), FileURL::fromPath(ours));
        }));
        // Back to where it was, for the next run (not timed).
        qs::CrossVolumeMove::move(FileURL::fromPath(ours), FileURL::fromPath(source));
    }
    fs::remove_all(theirs);
    qs::bench::printRatio("move-verified-xvol", best, "cp -a && diff -r", tool);
}

double freeBytes(const std::string& path)
{
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0)
        return 0;
    return double(status.f_bavail) * double(status.f_frsize);
}

} // namespace

int main()
{
    const std::string root = qs::bench::runPath("copy");
    fs::remove_all(root);
    fs::create_directories(root);

    qs::bench::writeRandomFile(root + "/large.bin", kLargeFileSize, 7);
    compareCopy("copy-1gib", root + "/large.bin");
    fs::remove(root + "/large.bin");

    qs::bench::writeSmallTree(root + "/small", kSmallFolders, kSmallFilesPerFolder);
    compareCopy("copy-10k-small", root + "/small");
    fs::remove_all(root + "/small");

    const std::string far = qs::bench::dataPath("/dev/shm/quillery-bench-move");
    const double needed = 3.0 * double(kMoveLargeFileSize);
    if (freeBytes("/dev/shm") < needed) {
        std::printf("skipped move-verified-xvol: /dev/shm has less than %.0f MiB free\n", needed / double(kMiB));
    } else {
        fs::remove_all(far);
        fs::create_directories(far);
        const std::string tree = root + "/tree";
        qs::bench::writeSmallTree(tree, kMoveSmallFolders, kSmallFilesPerFolder);
        qs::bench::writeRandomFile(tree + "/large.bin", kMoveLargeFileSize, 11);
        compareVerifiedMove(tree, far);
        fs::remove_all(far);
    }
    fs::remove_all(root);
    return 0;
}
