/*
 * Checks that removing a tree deletes symbolic links themselves and leaves their targets alone,
 * and that a failure is thrown with its errno and path. The first case works on real links, the
 * second injects a failing unlink.
 */
#include "platform/files/FileSystemRemoval.h"
#include "platform/foundation/Error.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

} // namespace

TEST(FileSystemRemoval, NeverFollowsSymbolicLinks)
{
    TempDir dir;
    dir.write("keep/precious.txt", "x");
    dir.write("doomed/file.txt", "y");
    dir.mkdir("doomed/sub");
    ::symlink((dir / "keep").c_str(), (dir / "doomed/sub/link-to-folder").c_str());
    ::symlink((dir / "keep/precious.txt").c_str(), (dir / "doomed/link-to-file").c_str());
    ::symlink((dir / "keep").c_str(), (dir / "top-link").c_str());
    // The links sit in the tree's root, in a subfolder and, as top-link, at the item passed in.
    // Following one of them would reach the contents of keep.
    FileSystemRemoval::removeItem(url(dir / "doomed"));
    FileSystemRemoval::removeItem(url(dir / "top-link"));
    EXPECT_FALSE(std::filesystem::exists(dir / "doomed"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "top-link"));
    EXPECT_EQ(readFile(dir / "keep/precious.txt"), "x");
}

TEST(FileSystemRemoval, ReportsTheFirstFailureWithItsPath)
{
    TempDir dir;
    dir.write("doomed/a/file.txt", "y");
    FaultyFileSystem fs;
    fs.fail(FileCall::unlink, 1, EIO);
    ScopedFileSystem installed(fs);
    try {
        FileSystemRemoval::removeItem(url(dir / "doomed"));
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EIO);
        // The path names the folder inside the tree where removal stopped, not the item that was
        // passed in.
        EXPECT_EQ(error.path(), dir / "doomed/a");
    }
}
