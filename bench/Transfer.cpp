// The transfer engine against the tool a user would use instead:
//   transfer-10k-small   FileMoves::copy of a tree of 10,000 small files       vs  cp -a
//   copy-sparse-1g       FileMoves::copy of a 1 GiB file that is mostly holes  vs  cp --sparse=auto
// Both copy into a folder on the same volume; the engine's figure includes what it adds over a
// bare copy (the checks of the source and destination, staging and the undo snapshot of the
// copied items). Best of a few alternating runs; the data is made under /tmp and removed.
#include "BenchSupport.h"

#include "operations/FileMoves+Transfer.h"
#include "platform/foundation/FileURL.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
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
const int kFolders = qs::bench::sized(100, 3);
const int kFilesPerFolder = qs::bench::sized(100, 5);
// Best of this many alternating runs: the machine is shared, single runs vary by 20 % and more.
const int kRuns = qs::bench::runs(5);
// The sparse file: 1 GiB with a few scattered runs of data, as a disk image or a database file
// has them, and a hole at its end.
constexpr off_t kMiB = off_t(1) << 20;
const off_t kSparseSize = qs::bench::isShortRun() ? 8 * kMiB : 1024 * kMiB;
const off_t kSparseDataRun = qs::bench::isShortRun() ? kMiB / 4 : 4 * kMiB;
const off_t kSparseDataEvery = qs::bench::isShortRun() ? 2 * kMiB : 96 * kMiB;

void emptyFolder(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::sync();
}

void writeSparseFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return;
    }
    std::vector<char> run(static_cast<size_t>(kSparseDataRun));
    uint32_t seed = 5;
    for (char& byte : run) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    for (off_t at = 0; at + kSparseDataRun < kSparseSize; at += kSparseDataEvery)
        if (::pwrite(fd, run.data(), run.size(), at) != ssize_t(run.size()))
            std::perror(path.c_str());
    if (::ftruncate(fd, kSparseSize) != 0)
        std::perror(path.c_str());
    ::close(fd);
}

// Best of alternating runs of the engine's copy and the tool's, each into an empty folder.
void compare(const std::string& name, const std::string& source, const std::string& base,
             const std::vector<std::string>& tool)
{
    const std::string ours = base + "/ours";
    const std::string theirs = base + "/theirs";
    const bool isFolder = fs::is_directory(source);
    double best = std::numeric_limits<double>::infinity();
    double toolBest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        emptyFolder(ours);
        best = std::min(best, qs::bench::secondsOf([&] {
            const qs::FileMoves::Result result =
                qs::FileMoves::copy({FileURL::fromPath(source, isFolder)}, FileURL::fromPath(ours, true));
            if (!result.failures.empty())
                std::fprintf(stderr, "%s\n", result.failures.front().toUtf8().constData());
        }));
        emptyFolder(theirs);
        std::vector<std::string> argv = tool;
        argv.push_back(source);
        argv.push_back(theirs + "/" + fs::path(source).filename().string());
        toolBest = std::min(toolBest, qs::bench::timeCommand(argv, 1));
    }
    std::string toolName;
    for (const std::string& argument : tool)
        toolName += (toolName.empty() ? "" : " ") + argument;
    qs::bench::printRatio(name, best, toolName, toolBest);
    fs::remove_all(ours);
    fs::remove_all(theirs);
}

} // namespace

int main()
{
    const std::string base = "/tmp/quillery-bench-transfer-" + std::to_string(::getpid());
    const std::string source = base + "/small";
    qs::bench::writeSmallTree(source, kFolders, kFilesPerFolder);
    compare("transfer-10k-small", source, base, {"cp", "-a"});
    fs::remove_all(source);

    const std::string sparse = base + "/sparse.img";
    writeSparseFile(sparse);
    compare("copy-sparse-1g", sparse, base, {"cp", "--sparse=auto"});
    fs::remove_all(base);
    return 0;
}
