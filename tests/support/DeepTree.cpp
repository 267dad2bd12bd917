/*
 * Builds and removes folder chains whose full path may be too long to hand to the kernel in one
 * piece. Creation works on one name at a time relative to an open descriptor, and the deepest
 * folder is later reached again by walking through LongPath. The string path_ is kept for callers
 * and for that walk.
 */
#include "support/DeepTree.h"

#include "platform/files/FileSystemRemoval.h"
#include "platform/files/LongPath.h"
#include "platform/foundation/GuiThreadDiskGuard.h"

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::test {

namespace {

// Makes each folder of a relative path inside dirFd (made or found) and answers the last one open.
int makeFolders(int dirFd, const std::string& relativePath)
{
    // The loop closes each level as it moves on, so it works on a duplicate and dirFd stays open
    // for the caller.
    int folder = ::dup(dirFd);
    size_t start = 0;
    while (folder >= 0 && start < relativePath.size()) {
        // Without a further slash, find gives npos and the minimum takes the rest. "a/b" yields
        // "a", then "b", and then start is 4, past the size of 3.
        const size_t slash = std::min(relativePath.find('/', start), relativePath.size());
        const std::string name = relativePath.substr(start, slash - start);
        start = slash + 1;
        // A folder that already exists is accepted, so a second call can extend an earlier path.
        if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdirat failed for " + name);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        throw std::runtime_error("cannot open a level of " + relativePath);
    return folder;
}

// The deepest folder, opened by walking to it.
int openDeepest(const std::string& path)
{
    const GuiThreadDiskGuard::Allowance allow("a test's deep tree");
    const int folder = LongPath::openFolder(path);
    if (folder < 0)
        throw std::runtime_error("cannot reach " + path);
    return folder;
}

} // namespace

// With 3 levels and a name length of 2, the chain is "dd/dd/dd" and path_ is base followed by
// "/dd/dd/dd".
DeepTree::DeepTree(const std::string& base, int levels, size_t nameLength)
    : base_(base)
    , name_(nameLength, 'd')
    , path_(base)
{
    const int top = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        throw std::runtime_error("cannot open " + base);
    std::string chain;
    for (int level = 0; level < levels; ++level) {
        chain += (level ? "/" : "") + name_;
        path_ += "/" + name_;
    }
    ::close(makeFolders(top, chain));
    ::close(top);
}

DeepTree::~DeepTree()
{
    const GuiThreadDiskGuard::Allowance allow("a test's deep tree");
    // A destructor is noexcept by default, so an exception leaving it would end the test process.
    try {
        // Removing the topmost folder of the chain takes the rest with it, and base itself stays.
        FileSystemRemoval::removeItem(FileURL::fromPath(base_ + "/" + name_, true));
    } catch (...) {
    }
}

std::string DeepTree::mkdir(const std::string& relativePath) const
{
    const int deepest = openDeepest(path_);
    ::close(makeFolders(deepest, relativePath));
    ::close(deepest);
    return path_ + "/" + relativePath;
}

std::string DeepTree::write(const std::string& name, const std::string& contents) const
{
    const int deepest = openDeepest(path_);
    const int file = ::openat(deepest, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(deepest);
    // A short write counts as a failure too, so a returned path has its whole contents.
    if (file < 0 || ::write(file, contents.data(), contents.size()) != ssize_t(contents.size()))
        throw std::runtime_error("cannot write " + name);
    ::close(file);
    return path_ + "/" + name;
}

} // namespace qs::test
