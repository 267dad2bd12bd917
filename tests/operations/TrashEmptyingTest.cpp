#include "operations/FullDiskAccess.h"
#include "operations/TrashEmptying.h"
#include "support/FaultyFileSystem.h"
#include "support/TreeSnapshot.h"
#include "TrashTestScene.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

using namespace qs;
using namespace qs::test;

namespace {

int64_t allocated(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return int64_t(status.st_blocks) * 512;
}

bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

} // namespace

TEST(TrashEmptying, MeasuresAndDeletesWhatWasMeasuredOnly)
{
    TrashScene scene;
    const auto empty = TrashEmptying::scope(scene.homeTrash());
    EXPECT_FALSE(empty); // no trash folder yet: cannot be listed
    EXPECT_EQ(TrashEmptying::empty(scene.homeTrash(), {}).failures,
              QStringList{"The Trash could not be read."});

    const std::string folder = scene.files.mkdir("Folder");
    scene.files.write("Folder/a", std::string(10000, 'a'));
    scene.files.write("Folder/sub/b", std::string(70000, 'b'));
    ::symlink("a", (scene.files / "Folder/link").c_str());
    scene.trash({folder, scene.files.write(".hidden", "h"), scene.files.write("file.txt", "f")});
    writeFile(scene.homeFiles() + "/.DS_Store", std::string(5000, 'd'));
    const std::string trashed = scene.homeFiles() + "/Folder";
    const int64_t bytes = allocated(trashed + "/a") + allocated(trashed + "/sub/b")
        + allocated(scene.homeFiles() + "/.hidden") + allocated(scene.homeFiles() + "/file.txt");

    const auto scope = TrashEmptying::scope(scene.homeTrash());
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->items, 3);
    EXPECT_EQ(scope->bytes, bytes);

    // A locked file deep inside goes with its folder (ext4 keeps the immutable flag).
    const bool locked = setImmutable(trashed + "/sub/b", true);
    // Trashed while the question was open: not deleted unasked, even under a measured name
    // whose item left meanwhile.
    const auto later = scene.trash({scene.files.write("later.txt")});
    std::filesystem::remove(scene.homeFiles() + "/file.txt");
    std::filesystem::remove(scene.home / "Trash/info/file.txt.trashinfo");
    const auto reused = scene.trash({scene.files.write("file.txt", "new")});
    ASSERT_EQ(reused.trashed[0].trashedAt.path(), scene.homeFiles() + "/file.txt");

    int asked = 0;
    const auto outcome = TrashEmptying::empty(scene.homeTrash(), *scope, [&] { return ++asked > 100; });
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
    EXPECT_EQ(outcome.removed, 2);
    const auto left = folderEntries(scene.homeFiles());
    EXPECT_EQ(left.size(), 3u); // .DS_Store, later.txt, the new file.txt
    EXPECT_TRUE(left.contains("later.txt") && left.contains("file.txt") && left.contains(".DS_Store"));
    EXPECT_EQ(folderEntries(scene.home / "Trash/info").size(), 2u);
    if (!locked)
        std::cout << "the immutable flag is not available here; locked deletion not exercised\n";

    // Cancelled before the first item: nothing goes.
    const auto rest = TrashEmptying::scope(scene.homeTrash());
    EXPECT_EQ(TrashEmptying::empty(scene.homeTrash(), *rest, [] { return true; }).removed, 0);
    EXPECT_EQ(TrashEmptying::empty(scene.homeTrash(), *rest).removed, 2);
    const auto onlySettings = TrashEmptying::scope(scene.homeTrash());
    EXPECT_EQ(onlySettings->items, 0);
    EXPECT_EQ(onlySettings->bytes, 0);
}

// A record whose item never arrived (a trash stopped between reserving the name and moving the
// item) names nothing the Trash holds: Empty Trash takes it, unless it is a moment old, as the
// reservation of a trash under way is.
TEST(TrashEmptying, RecordsWithoutTheirItemGoWithTheTrash)
{
    TrashScene scene;
    scene.trash({scene.files.write("kept.txt", "k")});
    const std::string info = scene.home / "Trash/info";
    const std::string record = "[Trash Info]\nPath=" + scene.files.path() + "/x\nDeletionDate=2026-11-30T08:00:00\n";
    writeFile(info + "/f1272.txt.trashinfo", record);
    writeFile(info + "/fresh.txt.trashinfo", record);
    const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (info + "/f1272.txt.trashinfo").c_str(), hourAgo, 0), 0);

    const auto scope = TrashEmptying::scope(scene.homeTrash());
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->items, 1);
    const TrashEmptying::Outcome outcome = TrashEmptying::empty(scene.homeTrash(), *scope);
    EXPECT_EQ(outcome.removed, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_EQ(folderEntries(info), (std::map<std::string, bool>{{"fresh.txt.trashinfo", false}}));
}

TEST(TrashEmptying, AFailedDeletionIsOneLineAndTheOthersGoOn)
{
    TrashScene scene;
    scene.trash({scene.files.write("a.txt"), scene.files.write("b.txt")});
    const auto scope = TrashEmptying::scope(scene.homeTrash());
    FaultyFileSystem failing;
    failing.fail(FileCall::unlink, 1, EPERM);
    TrashEmptying::Outcome outcome;
    {
        ScopedFileSystem installed(failing);
        outcome = TrashEmptying::empty(scene.homeTrash(), *scope);
    }
    EXPECT_EQ(outcome.removed, 1);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_TRUE(outcome.failures[0].endsWith(": Operation not permitted")) << outcome.failures[0].toStdString();
}

TEST(TrashEmptying, ItemsAreFoundByNameAndNoneIsOpenedToReadItsFlags)
{
    TrashScene scene;
    std::vector<std::string> paths;
    for (int n = 0; n < 40; ++n)
        paths.push_back(scene.files.write("item " + std::to_string(n) + ".txt", "x"));
    paths.push_back(scene.files.mkdir("folder"));
    scene.files.write("folder/inside.txt", "y");
    scene.trash(paths);
    const auto scope = TrashEmptying::scope(scene.homeTrash());
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->items, 41);

    FaultyFileSystem counting;
    TrashEmptying::Outcome outcome;
    {
        ScopedFileSystem installed(counting);
        outcome = TrashEmptying::empty(scene.homeTrash(), *scope);
    }
    EXPECT_EQ(outcome.removed, 41);
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
    EXPECT_TRUE(folderEntries(scene.homeFiles()).empty());
    // Per item, only the Trash's directory-size cache is opened (to drop the item's line), and
    // folders to be listed (the info folder last, for records left without their item); the
    // items themselves are not: the immutable flag comes with statx.
    EXPECT_LE(counting.calls(FileCall::open), scope->items + 5) << "items were opened to read their flags";
}

TEST(FullDiskAccess, OnlyARefusalCountsAsNoAccess)
{
    TempDir folder;
    EXPECT_TRUE(FullDiskAccess::isGranted(folder.url()));
    EXPECT_TRUE(FullDiskAccess::isGranted(url(folder / "missing", true)));
    for (const int refusal : {EACCES, EPERM}) {
        FaultyFileSystem refusing;
        refusing.fail(FileCall::open, 1, refusal, true);
        ScopedFileSystem installed(refusing);
        EXPECT_FALSE(FullDiskAccess::isGranted(folder.url()));
    }
    EXPECT_FALSE(FullDiskAccess::settingsURL().isEmpty());
}
