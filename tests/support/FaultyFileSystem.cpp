/*
 * Stands between the code under test and the real file system, so that tests can make calls fail,
 * wait, or end the process at a chosen point. The overrides share one path: register the call as
 * under way, pass intercept, apply extra checks where they have them, then either set errno and
 * return -1 or forward to FileSystem. Operations are grouped into FileCall kinds, and the counts,
 * faults and holds work per kind. Holds on paths and the mode checks for an ordinary user come on
 * top. The fault lists are set up by the test, and the hold state has its own mutex.
 */
#include "support/FaultyFileSystem.h"

#include "platform/foundation/GuiThreadDiskGuard.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::test {

FaultyFileSystem::~FaultyFileSystem()
{
    // Held calls count as under way, so without this release the loop below would wait until their
    // deadline.
    release();
    while (callsUnderWay_.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A thread that read the installed file system just before it was taken out may not have
    // entered its call yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// nth counts calls of this kind from 1. Where several faults fit the same call, the one added
// first decides the error.
void FaultyFileSystem::fail(FileCall kind, int nth, int errnum, bool repeat)
{
    faults_.push_back({kind, nth, errnum, repeat});
}

// Fails opening the path and what lies below it. Only openAt consults this list.
void FaultyFileSystem::failPath(std::string path, int errnum)
{
    pathFaults_.push_back({std::move(path), errnum});
}

// Only an absolute path given with AT_FDCWD can be compared as text. A name relative to a
// descriptor passes, since its full path is not known here.
int FaultyFileSystem::pathFault(int dirFd, const char* path)
{
    if (dirFd != AT_FDCWD || !path || path[0] != '/')
        return 0;
    const std::string_view asked = path;
    for (const PathFault& fault : pathFaults_) {
        const std::string_view failing = fault.path;
        // The match must end at a component boundary: a fault on "/a/b" hits "/a/b" and "/a/b/c"
        // but not "/a/bc". A fault path ending in a slash already ends at one.
        if (asked.substr(0, failing.size()) == failing
            && (asked.size() == failing.size() || asked[failing.size()] == '/' || failing.back() == '/')) {
            ++injected_;
            GuiThreadDiskGuard::check("a call failed by the test file system");
            return fault.errnum;
        }
    }
    return 0;
}

namespace {

// Only the owner's write bit is looked at. This makes the refusal hold even when the process runs
// as root, whom the kernel lets past mode bits.
bool lacksOwnerWrite(const struct stat& status)
{
    return (status.st_mode & S_IWUSR) == 0;
}

// The folder holding the entry at path, relative to dirFd, and the entry's name.
std::pair<std::string, std::string> splitParent(const char* path)
{
    // "/a/b/" gives "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b". The
    // size check in the loop keeps "/" itself from becoming empty.
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return {".", text};
    return {slash == 0 ? "/" : text.substr(0, slash), text.substr(slash + 1)};
}

// Flags of 0 follow a symbolic link, so the folder it points to is judged. For a bare name the
// parent is ".", which is dirFd itself.
bool parentStatus(int dirFd, const char* path, struct stat& status)
{
    return ::fstatat(dirFd, splitParent(path).first.c_str(), &status, 0) == 0;
}

} // namespace

// Answers EACCES when an ordinary user could not add an entry to the folder (creating) or take one
// out of it, and 0 when the real call should decide. It probes with the plain system call, so the
// check is neither counted nor held.
int FaultyFileSystem::refusedInFolder(int dirFd, const char* path, bool creating) const
{
    if (!ordinaryUser_)
        return 0;
    // The name is looked up first: a name that exists cannot be made (EEXIST), one that does
    // not cannot be removed (ENOENT), whatever the folder's mode.
    struct stat entry {}, parent {};
    // Without following links, a dangling symbolic link still counts as an existing name, as it
    // does for mkdir or unlink.
    const bool exists = ::fstatat(dirFd, path, &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists == creating)
        return 0;
    // If the parent cannot be read, the answer is 0 and the real call reports its own error.
    return parentStatus(dirFd, path, parent) && lacksOwnerWrite(parent) ? EACCES : 0;
}

// Replaces the kinds held before, while holdPath adds to its list. Both share one deadline and one
// holding thread, so the later call sets these for both.
void FaultyFileSystem::hold(std::vector<FileCall> kinds, std::chrono::milliseconds atMost)
{
    std::lock_guard lock(held_.mutex);
    held_.kinds = std::move(kinds);
    held_.until = std::chrono::steady_clock::now() + atMost;
    // Remembered so that calls made by the very thread that set up the hold can be counted
    // separately.
    held_.holdingThread = std::this_thread::get_id();
}

void FaultyFileSystem::holdPath(std::string path, std::chrono::milliseconds atMost)
{
    std::lock_guard lock(held_.mutex);
    held_.paths.push_back(std::move(path));
    held_.until = std::chrono::steady_clock::now() + atMost;
    held_.holdingThread = std::this_thread::get_id();
}

void FaultyFileSystem::release()
{
    {
        std::lock_guard lock(held_.mutex);
        held_.kinds.clear();
        held_.paths.clear();
    }
    // Waiting calls test their condition again under the mutex, so the lists have to be cleared
    // before they are woken.
    held_.released.notify_all();
}

// Blocks a call of a held kind until release() or the deadline, whichever comes first. The
// deadline keeps a thread that holds itself up from waiting forever.
void FaultyFileSystem::waitWhileHeld(FileCall kind)
{
    std::unique_lock lock(held_.mutex);
    const auto isHeld = [&] { return std::find(held_.kinds.begin(), held_.kinds.end(), kind) != held_.kinds.end(); };
    if (!isHeld())
        return;
    // Counted before waiting, so a test can see that a call has arrived while it is still blocked.
    ++held_.calls;
    if (std::this_thread::get_id() == held_.holdingThread)
        ++held_.callsOnHoldingThread;
    held_.released.wait_until(lock, held_.until, [&] { return !isHeld(); });
}

// Takes each call through hold, count, crash, callback and fault, in that order, and answers the
// errno to inject or 0 to go on. A held call is therefore not counted until it is let go, and a
// crash wins over a fault set for the same call.
int FaultyFileSystem::intercept(FileCall kind, bool changesDisk)
{
    waitWhileHeld(kind);
    ++total_;
    const long count = ++counts_[size_t(kind)];
    // changes_ advances only for calls that change the disk, and only while a crash is set. With
    // crashAt_ at 3, two changes go through and the process ends before the third reaches the
    // disk.
    if (changesDisk && crashAt_ > 0 && ++changes_ >= crashAt_)
        ::_exit(crashExitStatus);
    // The callback runs before the faults are searched, so it sees calls that are about to fail as
    // well.
    if (onCall)
        onCall(kind, count);
    for (const Fault& fault : faults_) {
        // With nth 2, only the second call fails; with repeat, the second and all later ones of
        // that kind do.
        if (fault.kind == kind && (count == fault.nth || (fault.repeat && count > fault.nth))) {
            ++injected_;
            // An injected failure never reaches the real call, which is where the guard looks.
            GuiThreadDiskGuard::check("a call failed by the test file system");
            return fault.errnum;
        }
    }
    return 0;
}

// Holds calls on a path or below it, with the same limit to absolute paths and the same component
// boundary as pathFault. It does not count the call, which intercept does afterwards.
void FaultyFileSystem::waitWhilePathHeld(int dirFd, const char* path)
{
    if (dirFd != AT_FDCWD || !path || path[0] != '/')
        return;
    std::unique_lock lock(held_.mutex);
    const auto isHeld = [&] {
        const std::string_view asked = path;
        return std::any_of(held_.paths.begin(), held_.paths.end(), [&](const std::string& held) {
            // An empty held path matches nothing.
            return !held.empty() && asked.substr(0, held.size()) == held
                && (asked.size() == held.size() || asked[held.size()] == '/' || held.back() == '/');
        });
    };
    if (!isHeld())
        return;
    ++held_.calls;
    if (std::this_thread::get_id() == held_.holdingThread)
        ++held_.callsOnHoldingThread;
    held_.released.wait_until(lock, held_.until, [&] { return !isHeld(); });
}

// Checks run from the general to the specific: hold on the path, hold or fault on the kind, fault
// on the path, then the mode bits. The first error found is the one reported.
int FaultyFileSystem::openAt(int dirFd, const char* path, int flags, mode_t mode)
{
    // Registered before the hold, so the destructor also waits for calls that are still blocked.
    const CallUnderWay underWay(callsUnderWay_);
    waitWhilePathHeld(dirFd, path);
    // An open is counted as a disk change only when it may create the file.
    int error = intercept(FileCall::open, (flags & O_CREAT) != 0);
    if (!error)
        error = pathFault(dirFd, path);
    if (!error && ordinaryUser_) {
        struct stat status {};
        // Creating a missing file depends on the folder's mode, and opening an existing one for
        // writing depends on its own. A symbolic link is left to the real call, since its mode
        // says nothing about the target.
        const bool exists = ::fstatat(dirFd, path, &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && (flags & O_CREAT))
            error = refusedInFolder(dirFd, path, true);
        else if (exists && (flags & O_ACCMODE) != O_RDONLY && !S_ISLNK(status.st_mode) && lacksOwnerWrite(status))
            error = EACCES;
    }
    // errno is set last because the probes above may have changed it.
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::openAt(dirFd, path, flags, mode);
}

int FaultyFileSystem::close(int fd)
{
    const CallUnderWay underWay(callsUnderWay_);
    // A failed close still releases the descriptor, as the real call does.
    const int error = intercept(FileCall::close);
    // The real close may change errno, so the injected error is stored after it.
    const int result = FileSystem::close(fd);
    if (error) {
        errno = error;
        return -1;
    }
    return result;
}

ssize_t FaultyFileSystem::read(int fd, void* buffer, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::read)) {
        errno = error;
        return -1;
    }
    return FileSystem::read(fd, buffer, size);
}

