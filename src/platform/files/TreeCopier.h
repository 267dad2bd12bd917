#pragma once

#include "platform/files/CopyCrew.h"
#include "platform/foundation/FileURL.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qs {

// Copies one item, a whole folder tree included, to a target path that must not exist yet:
// data, `user.*` extended attributes, POSIX ACLs, owner (when permitted), mode (after the
// owner, which clears set-ID bits) and times with nanoseconds (last, so nothing touches them
// afterwards). Symbolic links are copied as links and never followed; a folder is finished
// (its mode and times set) only after its contents. Nothing existing is ever replaced. A
// folder that contains itself (a bind mount of an ancestor inside the tree) stops the copy
// with ELOOP instead of being copied into itself again and again.
//
// Data moves with copy_file_range in steps of at most kChunkSize, falling back to read/write
// where the file systems refuse it; the kernel clones the data instead where the file system
// can share it. A file with holes keeps them: only its data extents are copied (SEEK_DATA,
// SEEK_HOLE) and the copy is given the source's size. Between steps and before each item the copier asks
// isCancelled (and then throws CancellationError) and reports the bytes copied of the current
// file to onProgress.
//
// Failures: the first failure that would lose data (reading, writing, creating an item, an
// extended attribute or ACL that the target could hold but refused) stops the whole copy with
// its POSIX error and the path it concerns. Metadata the target cannot keep is left out
// without a failure: an owner the process may not give (EPERM), extended attributes or ACLs on
// a file system without them (ENOTSUP), modes or times a file system refuses with EPERM.
// Whether `user.*` attributes were left out is told afterwards (leftOutUserAttributes), so the
// caller can say that tags did not survive; a caller that knows the target takes none asks
// for none at all.
// What was written so far is left in place; callers copy into a staging folder and remove it.
//
// A folder of many entries has its files copied on a few threads at once (the folder's other
// entries follow on the calling thread, in order): small files cost a handful of system calls
// each, and spread over threads their latencies overlap. The outcome is the one-thread copy's:
// the error thrown is that of the first failing entry in the folder's order, no entry is
// started once an earlier one has failed, and the callbacks are never called from two threads
// at once.
class TreeCopier {
public:
    // One data step: large enough for copy_file_range to stream at full speed, small enough
    // that cancellation and progress come at least every few milliseconds.
    static constexpr size_t kChunkSize = 1 << 20;
    // A folder with at least this many entries has its files copied on several threads;
    // below it, starting the threads costs about what they would save.
    static constexpr size_t kThreadedFolderEntries = 16;
    // Threads copying one folder's files, the calling one included. On ext4, creating the
    // files of one folder takes its lock in turn, so more threads than this gain nothing:
    // 10,000 small files copied in 0.55 s on one thread, 0.40 s on two, 0.26-0.45 s on four,
    // 0.52-0.61 s on eight.
    static constexpr unsigned kFolderThreads = 4;

    struct Callbacks {
        std::function<bool()> isCancelled;
        // Name of the file being copied (its last path component) and its bytes copied so far.
        std::function<void(const std::string& name, int64_t bytes)> onProgress;
        // When set, named pipes, sockets and device nodes are not copied but handed here (their
        // path and mode), for a target that has no place for them.
        std::function<void(const std::string& path, mode_t mode)> onSpecialItem;
    };

    // The helpers a crew for copies needs besides the calling thread, on this machine.
    static unsigned helperThreads();

    // With userAttributes false, no `user.*` attribute is copied (the target takes none). The
    // files of many-entry folders are copied with the crew's help, or with a crew of the
    // copier's own (crew null), made for the first such folder.
    explicit TreeCopier(Callbacks callbacks = {}, bool userAttributes = true, CopyCrew* crew = nullptr);
    void copy(const FileURL& source, const FileURL& target);
    // Whether some item copied so far had `user.*` attributes that the copy does not carry.
    bool leftOutUserAttributes() const { return leftOutUserAttributes_; }

private:
    // What one thread needs while it copies files.
    struct Scratch {
        std::vector<char> buffer;   // read/write fallback and attribute values
        std::vector<char> nameList; // listxattr answers
        bool copyRangeUsed = false; // copy_file_range moved some of the current file's data
    };
    // The entries of one folder being copied, shared by the threads that copy them.
    struct FolderEntries;

    void copyEntries(int sourceFd, int targetFd, const std::vector<std::string>& names,
                     const std::string& sourcePath);
    void copyEntriesOnThreads(int sourceFd, int targetFd, const std::vector<std::string>& names,
                              const std::string& sourcePath);
    void copyClaimedFiles(FolderEntries& entries, Scratch& scratch);
    void copyItem(int sourceDirFd, const char* sourceName, const struct stat& status, int targetDirFd,
                  const char* targetName, const std::string& sourcePath);
    void copyFile(int sourceDirFd, const char* sourceName, const struct stat& status, int targetDirFd,
                  const char* targetName, const std::string& sourcePath, Scratch& scratch);
    void copyFolder(int sourceDirFd, const char* sourceName, const struct stat& status,
                    int targetDirFd, const char* targetName, const std::string& sourcePath);
    void copyLink(int sourceDirFd, const char* sourceName, const struct stat& status, int targetDirFd,
                  const char* targetName, const std::string& sourcePath);
    void copySpecial(const struct stat& status, int targetDirFd, const char* targetName,
                     const std::string& sourcePath);
    void copyData(int sourceFd, int targetFd, const struct stat& status, const std::string& name,
                  const std::string& sourcePath, Scratch& scratch);
    bool copyExtents(int sourceFd, int targetFd, const struct stat& status, const std::string& name,
                     const std::string& sourcePath, Scratch& scratch);
    bool copyUntil(int sourceFd, int targetFd, int64_t& copied, int64_t end, const struct stat& status,
                   const std::string& name, const std::string& sourcePath, Scratch& scratch);
    bool copyDataStep(int sourceFd, int targetFd, int64_t& copied, size_t size, const struct stat& status,
                      const std::string& sourcePath, Scratch& scratch);
    void copyMetadata(int sourceFd, int targetFd, const struct stat& status, bool isDirectory,
                      const std::string& sourcePath, Scratch& scratch);
    void copyExtendedAttributes(int sourceFd, int targetFd, bool isDirectory,
                                const std::string& sourcePath, Scratch& scratch);
    // The callbacks, one thread at a time.
    void checkCancellation();
    void reportProgress(const std::string& name, int64_t bytes);

    Callbacks callbacks_;
    std::mutex callbackMutex_;
    std::vector<std::pair<dev_t, ino_t>> openFolders_; // the folder being copied and its ancestors
    bool userAttributes_ = true;
    std::atomic<bool> leftOutUserAttributes_ = false;
    std::atomic<bool> copyRangeWorks_ = true;
    Scratch scratch_; // the calling thread's
    CopyCrew* crew_ = nullptr;
    std::unique_ptr<CopyCrew> ownCrew_;
};

} // namespace qs
