#pragma once

#include "platform/files/FileSystem.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

// A FileSystem that makes the real calls but can fail chosen ones: the N-th call of a kind
// with a chosen errno, or every call of a kind from the N-th on. It can also stop the process
// dead (_exit) right before a chosen call, counted over all kinds: the crash harness uses that.
class FaultyFileSystem : public FileSystem {
public:
    static constexpr int kindCount = int(FileCall::access) + 1;
    // Exit status of a process stopped by crashAtCall.
    static constexpr int crashExitStatus = 77;

    FaultyFileSystem() = default;
    // Background threads of the program may still be in a call made through this file system
    // when a test ends: held calls are let go and the object outlives every call under way.
    ~FaultyFileSystem() override;

    // Fails the nth (1-based) call of kind with errnum; with repeat, every later one too.
    void fail(FileCall kind, int nth, int errnum, bool repeat = false);
    // Fails every open of the path, or of anything below it, named by an absolute path, with
    // errnum: one folder that cannot be read while the program goes on using the rest.
    void failPath(std::string path, int errnum);
    // Before the nth call that may change the disk (1-based, counted over all kinds) is made,
    // the process ends with _exit. Calls that only read are not counted: stopping before one
    // leaves the disk as stopping before the next change does.
    void crashAtChange(long nth) { crashAt_ = nth; }
    // Called before every call (after counting it), e.g. to cancel an operation at a point.
    std::function<void(FileCall kind, long countOfKind)> onCall;

    // Holds every call of the given kinds, on whatever thread makes it, until release() or
    // until atMost has passed: a disk or a network mount that answers late. The calls then
    // go on as usual.
    void hold(std::vector<FileCall> kinds, std::chrono::milliseconds atMost);
    // Holds every open and stat of the path, or of anything below it, named by an absolute
    // path, until release() or until atMost has passed: one folder on a mount that does not
    // answer while the rest of the disk does. Each call adds a path to those held.
    void holdPath(std::string path, std::chrono::milliseconds atMost);
    void release();
    // Calls held so far, and how many of them came from the thread that called hold().
    long heldCalls() const { return held_.calls; }
    long heldCallsOnHoldingThread() const { return held_.callsOnHoldingThread; }

    // Answers write-permission checks as the kernel does for a process without root's
    // privileges (tests run as root, which passes them all): creating, linking, renaming or
    // removing an entry in a folder whose mode lacks owner write, opening a file for writing
    // or asking access(W_OK) of an item whose mode lacks it, and renaming a folder lacking it
    // to another parent (its ".." entry is rewritten) fail with EACCES.
    void playOrdinaryUser() { ordinaryUser_ = true; }

    // Lets a copy make its calls from several threads at once. The N-th call of a kind is then
    // whichever thread comes N-th: fail calls by kind from the first on, or by path.
    void takeConcurrentCalls() { concurrentCalls_ = true; }
    bool takesConcurrentCalls() const override { return concurrentCalls_; }

    long calls() const { return total_; }
    long calls(FileCall kind) const { return counts_[size_t(kind)]; }
    // How many calls were failed on purpose.
    int injected() const { return injected_; }

