#pragma once

#include "platform/foundation/FileURL.h"

#include <cstdint>
#include <functional>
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
class TreeCopier {
public:
    // One data step: large enough for copy_file_range to stream at full speed, small enough
    // that cancellation and progress come at least every few milliseconds.
    static constexpr size_t kChunkSize = 1 << 20;

    struct Callbacks {
        std::function<bool()> isCancelled;
        // Name of the file being copied (its last path component) and its bytes copied so far.
        std::function<void(const std::string& name, int64_t bytes)> onProgress;
        // When set, named pipes, sockets and device nodes are not copied but handed here (their
        // path and mode), for a target that has no place for them.
        std::function<void(const std::string& path, mode_t mode)> onSpecialItem;
    };

    // With userAttributes false, no `user.*` attribute is copied (the target takes none).
    explicit TreeCopier(Callbacks callbacks = {}, bool userAttributes = true);
    void copy(const FileURL& source, const FileURL& target);
    // Whether some item copied so far had `user.*` attributes that the copy does not carry.
    bool leftOutUserAttributes() const { return leftOutUserAttributes_; }

private:
    void copyItem(int sourceDirFd, const char* sourceName, const struct stat& status, int targetDirFd,
                  const char* targetName, const std::string& sourcePath);
    void copyFile(int sourceDirFd, const char* sourceName, const struct stat& status, int targetDirFd,
                  const char* targetName, const std::string& sourcePath);
    void copyFolder(int sourceDirFd, const char* sourceName, const struct stat& status,
                    int targetDirFd, const char* targetName, const std::string& sourcePath);
    void copyLink(int sourceDirFd, const char* sourceName, const struct stat& status, int targetDirFd,
                  const char* targetName, const std::string& sourcePath);
    void copySpecial(const struct stat& status, int targetDirFd, const char* targetName,
                     const std::string& sourcePath);
    void copyData(int sourceFd, int targetFd, const struct stat& status, const std::string& name,
                  const std::string& sourcePath);
    bool copyExtents(int sourceFd, int targetFd, const struct stat& status, const std::string& name,
                     const std::string& sourcePath);
    bool copyUntil(int sourceFd, int targetFd, int64_t& copied, int64_t end, const struct stat& status,
                   const std::string& name, const std::string& sourcePath);
    bool copyDataStep(int sourceFd, int targetFd, int64_t& copied, size_t size, const struct stat& status,
                      const std::string& sourcePath);
    void copyMetadata(int sourceFd, int targetFd, const struct stat& status, bool isDirectory,
                      const std::string& sourcePath);
    void copyExtendedAttributes(int sourceFd, int targetFd, bool isDirectory,
                                const std::string& sourcePath);
    void checkCancellation() const;

    Callbacks callbacks_;
    std::vector<std::pair<dev_t, ino_t>> openFolders_; // the folder being copied and its ancestors
    bool userAttributes_ = true;
    bool leftOutUserAttributes_ = false;
    bool copyRangeWorks_ = true;
    bool copyRangeUsed_ = false; // copy_file_range moved some of the current file's data
    std::vector<char> buffer_;   // read/write fallback and attribute values
    std::vector<char> nameList_; // listxattr answers
};

} // namespace qs
