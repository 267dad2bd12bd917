/*
 * Scales, creates and measures the data of the benchmark programs, and prints their figures one
 * line each. The scale comes from isShortRun, which the sizing, run count and data path helpers
 * ask, so one environment variable shrinks them together. Data on disk is of two kinds: a folder
 * private to the process and removed at exit, and a listing folder under a fixed path that is
 * rebuilt only when its entry count is off. Times come from the steady clock, which changes of the
 * system time do not move.
 */
#include "BenchSupport.h"

#include "support/IsolatedHome.h"

#include "platform/files/DirectoryListing.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/Error.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qs::bench {

bool isShortRun()
{
    // Read once, at the first call. A static inside the function is ready even when constants of
    // other files, such as listingFolder, ask for it before main starts.
    static const bool isShort = std::getenv("QS_BENCH_SHORT") != nullptr;
    return isShort;
}

int sized(int full, int small)
{
    return isShortRun() ? small : full;
}

size_t sized(size_t full, size_t small)
{
    return isShortRun() ? small : full;
}

int runs(int full)
{
    return isShortRun() ? 1 : full;
}

std::string dataPath(const std::string& full)
{
    return isShortRun() ? full + "-short" : full;
}

std::string runPath(const std::string& name)
{
    // A plain array: it outlives every object the removal at the end could find destroyed.
    static char folder[] = "/tmp/quillery-bench-run.XXXXXX";
    // mkdtemp writes the final name over the X characters in place, so the array must be writable.
    // The static initialiser runs once, and later calls share the same folder.
    static const bool made = [] {
        if (!::mkdtemp(folder)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        // The overload with an error code does not report failures by throwing; an exception
        // leaving an exit handler would terminate the program.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)made;
    // Only the folder exists at this point; the caller creates the named entry in it.
    return std::string(folder) + "/" + name;
}

void runLibraryBenchmarks(int& argc, char** argv)
{
    // Initialize takes the flags it knows out of the array it is given, so it works on a copy and
    // the caller's argc and argv stay as they were.
    std::vector<char*> arguments(argv, argv + argc);
    // A minimum time of nothing: the first iteration is enough.
    char shortTime[] = "--benchmark_min_time=0";
    if (isShortRun())
        arguments.push_back(shortTime);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

double timeCommand(const std::vector<std::string>& argv, int times)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs(times); ++run) {
        // Taken before the fork, so the figure includes starting the process as well as the
        // command's own work.
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            // execvp finds the end of the arguments by this null pointer.
            args.push_back(nullptr);
            // The command's output is thrown away. On failure the child leaves with _exit, since
            // exit would run the handlers inherited from the parent and delete the folders it
            // still uses.
            if (!::freopen("/dev/null", "w", stdout))
                ::_exit(127);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

double peakMemoryMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
    return double(usage.ru_maxrss) / 1024.0;
}

void printRatio(const std::string& name, double ours, const std::string& tool, double theirs)
{
    // Below 1 means ours was faster: 0.5 s against 2 s prints 0.250.
    std::printf("ratio %s = %.3f (ours %.4f s, %s %.4f s)\n", name.c_str(), ours / theirs, ours, tool.c_str(),
        theirs);
    // Flushed at once because a forked child inherits unwritten text, and its freopen would write
    // that text a second time.
    std::fflush(stdout);
}

void printPeak(const std::string& name, double mebibytes)
{
    std::printf("peak %s = %.1f MiB\n", name.c_str(), mebibytes);
    std::fflush(stdout);
}

void printTime(const std::string& name, double milliseconds)
{
    std::printf("time %s = %.3f ms\n", name.c_str(), milliseconds);
    std::fflush(stdout);
}

std::string fixturePath(const std::string& relativePath)
{
    return std::string(QS_FIXTURES_DIR) + "/" + relativePath;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seed must not be 0: xorshift maps 0 to 0, and the file would hold nothing but zero bytes.
// Equal seeds and sizes give equal files.
void writeRandomFile(const std::string& path, size_t size, uint32_t seed)
{
    // Blocks of 4 MiB keep a 1 GiB file from needing 1 GiB of memory.
    constexpr size_t kBlock = size_t(4) << 20;
    std::vector<char> block(std::min(size, kBlock));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return;
    }
    for (size_t written = 0; written < size;) {
        // The seed carries on from block to block, so the blocks differ from each other.
        for (char& byte : block) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            byte = char(seed);
        }
        // The last step may be shorter: 10 MiB is written as 4, 4 and 2 MiB.
        const size_t step = std::min(block.size(), size - written);
        if (::write(fd, block.data(), step) != ssize_t(step)) {
            std::perror(path.c_str());
            break;
        }
        written += step;
    }
    ::close(fd);
}

void writeSmallTree(const std::string& root, int folders, int filesPerFolder)
{
    std::filesystem::create_directories(root);
    for (int d = 0; d < folders; ++d) {
        const std::string folder = root + "/folder" + std::to_string(d);
        std::filesystem::create_directory(folder);
        // Sizes run from 200 to 3,999 bytes. File 3 of folder 2 gets 200 + (62 + 51) = 313 bytes
        // and seed 2004; the + 1 keeps the very first seed off 0.
        for (int f = 0; f < filesPerFolder; ++f)
            writeRandomFile(folder + "/file" + std::to_string(f) + ".txt", 200 + size_t((d * 31 + f * 17) % 3800),
                uint32_t(d * 1000 + f + 1));
    }
}

namespace {

// The index in ensureListingFolder is i % 10, so the array must keep ten entries.
const char* const listingExtensions[] = {".txt", ".jpg", ".pdf", ".png", ".md", ".tar.gz", ".json", "", ".cpp", ".mov"};
// Every hundredth file carries tags, so the tag attribute read finds something.
constexpr int taggedEvery = 100;

bool listingFolderIsReady()
{
    try {
        // Only the number of entries is compared, hidden ones included. After a change to names or
        // contents that keeps the count, an existing folder has to be deleted by hand.
        return readDirectoryEntries(listingFolder, HiddenFiles::include).size()
            == size_t(listingFolderFiles + listingFolderFolders);
    } catch (const Error&) {
        return false;
    }
}

} // namespace

void ensureListingFolder()
{
    if (listingFolderIsReady())
        return;
    std::fprintf(stderr, "generating %s ...\n", listingFolder.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(listingFolder, ignored);
    ::mkdir(listingFolder.c_str(), 0755);
    // File 205 becomes "Item 205.tar.gz" with 205 % 97 = 11 bytes; multiples of 7 stay empty.
    for (int i = 0; i < listingFolderFiles; ++i) {
        const std::string path = listingFolder + "/Item " + std::to_string(i) + listingExtensions[i % 10];
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Up to 96 bytes: the path, padded, as a path can be shorter.
            const std::string contents = path + std::string(96, '.');
            if (i % 7 != 0)
                (void)!::write(fd, contents.data(), size_t(i % 97));
            ::close(fd);
        }
        // Files 0, 200, 400 get two tags, files 100, 300, 500 get one.
        if (i % taggedEvery == 0)
            writeExtendedAttribute(path, "user.xdg.tags", i % 200 == 0 ? "Red,Work" : "Blue");
    }
    // The folders come last, so an interrupted build falls short of the expected count and is made
    // again next time.
    for (int i = 0; i < listingFolderFolders; ++i)
        ::mkdir((listingFolder + "/Folder " + std::to_string(i)).c_str(), 0755);
}

void isolateHome()
{
    // The home goes when the benchmark ends: a Trash run leaves 120 MB in it.
    static std::optional<std::string> home;
    home = test::isolateHome("/tmp/quillery-bench-home.XXXXXX");
    // Registered after the static string was constructed, so it runs before that string is
    // destroyed.
    std::atexit([] {
        std::error_code ignored;
        if (home)
            std::filesystem::remove_all(*home, ignored);
    });
}

void printMaxBlock(const std::string& name, double milliseconds)
{
    std::printf("max-block %s = %.1f ms\n", name.c_str(), milliseconds);
    std::fflush(stdout);
}

} // namespace qs::bench
