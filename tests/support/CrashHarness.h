#pragma once

#include <functional>
#include <string>

namespace qs::test {

// How one run of the operation in a child process ended.
enum class CrashOutcome {
    crashed,   // stopped dead right before the N-th file-system call that changes the disk
    completed, // the operation returned
    failed,    // the operation threw
};

struct CrashSweepResult {
    long runs = 0;          // children started (the last one completed or failed)
    CrashOutcome last = CrashOutcome::crashed;
    std::string problem;    // set when a child ended in an unexpected way
};

// Runs operation in a forked child that stops dead (_exit, no clean-up of any kind) right
// before its N-th file-system call that may change the disk, for N = 1, 2, 3, ... until a child gets through without
// being stopped. After every child the parent calls inspect(N, outcome) to check the disk
// and put the fixture back for the next run. The child makes its calls through a
// FaultyFileSystem; the parent's calls are untouched.
CrashSweepResult runCrashSweep(const std::function<void()>& operation,
                               const std::function<void(long n, CrashOutcome outcome)>& inspect,
                               long maxRuns = 20000);

} // namespace qs::test
