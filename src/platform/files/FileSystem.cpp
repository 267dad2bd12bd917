/*
 * Carries out the default file-system calls and holds the process-wide choice of implementation. A
 * caller gets an object from current(), which is the installed one or else the real one, and calls
 * its virtual methods. Each of those first reports to GuiThreadDiskGuard and then enters the
 * kernel or libacl, leaving the result and errno for the caller to judge. Calls that move data or
 * change a file's length are repeated when a signal interrupts them. Directory listing and ACL
 * copying take several steps, so they save errno across their clean-up.
 */
#include "platform/files/FileSystem.h"

#include "platform/foundation/GuiThreadDiskGuard.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qs {

namespace {

// Never destroyed: a background pool (a static itself) may still finish a task while the
// process exits, and the statics go in the reverse order of their making.
FileSystem& realFileSystem()
{
    // Made on the first call; the language runs this initialisation once even when threads arrive
    // together.
    static FileSystem* const posix = new FileSystem;
    return *posix;
}

// Null stands for the real file system. Both atomics are initialised at compile time, so current()
// can be called from the constructors of other statics.
std::atomic<FileSystem*> installed{nullptr};
std::atomic<unsigned> installations{0};

// The path of an open descriptor that libacl's by-path calls accept (the default ACL of a
// folder has no descriptor-based call).
std::string descriptorPath(int fd)
{
    // Descriptor 7 gives "/proc/self/fd/7". The path is good only while the descriptor stays open
    // and needs /proc to be mounted.
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

FileSystem& FileSystem::current()
{
    // No lock or reference count protects the object handed out, so an installed one must outlive
    // every call still running on it.
    FileSystem* fileSystem = installed.load(std::memory_order_acquire);
    return fileSystem ? *fileSystem : realFileSystem();
}

FileSystem* FileSystem::install(FileSystem* fileSystem)
{
    FileSystem* previous = installed.exchange(fileSystem, std::memory_order_acq_rel);
    // Counted after the exchange, so a thread that sees the new count also sees the new pointer.
    // In the other order it could note the new count and still remember answers from the old
    // implementation.
    installations.fetch_add(1, std::memory_order_acq_rel);
    return previous;
}

unsigned FileSystem::installCount()
{
    return installations.load(std::memory_order_acquire);
}

int FileSystem::openAt(int dirFd, const char* path, int flags, mode_t mode)
{
    GuiThreadDiskGuard::check("openAt");
    // O_CLOEXEC is added whatever the caller passes, so that no descriptor leaks into a program
    // the process starts.
    return ::openat(dirFd, path, flags | O_CLOEXEC, mode);
}

// Not repeated on EINTR, unlike read(): Linux has already freed the number by then, and a second
// close could hit a file another thread has just opened.
int FileSystem::close(int fd)
{
    GuiThreadDiskGuard::check("close");
    return ::close(fd);
}

ssize_t FileSystem::read(int fd, void* buffer, size_t size)
{
    GuiThreadDiskGuard::check("read");
    ssize_t count;
    do
        count = ::read(fd, buffer, size);
    while (count < 0 && errno == EINTR);
    // May be fewer bytes than asked for, and 0 at the end of the file. EINTR means nothing was
    // transferred, so the repeat loses no data.
    return count;
}

// Only the interruption is handled here. A short count goes back to the caller, who has to write
// the rest.
ssize_t FileSystem::write(int fd, const void* buffer, size_t size)
{
    GuiThreadDiskGuard::check("write");
    ssize_t count;
    do
        count = ::write(fd, buffer, size);
    while (count < 0 && errno == EINTR);
    return count;
}

ssize_t FileSystem::copyFileRange(int inFd, int outFd, size_t size)
{
    GuiThreadDiskGuard::check("copyFileRange");
    ssize_t count;
    do
        count = ::copy_file_range(inFd, nullptr, outFd, nullptr, size, 0);
    while (count < 0 && errno == EINTR);
    return count;
}

off_t FileSystem::seek(int fd, off_t offset, int whence)
{
    GuiThreadDiskGuard::check("seek");
    return ::lseek(fd, offset, whence);
}

int FileSystem::ftruncate(int fd, off_t length)
{
    GuiThreadDiskGuard::check("ftruncate");
    int result;
    do
        result = ::ftruncate(fd, length);
    while (result < 0 && errno == EINTR);
    return result;
}

int FileSystem::fsync(int fd)
{
    GuiThreadDiskGuard::check("fsync");
    return ::fsync(fd);
}

int FileSystem::syncFileSystem(int fd)
{
    GuiThreadDiskGuard::check("syncFileSystem");
    return ::syncfs(fd);
}

int FileSystem::statAt(int dirFd, const char* path, struct stat* status, int flags)
{
    GuiThreadDiskGuard::check("statAt");
    return ::fstatat(dirFd, path, status, flags);
}

int FileSystem::fstat(int fd, struct stat* status)
{
    GuiThreadDiskGuard::check("fstat");
    return ::fstat(fd, status);
}

int FileSystem::statfs(const char* path, struct statfs* status)
{
    GuiThreadDiskGuard::check("statfs");
    return ::statfs(path, status);
}

int FileSystem::statxAt(int dirFd, const char* path, int flags, unsigned mask, struct statx* status)
{
    GuiThreadDiskGuard::check("statxAt");
    return ::statx(dirFd, path, flags, mask, status);
}

int FileSystem::access(const char* path, int mode)
{
    GuiThreadDiskGuard::check("access");
    return ::access(path, mode);
}

int FileSystem::inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask)
{
    GuiThreadDiskGuard::check("inotifyAddWatch");
    return ::inotify_add_watch(inotifyFd, path, mask);
}

int FileSystem::mkdirAt(int dirFd, const char* path, mode_t mode)
{
    GuiThreadDiskGuard::check("mkdirAt");
    return ::mkdirat(dirFd, path, mode);
}

int FileSystem::mknodAt(int dirFd, const char* path, mode_t mode, dev_t device)
{
    GuiThreadDiskGuard::check("mknodAt");
    return ::mknodat(dirFd, path, mode, device);
}

// The flags carry RENAME_NOREPLACE for moves that must not overwrite. FileSystemMoves picks its
// fallbacks by errno (EINVAL, ENOSYS), so the error has to arrive unchanged.
int FileSystem::renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                         unsigned flags)
{
    GuiThreadDiskGuard::check("renameAt");
    return ::renameat2(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int FileSystem::linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags)
{
    GuiThreadDiskGuard::check("linkAt");
    return ::linkat(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int FileSystem::unlinkAt(int dirFd, const char* path, int flags)
{
    GuiThreadDiskGuard::check("unlinkAt");
    return ::unlinkat(dirFd, path, flags);
}

int FileSystem::symlinkAt(const char* target, int dirFd, const char* path)
{
    GuiThreadDiskGuard::check("symlinkAt");
    return ::symlinkat(target, dirFd, path);
}

// The target comes back without a closing NUL and is cut silently when it does not fit: a count
// equal to size may mean there was more.
ssize_t FileSystem::readlinkAt(int dirFd, const char* path, char* buffer, size_t size)
{
    GuiThreadDiskGuard::check("readlinkAt");
    return ::readlinkat(dirFd, path, buffer, size);
}

int FileSystem::readDirectory(int dirFd, std::vector<std::string>& names)
{
    GuiThreadDiskGuard::check("readDirectory");
    // Named with its class, the call bypasses virtual dispatch: an override of readDirectoryHead()
    // is not reached from here. SIZE_MAX stands for no limit.
    return FileSystem::readDirectoryHead(dirFd, names, SIZE_MAX);
}

int FileSystem::readDirectoryHead(int dirFd, std::vector<std::string>& names, size_t limit)
{
    GuiThreadDiskGuard::check("readDirectoryHead");
    // A fresh open file description, so the caller's descriptor keeps its own position.
    const int listingFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0)
        return -1;
    // On success the stream owns listingFd and closedir() closes it; only on failure must it be
    // closed by hand.
    DIR* directory = ::fdopendir(listingFd);
    if (!directory) {
        const int error = errno;
        ::close(listingFd);
        errno = error;
        return -1;
    }
    // Cleared only once the folder is open, so an earlier failure leaves the caller's names as
    // they were.
    names.clear();
    while (names.size() < limit) {
        // readdir() answers null both at the end and on an error; only an errno that was zero
        // beforehand tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry)
            break;
        const char* name = entry->d_name;
        // Skips exactly "." and "..". Names such as ".a" or "..a" have another character where the
        // NUL is tested, and are kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(directory);
    errno = error;
    // After a read error the names gathered so far stay in the vector, so callers must look at the
    // result before using them.
    return error == 0 ? 0 : -1;
}

ssize_t FileSystem::listXattr(int fd, char* list, size_t size)
{
    GuiThreadDiskGuard::check("listXattr");
    return ::flistxattr(fd, list, size);
}

ssize_t FileSystem::listXattrAt(const char* path, char* list, size_t size)
{
    GuiThreadDiskGuard::check("listXattrAt");
    return ::llistxattr(path, list, size);
}

ssize_t FileSystem::getXattr(int fd, const char* name, void* value, size_t size)
{
    GuiThreadDiskGuard::check("getXattr");
    return ::fgetxattr(fd, name, value, size);
}

int FileSystem::setXattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    GuiThreadDiskGuard::check("setXattr");
    return ::fsetxattr(fd, name, value, size, flags);
}

ssize_t FileSystem::getXattrAt(const char* path, const char* name, void* value, size_t size)
{
    GuiThreadDiskGuard::check("getXattrAt");
    return ::lgetxattr(path, name, value, size);
}

ssize_t FileSystem::getXattrRelative(int dirFd, const char* path, const char* name, void* value, size_t size)
{
    GuiThreadDiskGuard::check("getXattrRelative");
#ifdef SYS_getxattrat
    const long getxattrat = SYS_getxattrat;
#else
    const long getxattrat = 464; // one number on every architecture, like all calls added since 5.1
#endif
    // The value's address and capacity travel in a struct the kernel may grow; this is its
    // first version.
    struct {
        // The field order and widths are the kernel's layout: 8 + 4 + 4 bytes without padding. The
        // 16 passed as sizeof tells the kernel which version of the struct it gets.
        uint64_t value;
        uint32_t size;
        uint32_t flags;
    } arguments {uint64_t(reinterpret_cast<uintptr_t>(value)), uint32_t(size), 0};
    return ::syscall(getxattrat, dirFd, path, AT_SYMLINK_NOFOLLOW, name, &arguments, sizeof arguments);
}

int FileSystem::setXattrAt(const char* path, const char* name, const void* value, size_t size, int flags)
{
    GuiThreadDiskGuard::check("setXattrAt");
    return ::lsetxattr(path, name, value, size, flags);
}

int FileSystem::removeXattrAt(const char* path, const char* name)
{
    GuiThreadDiskGuard::check("removeXattrAt");
    return ::lremovexattr(path, name);
}

// Works in two steps, the access ACL and then a folder's default ACL. A failure in the second does
// not undo the first.
int FileSystem::copyAcl(int fromFd, int toFd, bool isDirectory)
{
    GuiThreadDiskGuard::check("copyAcl");
    acl_t access = ::acl_get_fd(fromFd);
    if (!access)
        return -1;
    int result = ::acl_set_fd(toFd, access);
    // Saved because acl_free() may change errno before the caller sees it.
    int error = errno;
    ::acl_free(access);
    if (result == 0 && isDirectory) {
        const std::string from = descriptorPath(fromFd);
        acl_t defaults = ::acl_get_file(from.c_str(), ACL_TYPE_DEFAULT);
        if (!defaults)
            return -1;
        // A folder without a default ACL yields an empty one; nothing is set then and the result
        // stays 0.
        if (::acl_entries(defaults) > 0)
            result = ::acl_set_file(descriptorPath(toFd).c_str(), ACL_TYPE_DEFAULT, defaults);
        error = errno;
        ::acl_free(defaults);
    }
    errno = error;
    return result;
}

// A change of owner can clear the set-user-ID and set-group-ID bits, so a mode that has them must
// be set after the owner.
int FileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    GuiThreadDiskGuard::check("fchown");
    return ::fchown(fd, owner, group);
}

int FileSystem::fchmod(int fd, mode_t mode)
{
    GuiThreadDiskGuard::check("fchmod");
    return ::fchmod(fd, mode);
}

int FileSystem::chmodAt(int dirFd, const char* path, mode_t mode)
{
    GuiThreadDiskGuard::check("chmodAt");
    // With flags 0 a final symbolic link is followed. moveItem() calls this after checking that
    // the path itself is a folder.
    return ::fchmodat(dirFd, path, mode, 0);
}

// Later writes through the descriptor would move the modification time again, so times are set
// after the contents.
int FileSystem::futimens(int fd, const struct timespec times[2])
{
    GuiThreadDiskGuard::check("futimens");
    return ::futimens(fd, times);
}

int FileSystem::chownAt(int dirFd, const char* path, uid_t owner, gid_t group, int flags)
{
    GuiThreadDiskGuard::check("chownAt");
    return ::fchownat(dirFd, path, owner, group, flags);
}

int FileSystem::utimensAt(int dirFd, const char* path, const struct timespec times[2], int flags)
{
    GuiThreadDiskGuard::check("utimensAt");
    return ::utimensat(dirFd, path, times, flags);
}

// For "user.a", NUL, "user.b", NUL (size 14), the NUL at 6 yields bytes 0 to 5 and the one at 13
// yields bytes 7 to 12. A size of 0 never touches list.
std::vector<std::string> splitNulList(const char* list, size_t size)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (list[i] != '\0')
            continue;
        // Two NULs in a row enclose no name, so no empty string is added.
        if (i > start)
            names.emplace_back(list + start, i - start);
        start = i + 1;
    }
    // Keeps a last name that has no closing NUL.
    if (start < size)
        names.emplace_back(list + start, size - start);
    return names;
}

} // namespace qs
