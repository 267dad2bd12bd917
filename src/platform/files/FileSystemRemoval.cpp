#include "platform/files/FileSystemRemoval.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/PosixError.h"

#include <cerrno>

#include <fcntl.h>

namespace qs::FileSystemRemoval {

namespace {

// What the owner needs on a folder to take its entries out: list, search and write.
constexpr mode_t kOwnerRights = S_IRWXU;

// Opens the folder named name in dirFd (status is its own) to remove its entries. A folder
// whose owner lacks the rights for that (a copy of a read-only folder, or one in the Trash) is
// given them first: only what the program itself is about to delete is ever removed this way.
// A refusal of that change shows up as the removal's own failure.
FileDescriptor openForEmptying(FileSystem& fs, int dirFd, const char* name, const struct stat& status,
                               const std::string& path)
{
    const bool lacksRights = (status.st_mode & kOwnerRights) != kOwnerRights;
    const mode_t rights = (status.st_mode & 07777) | kOwnerRights;
    FileDescriptor folder(fs.openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.isOpen() && errno == EACCES && lacksRights) {
        // Not even listable: the change goes by name, then the folder opens.
        fs.chmodAt(dirFd, name, rights);
        folder = FileDescriptor(fs.openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    } else if (folder.isOpen() && lacksRights) {
        fs.fchmod(folder.get(), rights);
    }
    if (!folder.isOpen())
        throwPosixError(errno, path);
    return folder;
}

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
        FileDescriptor child = openForEmptying(fs, dirFd, name.c_str(), status, childPath);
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
    FileDescriptor folder = openForEmptying(fs, AT_FDCWD, url.c_str(), status, url.path());
    removeContents(fs, folder.get(), url.path());
    folder.reset();
    if (fs.unlinkAt(AT_FDCWD, url.c_str(), AT_REMOVEDIR) != 0)
        throwPosixError(errno, url.path());
}

} // namespace qs::FileSystemRemoval
