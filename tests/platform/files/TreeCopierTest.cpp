#include "platform/files/TreeCopier.h"
#include "platform/foundation/Error.h"
#include "support/FaultyFileSystem.h"
#include "support/SampleTrees.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

int copyError(const std::string& from, const std::string& to)
{
    try {
        TreeCopier().copy(url(from), url(to));
    } catch (const Error& error) {
        return error.posixCode().value_or(-1);
    }
    return 0;
}

// A folder of enough entries for its files to be copied on several threads: files of several
// modes, times, sizes and attributes, with a folder, a link and a pipe among them.
void makeManyEntries(const std::string& folder)
{
    makeSampleTree(folder);
    const mode_t modes[] = {0644, 0600, 0755, 0444};
    for (int i = 0; i < 40; ++i) {
        const std::string file = folder + "/file" + std::to_string(i);
        writeLargeFile(file, size_t(i) * 97);
        ::chmod(file.c_str(), modes[i % 4]);
        if (i % 5 == 0)
            ::setxattr(file.c_str(), "user.xdg.tags", "Red", 3, 0);
        const struct timespec times[2] = {{1'500'000'000 + i, i}, {1'500'000'000 + i, i}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
    ::mkfifo((folder + "/pipe").c_str(), 0640);
}

// The folder's entries in the order the file system lists them.
std::vector<std::string> listedOrder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Makes the first entry the folder lists a folder holding a file, by putting a folder in the
// place of the files listed first (a name keeps its place where the order is the names'
// hashes). Answers whether it came first.
bool folderListedFirst(const std::string& folder)
{
    for (size_t attempt = 0; attempt < 50; ++attempt) {
        const std::string first = folder + "/" + listedOrder(folder).front();
        if (std::filesystem::is_directory(first))
            return true;
        std::filesystem::remove(first);
        std::filesystem::create_directory(first);
        writeLargeFile(first + "/inner", 10);
    }
    return false;
}

// The message and path of what a copy throws, empty when it throws nothing.
std::string copyFailure(TreeCopier& copier, const std::string& from, const std::string& to)
{
    try {
        copier.copy(url(from), url(to));
    } catch (const Error& error) {
        return error.message().toStdString() + " at " + error.path().value_or("?");
    } catch (const CancellationError&) {
        return "cancelled";
    }
    return {};
}

} // namespace

TEST(TreeCopier, AFolderOfManyEntriesIsCopiedOnThreadsAsOnOne)
{
    TempDir dir;
    makeManyEntries(dir / "src");
    std::atomic<int> reporting{0};
    bool overlapped = false;
    std::set<std::string> reported;
    TreeCopier copier({nullptr, [&](const std::string& name, int64_t) {
                           overlapped = overlapped || reporting.fetch_add(1) > 0;
                           reported.insert(name);
                           reporting.fetch_sub(1);
                       }, {}});
    ASSERT_EQ(copyFailure(copier, dir / "src", dir / "dst"), "");
    EXPECT_EQ(snapshotTree(dir / "dst"), snapshotTree(dir / "src"));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(reported.count("file39"), 1U);
    EXPECT_FALSE(copier.leftOutUserAttributes());

    TreeCopier withoutAttributes({}, false);
    ASSERT_EQ(copyFailure(withoutAttributes, dir / "src", dir / "bare"), "");
    EXPECT_TRUE(withoutAttributes.leftOutUserAttributes());
    EXPECT_LE(::lgetxattr((dir / "bare/file5").c_str(), "user.xdg.tags", nullptr, 0), 0);

    // Cancelled midway: the copy stops with the cancellation, its threads gone.
    int asked = 0;
    TreeCopier cancelling({[&] { return ++asked > 20; }, {}, {}});
    EXPECT_EQ(copyFailure(cancelling, dir / "src", dir / "cancelled"), "cancelled");
}

// Whichever failure comes first in time, the error thrown is the one a copy on one thread
// throws: that of the first failing entry in the folder's order.
TEST(TreeCopier, AThreadedCopyFailsWithTheErrorOfTheFirstFailingEntry)
{
    struct Case {
        const char* what;
        FileCall kind;
        int errnum;
    };
    const Case cases[] = {
        {"every data step failing", FileCall::write, EIO},
        {"every owner, mode and time failing", FileCall::metadata, EIO},
        {"every attribute listing failing", FileCall::getxattr, EIO},
    };
    TempDir dir;
    makeManyEntries(dir / "src");
    // The first entry is left to the calling thread, which copies it after the threads have
    // met the failures of the files listed after it.
    if (!folderListedFirst(dir / "src"))
        GTEST_SKIP() << "this file system lists new entries last";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failures[2];
        for (const bool threaded : {false, true}) {
            FaultyFileSystem fs;
            if (threaded)
                fs.takeConcurrentCalls();
            fs.fail(c.kind, 1, c.errnum, true);
            const std::string target = dir / (std::string(threaded ? "threaded-" : "one-") + c.what);
            TreeCopier copier;
            ScopedFileSystem installed(fs);
            failures[threaded] = copyFailure(copier, dir / "src", target);
        }
        EXPECT_NE(failures[false], "");
        EXPECT_EQ(failures[true], failures[false]);
    }
}

