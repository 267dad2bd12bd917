/*
 * Checks that moving an item never replaces one that already has the target name, whether the file
 * system offers a rename that refuses to replace or not. FaultyFileSystem makes chosen system
 * calls fail and counts calls, and it is in force for as long as its ScopedFileSystem lives. That
 * drives a move through its fallbacks, from the flagged rename to a hard link and then to a
 * checked plain rename.
 */
#include "platform/files/FileSystemMoves.h"
#include "platform/foundation/Error.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

// Turns the outcome into a number: 0 for success, the errno of the Error thrown, or -1 for an
// Error that carries none.
int moveError(const std::string& from, const std::string& to)
{
    try {
        FileSystemMoves::moveItem(url(from), url(to));
    } catch (const Error& error) {
        return error.posixCode().value_or(-1);
    }
    return 0;
}

} // namespace

TEST(FileSystemMoves, NeverReplacesWithOrWithoutTheNoReplaceFlag)
{
    // EINVAL on the first rename: a file system that refuses RENAME_NOREPLACE.
    for (const bool flagRefused : {false, true}) {
        SCOPED_TRACE(flagRefused ? "flag refused" : "flag taken");
        TempDir dir;
        dir.write("a.txt", "mine");
        dir.write("b.txt", "theirs");
        dir.mkdir("folder");
        dir.mkdir("other");
        FaultyFileSystem fs;
        if (flagRefused)
            fs.fail(FileCall::rename, 1, EINVAL, true);
        ScopedFileSystem installed(fs);
        EXPECT_EQ(moveError(dir / "a.txt", dir / "b.txt"), EEXIST);
        // A plain rename would replace an empty folder without complaint, so EEXIST shows that the
        // target was really checked.
        EXPECT_EQ(moveError(dir / "folder", dir / "other"), EEXIST);
        EXPECT_EQ(moveError(dir / "a.txt", dir / "c.txt"), 0);
        EXPECT_EQ(readFile(dir / "b.txt"), "theirs");
        EXPECT_EQ(readFile(dir / "c.txt"), "mine");
        EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    }
}

TEST(FileSystemMoves, FallbacksWhenTheFlagIsRefused)
{
    TempDir dir;
    dir.write("a.txt", "mine");
    dir.write("folder/inner", "x");
    struct stat before {};
    ::stat((dir / "a.txt").c_str(), &before);
    FaultyFileSystem fs;
    fs.fail(FileCall::rename, 1, EINVAL);
    {
        ScopedFileSystem installed(fs);
        FileSystemMoves::moveItem(url(dir / "a.txt"), url(dir / "b.txt"));
    }
    EXPECT_EQ(fs.calls(FileCall::link), 1); // a file moves by linking, which refuses a taken name
    struct stat after {};
    ::stat((dir / "b.txt").c_str(), &after);
    // The same inode proves that the file was moved and not copied. A link count of 1 proves that
    // the old name was removed after linking; otherwise it would be 2.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);

    // A folder, or a file system without hard links: checked, then renamed plainly.
    FaultyFileSystem noLinks;
    noLinks.fail(FileCall::rename, 1, EINVAL);
    // With the flagged rename and the link both failing, the second rename call, made without the
    // flag, has to do the move.
    noLinks.fail(FileCall::link, 1, EPERM);
    {
        ScopedFileSystem installed(noLinks);
        FileSystemMoves::moveItem(url(dir / "b.txt"), url(dir / "c.txt"));
    }
    EXPECT_EQ(readFile(dir / "c.txt"), "mine");
    // A folder moved into itself is still refused by the plain rename.
    FaultyFileSystem refused;
    refused.fail(FileCall::rename, 1, EINVAL);
    ScopedFileSystem installed(refused);
    // The injected EINVAL is used up by the first rename. The one expected here comes from the
    // system's answer to the plain rename.
    EXPECT_EQ(moveError(dir / "folder", dir / "folder/inside"), EINVAL);
    EXPECT_EQ(moveError(dir / "folder", dir / "moved"), 0);
    EXPECT_EQ(readFile(dir / "moved/inner"), "x");
}

TEST(FileSystemMoves, CrossingFileSystemsIsReportedForTheCopyPath)
{
    // /dev/shm is usually a memory file system of its own, apart from the normal temporary
    // directory. Where both share a device there is nothing to cross, and the test is skipped.
    TempDir here, there("/dev/shm");
    here.write("a.txt", "x");
    struct stat a {}, b {};
    ::stat(here.path().c_str(), &a);
    ::stat(there.path().c_str(), &b);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP();
    // The error reaches the caller unchanged, and the source must still be there, since a copy
    // would start from it.
    EXPECT_EQ(moveError(here / "a.txt", there / "a.txt"), EXDEV);
    EXPECT_TRUE(std::filesystem::exists(here / "a.txt"));
}

TEST(FileSystemMoves, CaseOnlyRenameNeedsTheSameInode)
{
    TempDir dir;
    // On a case-sensitive file system these are two files with two inodes, so the rename must
    // refuse. Once README.txt is gone, the same call goes through.
    dir.write("readme.txt", "mine");
    dir.write("README.txt", "theirs");
    EXPECT_THROW(FileSystemMoves::renameChangingCase(url(dir / "readme.txt"), url(dir / "README.txt")), Error);
    EXPECT_EQ(readFile(dir / "README.txt"), "theirs");
    std::filesystem::remove(dir / "README.txt");
    FileSystemMoves::renameChangingCase(url(dir / "readme.txt"), url(dir / "README.txt"));
    EXPECT_EQ(readFile(dir / "README.txt"), "mine");
}
