#include "update/UpdateSwap.h"

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace qs {

namespace {

// The hook of the swap running in this process (the helper runs one swap).
void (*swapBeforeChange)() = nullptr;

void announceSwapChange()
{
    if (swapBeforeChange)
        swapBeforeChange();
}

int removeUpdateEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    announceSwapChange();
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

bool exchangeEntries(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Starts a program in a new session with null stdio, and does not wait for it.
void startDetached(const std::string& program)
{
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execve(program.c_str(), arguments, environ);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

bool waitForExit(int pidfd, int seconds)
{
    struct pollfd entry {pidfd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, seconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

} // namespace

void removeUpdateTree(const std::string& path)
{
    ::nftw(path.c_str(), removeUpdateEntry, 16, FTW_DEPTH | FTW_PHYS);
}

UpdateSwapOutcome runUpdateSwap(const UpdateSwapRequest& request)
{
    swapBeforeChange = request.beforeChange;
    // 1. The application must be gone before its folder changes.
    if (!waitForExit(request.appProcess, request.waitSeconds)) {
        removeUpdateTree(request.staged);
        return UpdateSwapOutcome::timedOut;
    }
    // 2. A backup left by an interrupted swap.
    removeUpdateTree(request.backup);
    // 3. One atomic exchange: after a power cut the folder holds the old or the new tree.
    const auto exchange = request.exchange ? request.exchange : exchangeEntries;
    announceSwapChange();
    if (!exchange(request.staged, request.app)) {
        removeUpdateTree(request.staged);
        if (!request.startAfter.empty())
            startDetached(request.app + "/" + request.startAfter);
        return UpdateSwapOutcome::exchangeRefused;
    }
    syncFolder(parentOf(request.app));
    // 4. The old tree now sits at the staged name: set it aside, start the new program, drop it.
    announceSwapChange();
    if (::rename(request.staged.c_str(), request.backup.c_str()) != 0)
        removeUpdateTree(request.staged);
    if (!request.startAfter.empty())
        startDetached(request.app + "/" + request.startAfter);
    removeUpdateTree(request.backup);
    return UpdateSwapOutcome::swapped;
}

} // namespace qs
