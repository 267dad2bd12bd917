#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qs::bench {

// The short run (QS_BENCH_SHORT set in the environment): every program runs once on small
// data and prints its figures, which mean nothing then. The tests run each program so, so
// that none stops working unseen.
bool isShortRun();
// `full` in a real run, `small` in a short one: the sizes and counts of the data and steps.
int sized(int full, int small);
size_t sized(size_t full, size_t small);
// How many runs a figure takes: `full`, or one in a short run.
int runs(int full);
// The folder or file of data made once and reused: in a short run, another beside it, so
// that the small data and the real never stand in for each other.
std::string dataPath(const std::string& full);
// A path inside a folder of this run's own under /tmp, made at the first call and removed when
// the program ends: data a run makes and removes again is never shared with another run of
// the same program at the same time.
std::string runPath(const std::string& name);
// Runs the program's library benchmarks (registered with BENCHMARK()); in a short run each
// stops after its first iteration, or the count it names.
void runLibraryBenchmarks(int& argc, char** argv);

// Wall-clock seconds of a shell-free command run (argument vector), best of `times` runs
// (one in a short run).
double timeCommand(const std::vector<std::string>& argv, int times = 3);
// Peak resident memory of this process so far, in MiB.
double peakMemoryMiB();

// The lines scripts read (one per figure):
//   ratio <name> = <ours/theirs> (ours <s> s, <tool> <s> s)
//   peak <name> = <MiB> MiB
//   time <name> = <value> ms
void printRatio(const std::string& name, double ours, const std::string& tool, double theirs);
void printPeak(const std::string& name, double mebibytes);
void printTime(const std::string& name, double milliseconds);

std::string fixturePath(const std::string& relativePath);

// Wall-clock seconds one call of work takes.
double secondsOf(const std::function<void()>& work);
// Writes size pseudo-random bytes (xorshift from seed) to path, in blocks of at most 4 MiB.
void writeRandomFile(const std::string& path, size_t size, uint32_t seed);
// A tree of `folders` folders holding `filesPerFolder` files of 200 to 4,000 bytes each.
void writeSmallTree(const std::string& root, int folders, int filesPerFolder);

// A folder of 100,000 files (ten extensions, small contents, every hundredth tagged) and 500
// empty folders, made once and reused by the programs that list it (a short run: 1,000 and 5).
inline const std::string listingFolder = dataPath("/tmp/quillery-bench-listing-100k");
inline const int listingFolderFiles = sized(100000, 1000);
inline const int listingFolderFolders = sized(500, 5);
void ensureListingFolder();

// Gives the program a fresh temporary HOME with its own XDG folders and the offscreen
// platform, so programs that launch the application touch no real settings. Before the
// QApplication exists.
void isolateHome();

//   max-block <name> = <ms> ms
void printMaxBlock(const std::string& name, double milliseconds);

} // namespace qs::bench