TEST(TreeCopier, CopiesDataLinksModesTimesAndAttributes)
{
    TempDir dir;
    makeSampleTree(dir / "src");
    ::mkfifo((dir / "src/pipe").c_str(), 0640);
    ::chmod((dir / "src/Photos").c_str(), 0555); // a read-only folder still gets its contents
    ::setxattr((dir / "src/Photos").c_str(), "user.folder", "v", 1, 0);
    ::setxattr((dir / "src/notes.txt").c_str(), "trusted.x", "v", 1, 0); // not a user attribute
    ASSERT_EQ(copyError(dir / "src", dir / "dst"), 0);
    EXPECT_EQ(snapshotTree(dir / "dst"), snapshotTree(dir / "src"));
    struct stat source {}, copy {};
    ::lstat((dir / "src/Photos").c_str(), &source);
    ::lstat((dir / "dst/Photos").c_str(), &copy);
    EXPECT_EQ(source.st_mtim.tv_nsec, copy.st_mtim.tv_nsec); // folders are finished last
    EXPECT_EQ(source.st_mtim.tv_sec, copy.st_mtim.tv_sec);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "dst/pipe"));
    EXPECT_LT(::lgetxattr((dir / "dst/notes.txt").c_str(), "trusted.x", nullptr, 0), 0);
    ::chmod((dir / "src/Photos").c_str(), 0755);
    ::chmod((dir / "dst/Photos").c_str(), 0755);
}

TEST(TreeCopier, CopiesAccessControlLists)
{
    TempDir dir;
    dir.write("src/file.txt", "x");
    acl_t acl = acl_from_text("u::rw-,u:1234:r--,g::r--,m::r--,o::---");
    ASSERT_TRUE(acl);
    if (acl_set_file((dir / "src/file.txt").c_str(), ACL_TYPE_ACCESS, acl) != 0) {
        acl_free(acl);
        GTEST_SKIP() << "no ACLs here";
    }
    acl_t defaults = acl_from_text("u::rwx,u:1234:r-x,g::r-x,m::r-x,o::---");
    acl_set_file((dir / "src").c_str(), ACL_TYPE_DEFAULT, defaults);
    ASSERT_EQ(copyError(dir / "src", dir / "dst"), 0);
    acl_t copied = acl_get_file((dir / "dst/file.txt").c_str(), ACL_TYPE_ACCESS);
    char* text = acl_to_any_text(copied, nullptr, ',', 0);
    EXPECT_STREQ(text, "user::rw-,user:1234:r--,group::r--,mask::r--,other::---");
    acl_t copiedDefaults = acl_get_file((dir / "dst").c_str(), ACL_TYPE_DEFAULT);
    EXPECT_EQ(acl_entries(copiedDefaults), 5);
    acl_free(text);
    acl_free(copied);
    acl_free(copiedDefaults);
    acl_free(acl);
    acl_free(defaults);
}

TEST(TreeCopier, NeverReplacesAnything)
{
    TempDir dir;
    dir.write("src/a.txt", "new");
    dir.write("dst/a.txt", "old");
    EXPECT_EQ(copyError(dir / "src", dir / "dst"), EEXIST);
    dir.write("file", "new");
    dir.write("existing", "old");
    EXPECT_EQ(copyError(dir / "file", dir / "existing"), EEXIST);
    EXPECT_EQ(readFile(dir / "existing"), "old");
    ::symlink("/etc", (dir / "link").c_str());
    EXPECT_EQ(copyError(dir / "file", dir / "link"), EEXIST); // not written through the link
}

