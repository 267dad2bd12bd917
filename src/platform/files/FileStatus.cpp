/*
 * Turns one statx answer into a FileStatus record: statxOf makes the call through the current
 * FileSystem, then statusOf converts the kernel's buffer. The two readers share these steps and
 * differ in how they reach the item, through LongPath::at or from an open folder. The existence
 * test and the real-path lookup build no record.
 */
#include "platform/files/FileStatus.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

namespace {

// Everything a record needs in one call; the birth time is asked for and used only when
// the file system reports it back in stx_mask.
constexpr unsigned statxFields = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_ATIME
    | STATX_MTIME | STATX_CTIME | STATX_INO | STATX_SIZE | STATX_BTIME;

// Whole seconds move to the 2001 epoch before the fraction is added: 978307201 s and 500000000 ns
// give 1.5. Earlier times come out negative.
double toDate(const struct statx_timestamp& time)
{
    return double(time.tv_sec) - secondsFromUnixEpochTo2001 + double(time.tv_nsec) * 1e-9;
}

FileStatus::Type typeOf(uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileStatus::Type::regular;
    case S_IFDIR:
        return FileStatus::Type::directory;
    case S_IFLNK:
        return FileStatus::Type::symbolicLink;
    default:
        return FileStatus::Type::other;
    }
}

int statxOf(int dirFd, const char* path, FollowLinks follow, struct statx& buffer)
{
    const int flags = AT_STATX_SYNC_AS_STAT | (follow == FollowLinks::no ? AT_SYMLINK_NOFOLLOW : 0);
    return FileSystem::current().statxAt(dirFd, path, flags, statxFields, &buffer);
}

FileStatus statusOf(const struct statx& buffer)
{
    FileStatus status;
    status.type = typeOf(buffer.stx_mode);
    status.mode = buffer.stx_mode;
    status.uid = buffer.stx_uid;
    status.gid = buffer.stx_gid;
    status.inode = buffer.stx_ino;
    // Widened before the shift, as a 32-bit value cannot be shifted by 32. Device 8:1 becomes
    // 0x800000001, which is not how st_dev packs the pair, so the two must not be compared.
    status.device = (uint64_t(buffer.stx_dev_major) << 32) | buffer.stx_dev_minor;
    status.linkCount = buffer.stx_nlink;
    status.size = int64_t(buffer.stx_size);
    status.modificationDate = toDate(buffer.stx_mtime);
    status.accessDate = toDate(buffer.stx_atime);
    status.statusChangeDate = toDate(buffer.stx_ctime);
    // Without this test an unreported birth time would pass for a real date.
    if (buffer.stx_mask & STATX_BTIME)
        status.creationDate = toDate(buffer.stx_btime);
    return status;
}

} // namespace

std::optional<FileStatus> readFileStatus(const std::string& path, FollowLinks follow, int* error)
{
    struct statx buffer {};
    if (LongPath::at(path, [&](int dirFd, const char* relative) { return statxOf(dirFd, relative, follow, buffer); })
        != 0) {
        // Read before another call can change errno. On success *error is left as it was.
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return statusOf(buffer);
}

std::optional<FileStatus> readFileStatusAt(int dirFd, const char* path, FollowLinks follow, int* error)
{
    struct statx buffer {};
    if (statxOf(dirFd, path, follow, buffer) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return statusOf(buffer);
}

// Any failure of the stat answers false, not only a missing item.
bool itemExists(const std::string& path)
{
    struct stat ignored {};
    return LongPath::at(path, [&](int dirFd, const char* relative) {
        return FileSystem::current().statAt(dirFd, relative, &ignored, AT_SYMLINK_NOFOLLOW);
    }) == 0;
}

std::optional<std::string> resolvedRealPath(const std::string& path)
{
    // Given a null buffer, realpath allocates one of the needed length, which has to go back
    // through free().
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace qs
