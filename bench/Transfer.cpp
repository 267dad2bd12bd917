// The transfer engine against the tool a user would use instead:
//   transfer-10k-small   FileMoves::copy of a tree of 10,000 small files   vs  cp -a
// Both copy the tree into a folder on the same volume; the engine's figure includes what it
// adds over a bare copy (the checks of the source and destination, staging and the undo
// snapshot of the copied tree). Best of a few alternating runs; the data is made under /tmp
// and removed.
#include "BenchSupport.h"

#include "operations/FileMoves+Transfer.h"
#include "platform/foundation/FileURL.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qs::FileURL;

namespace {

// 100 folders of 100 files: 10,000 files of 200 to 4,000 bytes.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
// Best of this many alternating runs: the machine is shared, single runs vary by 20 % and more.
constexpr int kRuns = 5;

void emptyFolder(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::sync();
}

} // namespace

int main()
{
    const std::string base = "/tmp/quillery-bench-transfer-" + std::to_string(::getpid());
    const std::string source = base + "/small";
    const std::string ours = base + "/ours";
    const std::string theirs = base + "/theirs";
    qs::bench::writeSmallTree(source, kFolders, kFilesPerFolder);

    double best = std::numeric_limits<double>::infinity();
    double tool = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        emptyFolder(ours);
        best = std::min(best, qs::bench::secondsOf([&] {
            const qs::FileMoves::Result result =
                qs::FileMoves::copy({FileURL::fromPath(source, true)}, FileURL::fromPath(ours, true));
            if (!result.failures.empty())
                std::fprintf(stderr, "%s\n", result.failures.front().toUtf8().constData());
        }));
        emptyFolder(theirs);
        tool = std::min(tool, qs::bench::timeCommand({"cp", "-a", source, theirs + "/small"}, 1));
    }
    qs::bench::printRatio("transfer-10k-small", best, "cp -a", tool);
    fs::remove_all(base);
    return 0;
}
