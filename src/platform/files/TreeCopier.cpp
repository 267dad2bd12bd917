#include "platform/files/TreeCopier.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"
#include "platform/foundation/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>

namespace qs {

namespace {

// Folders and files are created private and get their real mode only when finished, so no
// one else can open a half-written item.
constexpr mode_t kNewFolderMode = 0700;
constexpr mode_t kNewFileMode = 0600;
// The permission bits with set-user-ID, set-group-ID and sticky.
constexpr mode_t kModeBits = 07777;

constexpr const char* kAccessAclName = "system.posix_acl_access";
constexpr const char* kDefaultAclName = "system.posix_acl_default";
constexpr const char* kUserNamespace = "user.";
// The kernel's limit for one extended attribute value (XATTR_SIZE_MAX): one buffer holds any.
constexpr size_t kLargestAttributeValue = 65536;

// The target's file system keeps no such metadata, or the process may not set it.
bool isUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool isRefusedMetadata(int error)
{
    return error == EPERM || isUnsupported(error);
}

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool copyRangeRefused(int error)
{
    // EXDEV: different file systems (older kernels, or types that cannot share the copy);
    // EINVAL/EOPNOTSUPP/ENOSYS: a file system or file that does not take part.
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS
        || error == EBADF;
}

// A regular file with fewer blocks than its size needs has holes (or a file system that packs
// its data): its extents are looked up and copied alone, as cp does. Other files are copied
// straight through, without the extra calls.
constexpr int64_t kStatBlockSize = 512; // the unit of st_blocks
bool looksSparse(const struct stat& status)
{
    return int64_t(status.st_blocks) * kStatBlockSize < int64_t(status.st_size);
}

// The file system cannot find data and holes (SEEK_DATA unknown to it): the file is copied whole.
bool seekRefused(int error)
{
    return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == ESPIPE;
}

} // namespace

TreeCopier::TreeCopier(Callbacks callbacks, bool userAttributes, CopyCrew* crew)
    : callbacks_(std::move(callbacks)), userAttributes_(userAttributes), crew_(crew)
{
}

void TreeCopier::checkCancellation()
{
    if (!callbacks_.isCancelled)
        return;
    const std::lock_guard lock(callbackMutex_);
    if (callbacks_.isCancelled())
        throw CancellationError();
}

void TreeCopier::reportProgress(const std::string& name, int64_t bytes)
{
    if (!callbacks_.onProgress)
        return;
    const std::lock_guard lock(callbackMutex_);
    callbacks_.onProgress(name, bytes);
}

void TreeCopier::copy(const FileURL& source, const FileURL& target)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    if (fs.statAt(AT_FDCWD, source.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, source.path());
    copyItem(AT_FDCWD, source.c_str(), status, AT_FDCWD, target.c_str(), source.path());
}

void TreeCopier::copyItem(int sourceDirFd, const char* sourceName, const struct stat& status,
                          int targetDirFd, const char* targetName, const std::string& sourcePath)
{
    checkCancellation();
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        copyFile(sourceDirFd, sourceName, status, targetDirFd, targetName, sourcePath, scratch_);
        break;
    case S_IFDIR:
        copyFolder(sourceDirFd, sourceName, status, targetDirFd, targetName, sourcePath);
        break;
    case S_IFLNK:
        copyLink(sourceDirFd, sourceName, status, targetDirFd, targetName, sourcePath);
        break;
    default:
        if (callbacks_.onSpecialItem)
            callbacks_.onSpecialItem(sourcePath, status.st_mode);
        else
            copySpecial(status, targetDirFd, targetName, sourcePath);
        break;
    }
}

