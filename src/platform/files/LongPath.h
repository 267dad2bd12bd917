#pragma once

#include "platform/files/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include <fcntl.h>

namespace qs::LongPath {

// The kernel refuses a path argument of PATH_MAX bytes or more (the limit counts the final NUL),
// however deep a folder may be made by creating one level at a time.
inline bool isTooLong(std::string_view path)
{
    return path.size() >= PATH_MAX;
}

// Opens the folder at `path` (O_PATH | O_DIRECTORY | O_CLOEXEC) whatever its length: one call
// when the path fits the kernel's limit, else a walk from the longest prefix that fits through
// the rest, each step relative to the folder the one before opened. Answers the descriptor, or
// -1 with errno set as the whole path's lookup would set it (ENOENT for a missing component,
// ENOTDIR for a file in the middle, ENAMETOOLONG for a name longer than the file system allows).
int openFolder(std::string_view path);

// The folder that holds the last component of a path, opened by openFolder(), and that
// component: the pair every *at call takes in place of a path too long to give whole.
struct Anchor {
    FileDescriptor folder;
    std::string name;
};

// Splits `path` and opens its folder; `folder` is closed (errno set) when it cannot be opened.
Anchor anchor(std::string_view path);

// Makes call(dirFd, relativePath) for `path`: one call on the whole path with AT_FDCWD (the
// fast path, and the one every ordinary path takes), or, when the path is too long for the
// kernel or the call answered ENAMETOOLONG, one call on the last component relative to its
// folder. Answers what the call answers, errno kept.
template <typename Call>
auto at(const std::string& path, Call call) -> decltype(call(AT_FDCWD, path.c_str()))
{
    if (!isTooLong(path)) {
        auto result = call(AT_FDCWD, path.c_str());
        if (result >= 0 || errno != ENAMETOOLONG)
            return result;
    }
    Anchor anchored = anchor(path);
    if (!anchored.folder.isOpen())
        return -1;
    auto result = call(anchored.folder.get(), anchored.name.c_str());
    const int error = errno;
    anchored.folder.reset();
    errno = error;
    return result;
}

// For calls that take nothing but a path (extended attributes by path, inotify watches): makes
// call(path) on the path itself, or, when it is too long, on a short path through the process's
// descriptor of its folder ("/proc/self/fd/N/name"). Answers what the call answers, errno kept.
template <typename Call>
auto byPath(const std::string& path, Call call) -> decltype(call(path.c_str()))
{
    if (!isTooLong(path)) {
        auto result = call(path.c_str());
        if (result >= 0 || errno != ENAMETOOLONG)
            return result;
    }
    Anchor anchored = anchor(path);
    if (!anchored.folder.isOpen())
        return -1;
    const std::string shortPath = "/proc/self/fd/" + std::to_string(anchored.folder.get()) + "/" + anchored.name;
    auto result = call(shortPath.c_str());
    const int error = errno;
    anchored.folder.reset();
    errno = error;
    return result;
}

} // namespace qs::LongPath