// An injected failure comes before any byte is written, so it leaves no partial data.
ssize_t FaultyFileSystem::write(int fd, const void* buffer, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::write, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::write(fd, buffer, size);
}

// Counts as a write, so a fault on the nth write also counts copied ranges and truncations.
ssize_t FaultyFileSystem::copyFileRange(int inFd, int outFd, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::write, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::copyFileRange(inFd, outFd, size);
}

// Counts as a read, so a seek uses up a place when a test aims at the nth read.
off_t FaultyFileSystem::seek(int fd, off_t offset, int whence)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::read)) {
        errno = error;
        return -1;
    }
    return FileSystem::seek(fd, offset, whence);
}

int FaultyFileSystem::ftruncate(int fd, off_t length)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::write, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::ftruncate(fd, length);
}

// Treated as a disk change, so a crash can also fall between a write and its sync.
int FaultyFileSystem::fsync(int fd)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::fsync, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::fsync(fd);
}

// Shares the count of fsync, so one fault can hit either kind of sync.
int FaultyFileSystem::syncFileSystem(int fd)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::fsync, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::syncFileSystem(fd);
}

// Waits on a held path first, then on a held kind. The stat kind also covers fstat, statfs,
// statxAt and adding a watch.
int FaultyFileSystem::statAt(int dirFd, const char* path, struct stat* status, int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    waitWhilePathHeld(dirFd, path);
    if (const int error = intercept(FileCall::stat)) {
        errno = error;
        return -1;
    }
    return FileSystem::statAt(dirFd, path, status, flags);
}

