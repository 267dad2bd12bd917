#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <time.h>

namespace qs {

// The kinds of file-system call, as the fault-injecting layer of the tests counts them.
enum class FileCall {
    open,
    close,
    read, // also lseek
    write, // also copy_file_range, ftruncate
    rename,
    mkdir, // also mknod
    unlink,
    link,
    symlink,
    fsync, // also syncfs
    setxattr, // also access control lists, removexattr
    getxattr, // also listxattr
    stat, // also fstat, statfs
    readdir,
    readlink,
    metadata, // owner, mode, times
    access,
};

// The file-system calls of the engine, on byte paths, errno style: every function answers what
// the system call answers (-1 with errno set on failure). The default implementation makes the
// real calls; tests install another one to fail chosen calls or stop the process at a chosen call.
// Every call of the file-operation engine goes through FileSystem::current().
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The implementation in use by this process.
    static FileSystem& current();
    // Makes fileSystem the current one (nullptr: the real one again); answers the previous one.
    static FileSystem* install(FileSystem* fileSystem);
    // How many times install() has run: whoever remembers answers got through the seam (what a
    // volume supports) forgets them when this changes.
    static unsigned installCount();
    // Whether calls may come from several threads at once and in any order; a copy spreads a
    // folder's files over threads only then. A file system that counts calls to fail a chosen
    // one answers false, so that the same call fails every time.
    virtual bool takesConcurrentCalls() const { return true; }

    virtual int openAt(int dirFd, const char* path, int flags, mode_t mode = 0);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* buffer, size_t size);
    virtual ssize_t write(int fd, const void* buffer, size_t size);
    // copy_file_range from the current offsets of both descriptors.
    virtual ssize_t copyFileRange(int inFd, int outFd, size_t size);
    // lseek(2): also SEEK_DATA and SEEK_HOLE, which find the data and the holes of a file.
    virtual off_t seek(int fd, off_t offset, int whence);
    virtual int ftruncate(int fd, off_t length);
    virtual int fsync(int fd);
    // syncfs: flushes the whole file system that holds fd.
    virtual int syncFileSystem(int fd);

    virtual int statAt(int dirFd, const char* path, struct stat* status, int flags);
    virtual int fstat(int fd, struct stat* status);
    virtual int statfs(const char* path, struct statfs* status);
    // statx(2); counted as a stat. The records of the views are read through it.
    virtual int statxAt(int dirFd, const char* path, int flags, unsigned mask, struct statx* status);
    virtual int access(const char* path, int mode);
    // inotify_add_watch(2); counted as a stat, as it looks the path up the way one does.
    virtual int inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask);

    virtual int mkdirAt(int dirFd, const char* path, mode_t mode);
    // mknodat, for named pipes, device nodes and sockets inside a copied tree.
    virtual int mknodAt(int dirFd, const char* path, mode_t mode, dev_t device);
    virtual int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                         unsigned flags);
    virtual int linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags);
    virtual int unlinkAt(int dirFd, const char* path, int flags);
    virtual int symlinkAt(const char* target, int dirFd, const char* path);
    virtual ssize_t readlinkAt(int dirFd, const char* path, char* buffer, size_t size);
    // The names in an open folder, without "." and "..". The descriptor stays open and is not
    // moved (the listing reads a duplicate).
    virtual int readDirectory(int dirFd, std::vector<std::string>& names);
    // The first `limit` names of an open folder at most, read as readDirectory() reads them:
    // asking whether a folder can be listed need not read all of a large one.
    virtual int readDirectoryHead(int dirFd, std::vector<std::string>& names, size_t limit);

    virtual ssize_t listXattr(int fd, char* list, size_t size);
    // llistxattr: by path, a final symbolic link not followed.
    virtual ssize_t listXattrAt(const char* path, char* list, size_t size);
    virtual ssize_t getXattr(int fd, const char* name, void* value, size_t size);
    virtual int setXattr(int fd, const char* name, const void* value, size_t size, int flags);
    // lgetxattr, lsetxattr, lremovexattr: one attribute by path, a final symbolic link not
    // followed (tags are read and written this way, without opening the item).
    virtual ssize_t getXattrAt(const char* path, const char* name, void* value, size_t size);
    // getxattrat(2), a final symbolic link not followed: one attribute of the item at `path`
    // relative to the open folder dirFd, which spares the lookup of the folder's own path
    // (a listing reads its entries' tags this way). Kernels before 6.13 answer ENOSYS.
    virtual ssize_t getXattrRelative(int dirFd, const char* path, const char* name, void* value, size_t size);
    virtual int setXattrAt(const char* path, const char* name, const void* value, size_t size, int flags);
    virtual int removeXattrAt(const char* path, const char* name);
    // Copies the access ACL (and for folders the default ACL) of one open item to another.
    virtual int copyAcl(int fromFd, int toFd, bool isDirectory);

    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int fchmod(int fd, mode_t mode);
    virtual int chmodAt(int dirFd, const char* path, mode_t mode);
    virtual int futimens(int fd, const struct timespec times[2]);
    // Owner and times of an item by path without following a final link (for symbolic links).
    virtual int chownAt(int dirFd, const char* path, uid_t owner, gid_t group, int flags);
    virtual int utimensAt(int dirFd, const char* path, const struct timespec times[2], int flags);
};

// Reads the whole of a FileSystem answer list into names (listxattr): splits at NUL bytes.
std::vector<std::string> splitNulList(const char* list, size_t size);

} // namespace qs
