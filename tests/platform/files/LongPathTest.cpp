/*
 * Tests paths longer than PATH_MAX against the code that opens folders, reads status, lists
 * entries, stores tags and watches for changes. The fixture builds a deep tree in a temporary
 * folder, and the tests set results for the long path beside fixed errors, a plain system call or
 * a count of calls. The counting test swaps the process's file system object and has to put the
 * old one back before its own goes out of scope.
 */
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileStatus.h"
#include "platform/files/InotifyService.h"
#include "platform/files/LongPath.h"
#include "platform/files/TagAttribute.h"

#include "support/DeepTree.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qs {
namespace {

// 40 levels of a 120-byte name: the deepest path is about 4,900 bytes, past the kernel's limit.
constexpr int deepLevels = 40;
// Each level adds 121 bytes with its slash, so 40 levels add 4,840 to the temporary folder's path,
// against a PATH_MAX of 4,096. A single name stays below NAME_MAX, so only the total is too long.
constexpr size_t deepNameLength = 120;

// The device and inode of an open descriptor.
std::pair<dev_t, ino_t> identityOf(int fd)
{
    // Zeroed so that a failed fstat, which the expectation reports, still gives a defined pair.
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    return {status.st_dev, status.st_ino};
}

class LongPathTest : public ::testing::Test {
protected:
    LongPathTest() { temp.write("plain.txt", "x"); }

    // Must stay declared before deep, whose initializer calls temp.path(). Members are destroyed
    // in reverse, so the tree also goes before the folder that holds it.
    test::TempDir temp;
    test::DeepTree deep {temp.path(), deepLevels, deepNameLength};
};

TEST_F(LongPathTest, OpensAFolderOfAnyLengthAndFailsAsTheWholePathWould)
{
    ASSERT_TRUE(LongPath::isTooLong(deep.path()));
    const std::string file = deep.write("file.txt", "text");
    struct Case {
        const char* name;
        std::string path;
        int error; // 0: opens
    };
    // The substr drops the temporary folder and its slash, which leaves the deep tail. Hung below
    // a missing folder or below plain.txt, that tail makes a long path fail at an early component
    // instead of at its end.
    const Case cases[] = {
        {"short path", temp.path(), 0},
        {"the root", "/", 0},
        {"past PATH_MAX", deep.path(), 0},
        {"past PATH_MAX with a trailing slash", deep.path() + "/", 0},
        {"a missing component", temp.path() + "/missing/" + deep.path().substr(temp.path().size() + 1), ENOENT},
        {"a missing last component past PATH_MAX", deep.path() + "/missing", ENOENT},
        {"a file in the middle", temp.path() + "/plain.txt/" + deep.path().substr(temp.path().size() + 1), ENOTDIR},
        {"a file at the end past PATH_MAX", file, ENOTDIR},
        {"a name longer than a file system allows", temp.path() + "/" + std::string(NAME_MAX + 1, 'n'), ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an errno left by an earlier case cannot pass for this one's.
        errno = 0;
        const int fd = LongPath::openFolder(c.path);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        // The kernel takes only the short paths whole, so only these can be checked against a
        // plain open. An equal device and inode show that both descriptors name the same folder.
        if (!LongPath::isTooLong(c.path)) {
            const int whole = ::open(c.path.c_str(), O_PATH | O_DIRECTORY);
            EXPECT_EQ(identityOf(fd), identityOf(whole));
            ::close(whole);
        }
        ::close(fd);
    }
}

TEST_F(LongPathTest, AShortPathTakesOneCallAndALongOneWalks)
{
    test::FaultyFileSystem counting;
    FileSystem* previous = FileSystem::install(&counting);
    EXPECT_TRUE(readFileStatus(temp.path(), FollowLinks::no));
    EXPECT_EQ(counting.calls(FileCall::open), 0);
    EXPECT_EQ(counting.calls(FileCall::stat), 1);
    const int folder = LongPath::openFolder(temp.path());
    EXPECT_EQ(counting.calls(FileCall::open), 1);
    // Closed through the counting object and not with ::close, so that this open has its partner
    // in the comparison of opens and closes below.
    counting.close(folder);

    const std::optional<FileStatus> deepStatus = readFileStatus(deep.path(), FollowLinks::no);
    // One open is already counted from openFolder above, so more than one means that the deep path
    // needed opens of its own.
    EXPECT_GT(counting.calls(FileCall::open), 1);
    EXPECT_EQ(counting.calls(FileCall::open), counting.calls(FileCall::close)) << "every folder of the walk is closed";
    // Restored before the ASSERT below, which returns from the test on failure and would leave a
    // pointer to a destroyed object installed.
    FileSystem::install(previous);
    ASSERT_TRUE(deepStatus);
    EXPECT_TRUE(deepStatus->isDirectory());
    EXPECT_GT(deepStatus->modificationDate, 0);
}

TEST_F(LongPathTest, ListingStatusTagsAndWatchesWorkPastThePathLimit)
{
    const std::string child = deep.mkdir("child");
    const std::string file = deep.write("note.txt", "hello");
    ASSERT_TRUE(LongPath::isTooLong(child));

    std::vector<std::string> names;
    for (const DirectoryEntry& entry : readDirectoryEntries(deep.path(), HiddenFiles::skip))
        names.push_back(entry.name);
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"child", "note.txt"}));
    EXPECT_TRUE(itemExists(file));
    EXPECT_FALSE(itemExists(deep.path() + "/gone"));
    int error = 0;
    EXPECT_FALSE(readFileStatus(deep.path() + "/gone", FollowLinks::no, &error));
    EXPECT_EQ(error, ENOENT);
    const std::optional<FileStatus> status = readFileStatus(file, FollowLinks::no);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, 5);

    // Tags are written and read by path.
    ASSERT_EQ(TagAttribute::write(file, {QStringLiteral("Red")}), 0);
    EXPECT_EQ(TagAttribute::read(file), QStringList {QStringLiteral("Red")});
    const int folder = LongPath::openFolder(deep.path());
    ASSERT_GE(folder, 0);
    // lgetxattr takes only a path, and the full one is too long for the kernel. The descriptor's
    // link in /proc stands for the deep folder in a few bytes, so the attribute is read without
    // TagAttribute's help.
    const std::string shortPath = "/proc/self/fd/" + std::to_string(folder) + "/note.txt";
    // The attribute holds three bytes and no terminator; the zeroed buffer supplies the one that
    // EXPECT_STREQ needs.
    char stored[16] {};
    EXPECT_EQ(::lgetxattr(shortPath.c_str(), "user.xdg.tags", stored, sizeof stored), 3);
    EXPECT_STREQ(stored, "Red");
    ::close(folder);

    // A watch on the deep folder hears a file made in it.
    InotifyService events;
    std::uint32_t heard = 0;
    // Neither a descriptor nor the usual -1, so a callback that never ran fails the check below
    // too.
    int answer = -2;
    InotifyWatch watch = events.watch(
        deep.path(), [&](std::uint32_t mask) { heard |= mask; }, [&](int watchDescriptor, int) { answer = watchDescriptor; });
    events.settle();
    EXPECT_GE(answer, 0);
    deep.write("new.txt", "");
    events.readEvents();
    EXPECT_TRUE(heard & IN_CREATE);
}

} // namespace
} // namespace qs