// A descriptor carries no path, so holdPath cannot delay this call.
int FaultyFileSystem::fstat(int fd, struct stat* status)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::stat)) {
        errno = error;
        return -1;
    }
    return FileSystem::fstat(fd, status);
}

int FaultyFileSystem::statfs(const char* path, struct statfs* status)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::stat)) {
        errno = error;
        return -1;
    }
    return FileSystem::statfs(path, status);
}

// Counts as a stat, so holding or failing that kind affects the setting up of watches as well.
int FaultyFileSystem::inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::stat)) {
        errno = error;
        return -1;
    }
    return FileSystem::inotifyAddWatch(inotifyFd, path, mask);
}

int FaultyFileSystem::statxAt(int dirFd, const char* path, int flags, unsigned mask, struct statx* status)
{
    const CallUnderWay underWay(callsUnderWay_);
    waitWhilePathHeld(dirFd, path);
    if (const int error = intercept(FileCall::stat)) {
        errno = error;
        return -1;
    }
    return FileSystem::statxAt(dirFd, path, flags, mask, status);
}

int FaultyFileSystem::access(const char* path, int mode)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::access);
    struct stat status {};
    // Following links here judges the target's mode, as access does. A missing file is left to the
    // real call, which reports ENOENT itself.
    if (!error && ordinaryUser_ && (mode & W_OK) && ::stat(path, &status) == 0 && lacksOwnerWrite(status))
        error = EACCES;
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::access(path, mode);
}