    int openAt(int dirFd, const char* path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buffer, size_t size) override;
    ssize_t write(int fd, const void* buffer, size_t size) override;
    ssize_t copyFileRange(int inFd, int outFd, size_t size) override;
    off_t seek(int fd, off_t offset, int whence) override;
    int ftruncate(int fd, off_t length) override;
    int fsync(int fd) override;
    int syncFileSystem(int fd) override;
    int statAt(int dirFd, const char* path, struct stat* status, int flags) override;
    int fstat(int fd, struct stat* status) override;
    int statfs(const char* path, struct statfs* status) override;
    int statxAt(int dirFd, const char* path, int flags, unsigned mask, struct statx* status) override;
    int access(const char* path, int mode) override;
    int inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) override;
    int mkdirAt(int dirFd, const char* path, mode_t mode) override;
    int mknodAt(int dirFd, const char* path, mode_t mode, dev_t device) override;
    int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags) override;
    int linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags) override;
    int unlinkAt(int dirFd, const char* path, int flags) override;
    int symlinkAt(const char* target, int dirFd, const char* path) override;
    ssize_t readlinkAt(int dirFd, const char* path, char* buffer, size_t size) override;
    int readDirectory(int dirFd, std::vector<std::string>& names) override;
    int readDirectoryHead(int dirFd, std::vector<std::string>& names, size_t limit) override;
    ssize_t listXattr(int fd, char* list, size_t size) override;
    ssize_t listXattrAt(const char* path, char* list, size_t size) override;
    ssize_t getXattr(int fd, const char* name, void* value, size_t size) override;
    int setXattr(int fd, const char* name, const void* value, size_t size, int flags) override;
    ssize_t getXattrAt(const char* path, const char* name, void* value, size_t size) override;
    ssize_t getXattrRelative(int dirFd, const char* path, const char* name, void* value, size_t size) override;
    int setXattrAt(const char* path, const char* name, const void* value, size_t size, int flags) override;
    int removeXattrAt(const char* path, const char* name) override;
    int copyAcl(int fromFd, int toFd, bool isDirectory) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int fchmod(int fd, mode_t mode) override;
    int chmodAt(int dirFd, const char* path, mode_t mode) override;
    int futimens(int fd, const struct timespec times[2]) override;
    int chownAt(int dirFd, const char* path, uid_t owner, gid_t group, int flags) override;
    int utimensAt(int dirFd, const char* path, const struct timespec times[2], int flags) override;

private:
    struct Fault {
        FileCall kind;
        long nth;
        int errnum;
        bool repeat;
    };
    // Marks one call under way for as long as it lives.
    class CallUnderWay {
    public:
        explicit CallUnderWay(std::atomic<int>& count) : count_(count) { ++count_; }
        ~CallUnderWay() { --count_; }
        CallUnderWay(const CallUnderWay&) = delete;
        CallUnderWay& operator=(const CallUnderWay&) = delete;

    private:
        std::atomic<int>& count_;
    };
    std::atomic<int> callsUnderWay_ {0};

    // Counts the call; answers the errno to fail it with, or 0 to let it through.
    int intercept(FileCall kind, bool changesDisk = false);
    void waitWhileHeld(FileCall kind);
    void waitWhilePathHeld(int dirFd, const char* path);

    struct Hold {
        std::mutex mutex;
        std::condition_variable released;
        std::vector<FileCall> kinds;
        std::vector<std::string> paths;
        std::chrono::steady_clock::time_point until;
        std::thread::id holdingThread;
        std::atomic<long> calls {0};
        std::atomic<long> callsOnHoldingThread {0};
    };
    Hold held_;

    bool concurrentCalls_ = false;
    bool ordinaryUser_ = false;
    // With playOrdinaryUser: EACCES when the folder holding the entry at path (relative to
    // dirFd) lacks owner write and the entry is to be made (creating) or removed, else 0.
    int refusedInFolder(int dirFd, const char* path, bool creating) const;
    std::array<std::atomic<long>, kindCount> counts_{};
    std::atomic<long> total_ = 0;
    std::atomic<long> changes_ = 0;
    long crashAt_ = 0;
    std::atomic<int> injected_ = 0;
    std::vector<Fault> faults_;
    struct PathFault {
        std::string path;
        int errnum;
    };
    std::vector<PathFault> pathFaults_;
    // The errno an open of the path is to fail with, or 0.
    int pathFault(int dirFd, const char* path);
};

// Installs a FileSystem for the lifetime of this object, then restores the previous one.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& fileSystem) : previous_(FileSystem::install(&fileSystem)) {}
    ~ScopedFileSystem() { FileSystem::install(previous_); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* previous_;
};

} // namespace qs::test
