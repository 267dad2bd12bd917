#include "platform/files/FileSystemRemoval.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/PosixError.h"

#include <cerrno>

#include <fcntl.h>

namespace qs::FileSystemRemoval {

namespace {

// Removes everything inside the open folder dirFd (whose path is for error messages only).
void removeContents(FileSystem& fs, int dirFd, const std::string& path)
{
    std::vector<std::string> names;
    if (fs.readDirectory(dirFd, names) != 0)
        throwPosixError(errno, path);
    for (const std::string& name : names) {
        const std::string childPath = path + "/" + name;
        // Unlinking a folder fails with EISDIR; only then is it opened and emptied.
        if (fs.unlinkAt(dirFd, name.c_str(), 0) == 0)
            continue;
        if (errno != EISDIR && errno != EPERM)
            throwPosixError(errno, childPath);
        struct stat status {};
        if (fs.statAt(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            throwPosixError(errno, childPath);
        if (!S_ISDIR(status.st_mode))
            throwPosixError(EPERM, childPath);
        FileDescriptor child(fs.openAt(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!child.isOpen())
            throwPosixError(errno, childPath);
        removeContents(fs, child.get(), childPath);
        child.reset();
        if (fs.unlinkAt(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
            throwPosixError(errno, childPath);
    }
}

} // namespace

void removeItem(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    if (fs.statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, url.path());
    if (!S_ISDIR(status.st_mode)) {
        if (fs.unlinkAt(AT_FDCWD, url.c_str(), 0) != 0)
            throwPosixError(errno, url.path());
        return;
    }
    FileDescriptor folder(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.isOpen())
        throwPosixError(errno, url.path());
    removeContents(fs, folder.get(), url.path());
    folder.reset();
    if (fs.unlinkAt(AT_FDCWD, url.c_str(), AT_REMOVEDIR) != 0)
        throwPosixError(errno, url.path());
}

} // namespace qs::FileSystemRemoval
