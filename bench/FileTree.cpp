// Opens every folder of a generated tree of about 10,000 entries at once, as the list view's
// "open everything" does: 10 folders, each with 10 folders of 99 files.
#include "BenchSupport.h"

#include "model/FileTree.h"
#include "platform/files/DirectoryListing.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept between runs, since main never removes it; generateTree builds it only when treeIsReady
// says no.
const std::string benchFolder = qs::bench::dataPath("/tmp/quillery-bench-tree-10k");
const int topFolders = qs::bench::sized(10, 2);
const int foldersInEach = qs::bench::sized(10, 2);
const int filesInEach = qs::bench::sized(99, 3);
// The root itself is not counted. In full that is 10 + 10 * 10 * (1 + 99) = 10,010 entries, in a
// short run 2 + 2 * 2 * (1 + 3) = 18.
const size_t entryCount = size_t(topFolders + topFolders * foldersInEach * (1 + filesInEach));
// The limit the browser passes; the tree fits under it but for the last folder started.
constexpr int browserEntryLimit = 10000;
const int runs = qs::bench::runs(5);

// Without an inner number this is the path of the top folder itself.
std::string folderPath(int top, int inner = -1)
{
    std::string path = benchFolder + "/Folder " + std::to_string(top);
    if (inner >= 0)
        path += "/Sub " + std::to_string(inner);
    return path;
}

// Checks only the folder that generateTree fills last. If that one holds all its files, the
// earlier ones were already gone through; an interrupted generation leaves it missing or short,
// and a missing folder throws and counts as not ready.
bool treeIsReady()
{
    try {
        return qs::readDirectoryEntries(folderPath(topFolders - 1, foldersInEach - 1), qs::HiddenFiles::include).size()
            == size_t(filesInEach);
    } catch (const qs::Error&) {
        return false;
    }
}

void generateTree()
{
    if (treeIsReady())
        return;
    std::fprintf(stderr, "generating %s ...\n", benchFolder.c_str());
    // Clears a partial tree first, as leftover entries would upset the expected count.
    std::system(("rm -rf '" + benchFolder + "'").c_str());
    ::mkdir(benchFolder.c_str(), 0755);
    for (int top = 0; top < topFolders; ++top) {
        ::mkdir(folderPath(top).c_str(), 0755);
        for (int inner = 0; inner < foldersInEach; ++inner) {
            ::mkdir(folderPath(top, inner).c_str(), 0755);
            for (int file = 0; file < filesInEach; ++file) {
                const std::string path = folderPath(top, inner) + "/File " + std::to_string(file) + ".txt";
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
}

qs::FileTree::Expansion expandAll()
{
    // The cancel callback always answers false, so the expansion is not cut off that way. Before
    // the last inner folder 10,010 - 99 = 9,911 entries are listed, still under the limit, so that
    // folder is opened too.
    return qs::FileTree::expansion({qs::FileURL::fromPath(benchFolder, true)}, std::nullopt, false,
        qs::FileSortKey::name, true, browserEntryLimit, [] { return false; });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    generateTree();

    double best = std::numeric_limits<double>::infinity();
    size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto expansion = expandAll();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        // Counted anew in each run and outside the timed span, so the check below sees the last
        // run's total.
        listed = 0;
        for (const auto& listing : expansion.listings)
            listed += listing.children.size();
    }
    // A wrong total ends the program before any figure is printed, so an incomplete expansion
    // cannot pass as a fast one.
    if (listed != entryCount) {
        std::fprintf(stderr, "expansion listed %zu entries, expected %zu\n", listed, entryCount);
        return 1;
    }
    qs::bench::printTime("expand-10k", best * 1000.0);
    qs::bench::printPeak("expand-10k", qs::bench::peakMemoryMiB());
    return 0;
}