void TreeCopier::copyFile(int sourceDirFd, const char* sourceName, const struct stat& status,
                          int targetDirFd, const char* targetName, const std::string& sourcePath, Scratch& scratch)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor source(fs.openAt(sourceDirFd, sourceName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!source.isOpen())
        throwPosixError(errno, sourcePath);
    FileDescriptor target(fs.openAt(targetDirFd, targetName,
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode));
    if (!target.isOpen())
        throwPosixError(errno, sourcePath);
    copyData(source.get(), target.get(), status, lastComponent(sourcePath), sourcePath, scratch);
    copyMetadata(source.get(), target.get(), status, false, sourcePath, scratch);
    if (target.closeChecked() != 0)
        throwPosixError(errno, sourcePath);
}

void TreeCopier::copyData(int sourceFd, int targetFd, const struct stat& status,
                          const std::string& name, const std::string& sourcePath, Scratch& scratch)
{
    scratch.copyRangeUsed = false;
    if (looksSparse(status) && copyExtents(sourceFd, targetFd, status, name, sourcePath, scratch))
        return;
    int64_t copied = 0;
    copyUntil(sourceFd, targetFd, copied, std::numeric_limits<int64_t>::max(), status, name, sourcePath, scratch);
}

// Copies the data extents alone, from the first to the last, and gives the copy the source's
// size, so the holes between and after them stay holes. Answers false, having copied nothing,
// when the file system cannot tell where the data is.
bool TreeCopier::copyExtents(int sourceFd, int targetFd, const struct stat& status, const std::string& name,
                             const std::string& sourcePath, Scratch& scratch)
{
    FileSystem& fs = FileSystem::current();
    int64_t copied = 0;
    for (;;) {
        checkCancellation();
        const off_t data = fs.seek(sourceFd, off_t(copied), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // no data from here on: the rest of the file is a hole
        if (data < 0 && copied == 0 && seekRefused(errno))
            return false;
        if (data < 0)
            throwPosixError(errno, sourcePath);
        const off_t hole = fs.seek(sourceFd, data, SEEK_HOLE);
        if (hole < 0)
            throwPosixError(errno, sourcePath);
        // SEEK_HOLE moved the offset to the hole: both files go to the data's start.
        if (fs.seek(sourceFd, data, SEEK_SET) < 0 || fs.seek(targetFd, data, SEEK_SET) < 0)
            throwPosixError(errno, sourcePath);
        copied = data;
        if (!copyUntil(sourceFd, targetFd, copied, hole, status, name, sourcePath, scratch))
            break; // the file ended early: it was shortened while we copied
    }
    const off_t size = fs.seek(sourceFd, 0, SEEK_END);
    if (size < 0)
        throwPosixError(errno, sourcePath);
    if (size > copied && fs.ftruncate(targetFd, size) != 0)
        throwPosixError(errno, sourcePath);
    reportProgress(name, std::max<int64_t>(copied, size));
    return true;
}

// Copies from the current offsets until copied reaches end; answers false when the source ended
// first.
bool TreeCopier::copyUntil(int sourceFd, int targetFd, int64_t& copied, int64_t end, const struct stat& status,
                           const std::string& name, const std::string& sourcePath, Scratch& scratch)
{
    while (copied < end) {
        checkCancellation();
        const size_t step = size_t(std::min<int64_t>(end - copied, int64_t(kChunkSize)));
        if (!copyDataStep(sourceFd, targetFd, copied, step, status, sourcePath, scratch))
            return false;
        reportProgress(name, copied);
    }
    return true;
}

// Copies at most size bytes; answers false at the end of the source.
bool TreeCopier::copyDataStep(int sourceFd, int targetFd, int64_t& copied, size_t size, const struct stat& status,
                              const std::string& sourcePath, Scratch& scratch)
{
    FileSystem& fs = FileSystem::current();
    if (copyRangeWorks_) {
        const ssize_t count = fs.copyFileRange(sourceFd, targetFd, size);
        if (count > 0) {
            copied += count;
            scratch.copyRangeUsed = true;
            return true;
        }
        // A file that claims a size but yields nothing here (some pseudo files) is read instead.
        if (count == 0 && !(copied == 0 && status.st_size > 0))
            return false;
        if (count < 0 && !copyRangeRefused(errno))
            throwPosixError(errno, sourcePath);
        // A refusal after part of the file went through is no refusal of the file system.
        if (count < 0 && scratch.copyRangeUsed)
            throwPosixError(errno, sourcePath);
        if (count < 0)
            copyRangeWorks_ = false; // remembered for the rest of this tree
    }
    std::vector<char>& buffer = scratch.buffer;
    if (buffer.size() < kChunkSize)
        buffer.resize(kChunkSize);
    const ssize_t count = fs.read(sourceFd, buffer.data(), std::min(size, kChunkSize));
    if (count < 0)
        throwPosixError(errno, sourcePath);
    if (count == 0)
        return false;
    for (ssize_t written = 0; written < count;) {
        const ssize_t step = fs.write(targetFd, buffer.data() + written, size_t(count - written));
        if (step < 0)
            throwPosixError(errno, sourcePath);
        if (step == 0)
            throwPosixError(EIO, sourcePath);
        written += step;
    }
    copied += count;
    return true;
}

void TreeCopier::copyFolder(int sourceDirFd, const char* sourceName, const struct stat& status,
                            int targetDirFd, const char* targetName, const std::string& sourcePath)
{
    FileSystem& fs = FileSystem::current();
    const std::pair identity{status.st_dev, status.st_ino};
    if (std::find(openFolders_.begin(), openFolders_.end(), identity) != openFolders_.end())
        throwPosixError(ELOOP, sourcePath);
    openFolders_.push_back(identity);
    struct Leaving {
        std::vector<std::pair<dev_t, ino_t>>& folders;
        ~Leaving() { folders.pop_back(); }
    } leaving{openFolders_};
    FileDescriptor source(fs.openAt(sourceDirFd, sourceName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!source.isOpen())
        throwPosixError(errno, sourcePath);
    std::vector<std::string> names;
    if (fs.readDirectory(source.get(), names) != 0)
        throwPosixError(errno, sourcePath);
    if (fs.mkdirAt(targetDirFd, targetName, kNewFolderMode) != 0)
        throwPosixError(errno, sourcePath);
    FileDescriptor target(fs.openAt(targetDirFd, targetName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!target.isOpen())
        throwPosixError(errno, sourcePath);
    copyEntries(source.get(), target.get(), names, sourcePath);
    copyMetadata(source.get(), target.get(), status, true, sourcePath, scratch_);
}

void TreeCopier::copyLink(int sourceDirFd, const char* sourceName, const struct stat& status,
                          int targetDirFd, const char* targetName, const std::string& sourcePath)
{
    FileSystem& fs = FileSystem::current();
    // The link may change between the stat and the read: grow the buffer until it fits.
    std::string linkTarget(size_t(status.st_size) + 1, '\0');
    for (;;) {
        const ssize_t length = fs.readlinkAt(sourceDirFd, sourceName, linkTarget.data(), linkTarget.size());
        if (length < 0)
            throwPosixError(errno, sourcePath);
        if (size_t(length) < linkTarget.size()) {
            linkTarget.resize(size_t(length));
            break;
        }
        linkTarget.resize(linkTarget.size() * 2);
    }
    if (fs.symlinkAt(linkTarget.c_str(), targetDirFd, targetName) != 0)
        throwPosixError(errno, sourcePath);
    if (fs.chownAt(targetDirFd, targetName, status.st_uid, status.st_gid, AT_SYMLINK_NOFOLLOW) != 0
        && !isRefusedMetadata(errno) && errno != EINVAL)
        throwPosixError(errno, sourcePath);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (fs.utimensAt(targetDirFd, targetName, times, AT_SYMLINK_NOFOLLOW) != 0 && !isRefusedMetadata(errno))
        throwPosixError(errno, sourcePath);
}

void TreeCopier::copySpecial(const struct stat& status, int targetDirFd, const char* targetName,
                             const std::string& sourcePath)
{
    // Named pipes, sockets and device nodes: the node itself, never what it leads to.
    FileSystem& fs = FileSystem::current();
    if (fs.mknodAt(targetDirFd, targetName, status.st_mode & (S_IFMT | 0700), status.st_rdev) != 0)
        throwPosixError(errno, sourcePath);
    if (fs.chownAt(targetDirFd, targetName, status.st_uid, status.st_gid, AT_SYMLINK_NOFOLLOW) != 0
        && !isRefusedMetadata(errno) && errno != EINVAL)
        throwPosixError(errno, sourcePath);
    if (fs.chmodAt(targetDirFd, targetName, status.st_mode & kModeBits) != 0 && !isRefusedMetadata(errno))
        throwPosixError(errno, sourcePath);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (fs.utimensAt(targetDirFd, targetName, times, AT_SYMLINK_NOFOLLOW) != 0 && !isRefusedMetadata(errno))
        throwPosixError(errno, sourcePath);
}

void TreeCopier::copyMetadata(int sourceFd, int targetFd, const struct stat& status, bool isDirectory,
                              const std::string& sourcePath, Scratch& scratch)
{
    FileSystem& fs = FileSystem::current();
    copyExtendedAttributes(sourceFd, targetFd, isDirectory, sourcePath, scratch);
    // EINVAL: an owner that has no mapping on the target (user namespaces, some network mounts).
    if (fs.fchown(targetFd, status.st_uid, status.st_gid) != 0 && !isRefusedMetadata(errno)
        && errno != EINVAL)
        throwPosixError(errno, sourcePath);
    if (fs.fchmod(targetFd, status.st_mode & kModeBits) != 0 && !isRefusedMetadata(errno))
        throwPosixError(errno, sourcePath);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (fs.futimens(targetFd, times) != 0 && !isRefusedMetadata(errno))
        throwPosixError(errno, sourcePath);
}

void TreeCopier::copyExtendedAttributes(int sourceFd, int targetFd, bool isDirectory,
                                        const std::string& sourcePath, Scratch& scratch)
{
    FileSystem& fs = FileSystem::current();
    std::vector<char>& nameList = scratch.nameList;
    std::vector<char>& buffer = scratch.buffer;
    // Most files have no attributes: one call with a small buffer answers that.
    if (nameList.size() < 1024)
        nameList.resize(1024);
    ssize_t size = fs.listXattr(sourceFd, nameList.data(), nameList.size());
    while (size < 0 && errno == ERANGE) {
        size = fs.listXattr(sourceFd, nullptr, 0);
        if (size < 0)
            break;
        nameList.resize(size_t(size) + 1024);
        size = fs.listXattr(sourceFd, nameList.data(), nameList.size());
    }
    if (size < 0) {
        if (isUnsupported(errno))
            return;
        throwPosixError(errno, sourcePath);
    }
    bool hasAcl = false;
    bool targetTakesAttributes = userAttributes_;
    for (const std::string& name : splitNulList(nameList.data(), size_t(size))) {
        if (name == kAccessAclName || name == kDefaultAclName) {
            hasAcl = true;
            continue;
        }
        if (name.rfind(kUserNamespace, 0) != 0)
            continue;
        if (!targetTakesAttributes) {
            leftOutUserAttributes_ = true;
            continue;
        }
        if (buffer.size() < kLargestAttributeValue)
            buffer.resize(kLargestAttributeValue);
        const ssize_t length = fs.getXattr(sourceFd, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            if (errno == ENODATA)
                continue; // removed while we looked
            throwPosixError(errno, sourcePath);
        }
        if (fs.setXattr(targetFd, name.c_str(), buffer.data(), size_t(length), 0) != 0) {
            if (!isUnsupported(errno))
                throwPosixError(errno, sourcePath);
            targetTakesAttributes = false;
            leftOutUserAttributes_ = true;
        }
    }
    if (hasAcl && fs.copyAcl(sourceFd, targetFd, isDirectory) != 0 && !isUnsupported(errno))
        throwPosixError(errno, sourcePath);
}

} // namespace qs