// When the name already exists, the folder check passes and the real call answers EEXIST.
int FaultyFileSystem::mkdirAt(int dirFd, const char* path, mode_t mode)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::mkdir, true);
    if (!error)
        error = refusedInFolder(dirFd, path, true);
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::mkdirAt(dirFd, path, mode);
}

// Shares the mkdir kind, so the two are counted together.
int FaultyFileSystem::mknodAt(int dirFd, const char* path, mode_t mode, dev_t device)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::mkdir, true);
    if (!error)
        error = refusedInFolder(dirFd, path, true);
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::mknodAt(dirFd, path, mode, device);
}

// A rename takes an entry out of one folder and puts one into another, so both folders are
// checked. If the new name exists already, the second check passes and the real call decides.
int FaultyFileSystem::renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::rename, true);
    if (!error)
        error = refusedInFolder(oldDirFd, oldPath, false);
    if (!error)
        error = refusedInFolder(newDirFd, newPath, true);
    // Moving a folder to another parent changes its ".." entry, which needs write permission on
    // the folder itself. Device and inode show whether the parents differ, whatever the spelling:
    // a read-only /a/x may become /a/y but not /b/x.
    struct stat item {}, from {}, to {};
    if (!error && ordinaryUser_ && ::fstatat(oldDirFd, oldPath, &item, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(item.st_mode) && lacksOwnerWrite(item) && parentStatus(oldDirFd, oldPath, from)
        && parentStatus(newDirFd, newPath, to) && (from.st_dev != to.st_dev || from.st_ino != to.st_ino))
        error = EACCES;
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::renameAt(oldDirFd, oldPath, newDirFd, newPath, flags);
}

// Only the folder that receives the new name is checked, since the old one keeps its entry.
int FaultyFileSystem::linkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::link, true);
    if (!error)
        error = refusedInFolder(newDirFd, newPath, true);
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::linkAt(oldDirFd, oldPath, newDirFd, newPath, flags);
}

// Removal depends on the mode of the folder, not of the item, so a read-only file in a writable
// folder can go.
int FaultyFileSystem::unlinkAt(int dirFd, const char* path, int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::unlink, true);
    if (!error)
        error = refusedInFolder(dirFd, path, false);
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::unlinkAt(dirFd, path, flags);
}

// The target is just stored text, so only the place of the link is checked.
int FaultyFileSystem::symlinkAt(const char* target, int dirFd, const char* path)
{
    const CallUnderWay underWay(callsUnderWay_);
    int error = intercept(FileCall::symlink, true);
    if (!error)
        error = refusedInFolder(dirFd, path, true);
    if (error) {
        errno = error;
        return -1;
    }
    return FileSystem::symlinkAt(target, dirFd, path);
}

