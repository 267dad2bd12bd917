/*
 * Makes an alias by checking that the item exists and then linking to its standardized path.
 */
#include "platform/files/AliasFiles.h"

#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <cerrno>

#include <fcntl.h>

namespace qs::AliasFiles {

void write(const FileURL& item, const FileURL& aliasPath)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    // The item itself is examined, not its target, so a dangling link can be aliased too.
    if (fs.statAt(AT_FDCWD, item.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, item.path());
    if (fs.symlinkAt(item.standardized().c_str(), AT_FDCWD, aliasPath.c_str()) != 0)
        throwPosixError(errno, aliasPath.path());
}

} // namespace qs::AliasFiles
