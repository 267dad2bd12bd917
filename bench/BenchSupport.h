#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qs::bench {

// Wall-clock seconds of a shell-free command run (argument vector), best of `runs`.
double timeCommand(const std::vector<std::string>& argv, int runs = 3);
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
// empty folders, made once and reused by the programs that list it.
inline const std::string listingFolder = "/tmp/quillery-bench-listing-100k";
inline constexpr int listingFolderFiles = 100000;
inline constexpr int listingFolderFolders = 500;
void ensureListingFolder();

// Gives the program a fresh temporary HOME with its own XDG folders and the offscreen
// platform, so programs that launch the application touch no real settings. Before the
// QApplication exists.
void isolateHome();

//   max-block <name> = <ms> ms
void printMaxBlock(const std::string& name, double milliseconds);

} // namespace qs::bench
