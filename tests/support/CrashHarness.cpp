/*
 * Tries an operation against a crash at successive disk changes by running it again and again in
 * forked children. Each child installs its own FaultyFileSystem and reports through its exit
 * status, which the parent turns into a CrashOutcome. The sweep ends at the first child that was
 * not crashed, or at a problem.
 */
#include "support/CrashHarness.h"

#include "support/FaultyFileSystem.h"

#include <sys/wait.h>
#include <unistd.h>

namespace qs::test {

namespace {
// Exit statuses of a child that got through.
constexpr int kCompletedStatus = 0;
constexpr int kFailedStatus = 1;

CrashOutcome runChild(const std::function<void()>& operation, long n, std::string& problem)
{
    const pid_t child = ::fork();
    if (child < 0) {
        problem = "fork failed";
        return CrashOutcome::failed;
    }
    if (child == 0) {
        // This is installed after the fork, so it exists only in the child's copy of the process.
        FaultyFileSystem fileSystem;
        fileSystem.crashAtChange(n);
        FileSystem::install(&fileSystem);
        // The status leaves through _exit, so the child does not run the parent's exit handlers or
        // flush its copied stdio buffers.
        int status = kCompletedStatus;
        try {
            operation();
        } catch (...) {
            status = kFailedStatus;
        }
        ::_exit(status);
    }
    int status = 0;
    // A wait interrupted by a signal returns -1 and is repeated.
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status)) {
        problem = "child " + std::to_string(n) + " ended by signal " + std::to_string(WTERMSIG(status));
        return CrashOutcome::failed;
    }
    switch (WEXITSTATUS(status)) {
    case FaultyFileSystem::crashExitStatus:
        return CrashOutcome::crashed;
    case kCompletedStatus:
        return CrashOutcome::completed;
    case kFailedStatus:
        return CrashOutcome::failed;
    default:
        problem = "child " + std::to_string(n) + " exited with " + std::to_string(WEXITSTATUS(status));
        return CrashOutcome::failed;
    }
}

} // namespace

CrashSweepResult runCrashSweep(const std::function<void()>& operation,
                               const std::function<void(long n, CrashOutcome outcome)>& inspect,
                               long maxRuns)
{
    CrashSweepResult result;
    // With an operation of three disk changes, runs 1 to 3 crash and run 4 completes, so runs ends
    // as 4.
    for (long n = 1; n <= maxRuns; ++n) {
        result.last = runChild(operation, n, result.problem);
        result.runs = n;
        // inspect comes before the check for stopping, so it sees the last outcome too.
        inspect(n, result.last);
        if (!result.problem.empty() || result.last != CrashOutcome::crashed)
            return result;
    }
    result.problem = "the operation was still running after " + std::to_string(maxRuns) + " calls";
    return result;
}

} // namespace qs::test
