#pragma once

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

} // namespace qs::bench