TEST(TreeCopier, MetadataTheTargetCannotKeepIsLeftOutButDataFailuresStop)
{
    struct Case {
        const char* what;
        FileCall kind;
        int nth;
        int errnum;
        int expected;
    };
    const Case cases[] = {
        {"owner not permitted", FileCall::metadata, 1, EPERM, 0},
        {"attributes unsupported", FileCall::setxattr, 1, EOPNOTSUPP, 0},
        {"attribute refused for lack of space", FileCall::setxattr, 1, ENOSPC, ENOSPC},
        {"mode failing with an I/O error", FileCall::metadata, 2, EIO, EIO},
        {"copy_file_range refused: read and write instead", FileCall::write, 1, EXDEV, 0},
        {"write failure after the fallback", FileCall::write, 2, ENOSPC, ENOSPC},
        {"close of the copy reporting a late write error", FileCall::close, 1, EIO, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("src", "contents");
        ::setxattr((dir / "src").c_str(), "user.a", "v", 1, 0);
        FaultyFileSystem fs;
        fs.fail(c.kind, c.nth, c.errnum);
        if (c.kind == FileCall::write && c.nth == 2)
            fs.fail(FileCall::write, 1, EXDEV); // the fallback's own write fails next
        int result;
        {
            ScopedFileSystem installed(fs);
            result = copyError(dir / "src", dir / "dst");
        }
        EXPECT_EQ(result, c.expected);
        if (result == 0) {
            EXPECT_EQ(readFile(dir / "dst"), "contents");
        }
    }
}

TEST(TreeCopier, ProgressAndCancellationComeBetweenSteps)
{
    TempDir dir;
    writeLargeFile(dir / "big", (5 << 20) / 2);
    std::vector<int64_t> steps;
    TreeCopier({nullptr, [&](const std::string& name, int64_t bytes) {
                    EXPECT_EQ(name, "big");
                    steps.push_back(bytes);
                }, {}}).copy(url(dir / "big"), url(dir / "copy"));
    EXPECT_EQ(steps, (std::vector<int64_t>{1 << 20, 2 << 20, (5 << 20) / 2}));

    int asked = 0;
    TreeCopier cancelling({[&] { return ++asked > 2; }, {}, {}});
    EXPECT_THROW(cancelling.copy(url(dir / "big"), url(dir / "copy2")), CancellationError);
    EXPECT_EQ(std::filesystem::file_size(dir / "copy2"), size_t(1) << 20); // one step, then stop
}

// Only the data of a file with holes is copied: the copy has the same bytes and size and takes
// no more room than its source. A file system that cannot find the holes gets a whole copy.
TEST(TreeCopier, AFileWithHolesIsCopiedWithItsHoles)
{
    TempDir dir;
    dir.mkdir("src");
    writeSparseFile(dir / "src/sparse.img");
    ::truncate((dir / "src/sparse.img").c_str(), 24 << 20); // a longer hole at the end
    ::close(::open((dir / "src/holes-only.img").c_str(), O_WRONLY | O_CREAT, 0644));
    ::truncate((dir / "src/holes-only.img").c_str(), 8 << 20);
    dir.write("src/dense.txt", "dense");
    std::vector<std::pair<std::string, int64_t>> progress;
    TreeCopier({nullptr, [&](const std::string& name, int64_t bytes) { progress.emplace_back(name, bytes); }, {}})
        .copy(url(dir / "src"), url(dir / "dst"));
    EXPECT_EQ(snapshotTree(dir / "dst"), snapshotTree(dir / "src"));
    for (const char* name : {"sparse.img", "holes-only.img", "dense.txt"}) {
        SCOPED_TRACE(name);
        const std::string source = dir / ("src/" + std::string(name));
        const std::string copy = dir / ("dst/" + std::string(name));
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(source));
        EXPECT_TRUE(readFile(copy) == readFile(source));
        EXPECT_LE(allocatedBytes(copy), allocatedBytes(source) + sparseCopySlack);
        // The last report of a file names its whole size, holes included.
        const auto last = std::find_if(progress.rbegin(), progress.rend(), [&](const auto& p) { return p.first == name; });
        ASSERT_NE(last, progress.rend());
        EXPECT_EQ(last->second, int64_t(std::filesystem::file_size(source)));
    }
    EXPECT_EQ(allocatedBytes(dir / "dst/holes-only.img"), 0);

    FaultyFileSystem fs;
    fs.fail(FileCall::read, 1, EINVAL); // the first look for data: SEEK_DATA unknown here
    {
        ScopedFileSystem installed(fs);
        TreeCopier().copy(url(dir / "src/sparse.img"), url(dir / "whole.img"));
    }
    EXPECT_EQ(fs.injected(), 1);
    EXPECT_TRUE(readFile(dir / "whole.img") == readFile(dir / "src/sparse.img"));
}

TEST(TreeCopier, TellsWhetherUserAttributesWereLeftOut)
{
    struct Case {
        const char* what;
        bool tagged;
        bool userAttributes; // asked for
        int setError;        // what the target answers to setting one; 0 takes it
        bool leftOut;
    };
    const Case cases[] = {
        {"kept", true, true, 0, false},
        {"none asked for", true, false, 0, true},
        {"target without them", true, true, EOPNOTSUPP, true},
        {"nothing to leave out", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("src/inner.txt", "contents");
        if (c.tagged)
            ::setxattr((dir / "src/inner.txt").c_str(), "user.xdg.tags", "Red", 3, 0);
        FaultyFileSystem fs;
        if (c.setError)
            fs.fail(FileCall::setxattr, 1, c.setError, true);
        TreeCopier copier({}, c.userAttributes);
        {
            ScopedFileSystem installed(fs);
            copier.copy(url(dir / "src"), url(dir / "dst"));
        }
        EXPECT_EQ(copier.leftOutUserAttributes(), c.leftOut);
        EXPECT_EQ(::lgetxattr((dir / "dst/inner.txt").c_str(), "user.xdg.tags", nullptr, 0) > 0, c.tagged && !c.leftOut);
        EXPECT_EQ(fs.calls(FileCall::setxattr), c.tagged && c.userAttributes ? 1 : 0);
    }
}

TEST(TreeCopier, AFolderMountedInsideItselfStopsTheCopy)
{
    TempDir dir;
    dir.write("src/a.txt", "a");
    dir.mkdir("src/loop");
    if (::mount((dir / "src").c_str(), (dir / "src/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this process may not mount";
    const int result = copyError(dir / "src", dir / "dst");
    ::umount2((dir / "src/loop").c_str(), MNT_DETACH);
    EXPECT_EQ(result, ELOOP);
}
