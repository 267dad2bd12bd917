#include "info/ImmutableFlag.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::ImmutableFlag {

namespace {

// An open descriptor of the regular file or folder at the path, or -errno. The item is first
// taken as a bare path descriptor (which opens nothing), checked, then opened again through
// that very descriptor, so the item checked is the item opened.
int openFileOrFolder(const std::string& path)
{
    const int pathOnly = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pathOnly < 0)
        return -errno;
    struct stat status {};
    if (::fstat(pathOnly, &status) != 0) {
        const int error = errno;
        ::close(pathOnly);
        return -error;
    }
    if (S_ISLNK(status.st_mode) || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
        ::close(pathOnly);
        return S_ISLNK(status.st_mode) ? -ELOOP : -EINVAL;
    }
    const std::string reopen = "/proc/self/fd/" + std::to_string(pathOnly);
    const int descriptor = ::open(reopen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    ::close(pathOnly);
    return descriptor < 0 ? -error : descriptor;
}

} // namespace

std::optional<bool> read(const std::string& path)
{
    const int descriptor = openFileOrFolder(path);
    if (descriptor < 0)
        return std::nullopt;
    int flags = 0;
    const int result = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags);
    ::close(descriptor);
    if (result != 0)
        return std::nullopt;
    return (flags & FS_IMMUTABLE_FL) != 0;
}

int set(const std::string& path, bool locked)
{
    const int descriptor = openFileOrFolder(path);
    if (descriptor < 0)
        return -descriptor;
    int flags = 0;
    int error = 0;
    if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) != 0)
            error = errno;
    }
    ::close(descriptor);
    return error;
}

} // namespace qs::ImmutableFlag
