#include "platform/files/FileSystemMoves.h"

#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>

namespace qs::FileSystemMoves {

namespace {

bool exists(FileSystem& fs, const FileURL& url)
{
    struct stat status {};
    return fs.statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Moves a file by giving it its new name as a hard link, then removing the old name. The link
// fails with EEXIST when the name is taken, so nothing is ever replaced.
// Answers false (errno set) when the file system has no hard links.
bool moveByLinking(FileSystem& fs, const FileURL& from, const FileURL& to)
{
    if (fs.linkAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
            return false;
        throwPosixError(errno, to.path());
    }
    if (fs.unlinkAt(AT_FDCWD, from.c_str(), 0) != 0) {
        // Both names now lead to the file; take the new one back so the move did nothing.
        const int error = errno;
        fs.unlinkAt(AT_FDCWD, to.c_str(), 0);
        throwPosixError(error, from.path());
    }
    return true;
}

void moveAfterCheckingDestination(FileSystem& fs, const FileURL& from, const FileURL& to)
{
    if (exists(fs, to))
        throwPosixError(EEXIST, to.path());
    if (fs.renameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        throwPosixError(errno, from.path());
}

void moveOnce(FileSystem& fs, const FileURL& from, const FileURL& to)
{
    if (fs.renameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        throwPosixError(error, error == EEXIST ? to.path() : from.path());

    // EINVAL also answers a folder moved into itself; the fallbacks below meet the same refusal.
    struct stat status {};
    if (fs.statAt(AT_FDCWD, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, from.path());
    if (!S_ISDIR(status.st_mode) && moveByLinking(fs, from, to))
        return;
    moveAfterCheckingDestination(fs, from, to);
}

// The mode of a folder its owner may not write to, or nothing for anything else.
std::optional<mode_t> readOnlyFolderMode(FileSystem& fs, const FileURL& url)
{
    struct stat status {};
    if (fs.statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
        || (status.st_mode & S_IWUSR))
        return std::nullopt;
    return status.st_mode & 07777;
}

} // namespace

void moveItem(const FileURL& from, const FileURL& to)
{
    FileSystem& fs = FileSystem::current();
    std::optional<mode_t> mode;
    try {
        moveOnce(fs, from, to);
        return;
    } catch (const Error& error) {
        // A folder that moves to another parent has its ".." entry rewritten, which takes
        // write permission on the folder itself: a read-only folder is made writable for the
        // move and gets its mode back in its new place. Its contents are not touched.
        if (error.posixCode() != EACCES)
            throw;
        mode = readOnlyFolderMode(fs, from);
        if (!mode || fs.chmodAt(AT_FDCWD, from.c_str(), *mode | S_IWUSR) != 0)
            throw;
    }
    try {
        moveOnce(fs, from, to);
    } catch (...) {
        fs.chmodAt(AT_FDCWD, from.c_str(), *mode);
        throw;
    }
    fs.chmodAt(AT_FDCWD, to.c_str(), *mode);
}

void renameChangingCase(const FileURL& from, const FileURL& to)
{
    FileSystem& fs = FileSystem::current();
    struct stat fromStatus {}, toStatus {};
    if (fs.statAt(AT_FDCWD, from.c_str(), &fromStatus, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, from.path());
    if (fs.statAt(AT_FDCWD, to.c_str(), &toStatus, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            throwPosixError(errno, to.path());
        moveItem(from, to); // the other name is gone: an ordinary move
        return;
    }
    if (fromStatus.st_dev != toStatus.st_dev || fromStatus.st_ino != toStatus.st_ino)
        throwPosixError(EEXIST, to.path());
    if (fs.renameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        throwPosixError(errno, from.path());
}

} // namespace qs::FileSystemMoves