ssize_t FaultyFileSystem::readlinkAt(int dirFd, const char* path, char* buffer, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::readlink)) {
        errno = error;
        return -1;
    }
    return FileSystem::readlinkAt(dirFd, path, buffer, size);
}

// Fails as a whole before anything is listed, so names is left as the caller passed it.
int FaultyFileSystem::readDirectory(int dirFd, std::vector<std::string>& names)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::readdir)) {
        errno = error;
        return -1;
    }
    return FileSystem::readDirectory(dirFd, names);
}

// Shares the count of readDirectory, so a fault on the nth listing includes partial ones.
int FaultyFileSystem::readDirectoryHead(int dirFd, std::vector<std::string>& names, size_t limit)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::readdir)) {
        errno = error;
        return -1;
    }
    return FileSystem::readDirectoryHead(dirFd, names, limit);
}

// Listing attributes counts with reading them, so getxattr faults reach both.
ssize_t FaultyFileSystem::listXattr(int fd, char* list, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::getxattr)) {
        errno = error;
        return -1;
    }
    return FileSystem::listXattr(fd, list, size);
}

ssize_t FaultyFileSystem::listXattrAt(const char* path, char* list, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::getxattr)) {
        errno = error;
        return -1;
    }
    return FileSystem::listXattrAt(path, list, size);
}

ssize_t FaultyFileSystem::getXattr(int fd, const char* name, void* value, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::getxattr)) {
        errno = error;
        return -1;
    }
    return FileSystem::getXattr(fd, name, value, size);
}

// Counts as a disk change, so a crash can fall between writing a file and writing its attributes.
int FaultyFileSystem::setXattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::setxattr, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::setXattr(fd, name, value, size, flags);
}

ssize_t FaultyFileSystem::getXattrAt(const char* path, const char* name, void* value, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::getxattr)) {
        errno = error;
        return -1;
    }
    return FileSystem::getXattrAt(path, name, value, size);
}

ssize_t FaultyFileSystem::getXattrRelative(int dirFd, const char* path, const char* name, void* value, size_t size)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::getxattr)) {
        errno = error;
        return -1;
    }
    return FileSystem::getXattrRelative(dirFd, path, name, value, size);
}

int FaultyFileSystem::setXattrAt(const char* path, const char* name, const void* value, size_t size, int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::setxattr, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::setXattrAt(path, name, value, size, flags);
}

// Removal belongs to the setxattr kind, as both change the attributes on disk.
int FaultyFileSystem::removeXattrAt(const char* path, const char* name)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::setxattr, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::removeXattrAt(path, name);
}

// Counted as one setxattr call, however much work the copy takes underneath.
int FaultyFileSystem::copyAcl(int fromFd, int toFd, bool isDirectory)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::setxattr, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::copyAcl(fromFd, toFd, isDirectory);
}

// Owner, mode and time changes share the metadata kind, so nth runs across them in the order they
// are made.
int FaultyFileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::metadata, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::fchown(fd, owner, group);
}

int FaultyFileSystem::fchmod(int fd, mode_t mode)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::metadata, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::fchmod(fd, mode);
}

int FaultyFileSystem::chmodAt(int dirFd, const char* path, mode_t mode)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::metadata, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::chmodAt(dirFd, path, mode);
}

int FaultyFileSystem::futimens(int fd, const struct timespec times[2])
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::metadata, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::futimens(fd, times);
}

int FaultyFileSystem::chownAt(int dirFd, const char* path, uid_t owner, gid_t group, int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::metadata, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::chownAt(dirFd, path, owner, group, flags);
}

// Unlike futimens this takes a path, but it does not pass through the path holds; only a hold on
// the metadata kind delays it.
int FaultyFileSystem::utimensAt(int dirFd, const char* path, const struct timespec times[2], int flags)
{
    const CallUnderWay underWay(callsUnderWay_);
    if (const int error = intercept(FileCall::metadata, true)) {
        errno = error;
        return -1;
    }
    return FileSystem::utimensAt(dirFd, path, times, flags);
}

} // namespace qs::test
