/*
 * Checks how a folder's .DS_Store file is read and replaced on a real file system. Each test works
 * in temporary folders of its own, puts a regular file, a link, a FIFO or a directory under the
 * store's name, and then calls read or replace through a URL built by storeIn. Reads are judged by
 * their status and bytes, replacements by the returned bool and by what lies in the folder
 * afterwards. The folder listing comes from namesIn, so a temporary file left behind makes a test
 * fail.
 */
#include "settings/FolderStoreFile.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using qs::FileURL;
using Status = qs::FolderStoreFile::ReadResult::Status;
namespace FolderStoreFile = qs::FolderStoreFile;

namespace {

// With no sub the store lies directly in the temporary folder; with "regular" it is
// regular/.DS_Store below it. Nothing is created here, so the path may name a missing file or
// folder.
FileURL storeIn(const qs::test::TempDir& dir, const std::string& sub = {})
{
    return FileURL::fromPath((sub.empty() ? dir.path() : dir / sub) + "/.DS_Store");
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted to compare with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FolderStoreFile, ReadsOnlyARegularFile)
{
    qs::test::TempDir dir;
    dir.mkdir("regular");
    // The explicit length 6 keeps the zero byte and the x behind it; without it the string would
    // end after four bytes.
    dir.write("regular/.DS_Store", std::string("Bud1\0x", 6));
    const auto regular = FolderStoreFile::read(storeIn(dir, "regular"));
    EXPECT_EQ(regular.status, Status::read);
    EXPECT_EQ(regular.bytes, QByteArray("Bud1\0x", 6));

    dir.mkdir("empty");
    dir.write("empty/.DS_Store", "");
    // An empty file counts as read, not as missing: judging its contents is left to the caller.
    EXPECT_EQ(FolderStoreFile::read(storeIn(dir, "empty")).status, Status::read);

    dir.mkdir("none");
    EXPECT_EQ(FolderStoreFile::read(storeIn(dir, "none")).status, Status::missing);
    EXPECT_EQ(FolderStoreFile::read(storeIn(dir, "no-such-folder")).status, Status::missing);

    // A link is never followed, and is not taken for a free name either.
    const std::string secret = dir.write("secret", "outside");
    dir.mkdir("link");
    ASSERT_EQ(::symlink(secret.c_str(), (dir / "link/.DS_Store").c_str()), 0);
    const auto link = FolderStoreFile::read(storeIn(dir, "link"));
    EXPECT_EQ(link.status, Status::unreadable);
    EXPECT_TRUE(link.bytes.isEmpty());
    dir.mkdir("dangling");
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling/.DS_Store").c_str()), 0);
    // Following this link would end in "no such file", just like a free name, so unreadable shows
    // that the link itself was judged.
    EXPECT_EQ(FolderStoreFile::read(storeIn(dir, "dangling")).status, Status::unreadable);

    dir.mkdir("folder/.DS_Store");
    EXPECT_EQ(FolderStoreFile::read(storeIn(dir, "folder")).status, Status::unreadable);
}

TEST(FolderStoreFile, AFIFOIsNotWaitedOn)
{
    qs::test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / ".DS_Store").c_str(), 0644), 0);
    // Nobody writes to the FIFO: a blocking open or read would hang this test.
    EXPECT_EQ(FolderStoreFile::read(storeIn(dir)).status, Status::unreadable);
}

TEST(FolderStoreFile, AFileAboveTheCapIsNotRead)
{
    qs::test::TempDir dir;
    const std::string path = dir.write(".DS_Store", "x");
    // One byte above the limit is the smallest size that must be refused.
    ASSERT_EQ(::truncate(path.c_str(), FolderStoreFile::maximumSize + 1), 0); // sparse: costs no disk
    const auto result = FolderStoreFile::read(storeIn(dir));
    EXPECT_EQ(result.status, Status::unreadable);
    EXPECT_TRUE(result.bytes.isEmpty());
}

TEST(FolderStoreFile, ReplaceSwapsTheFileAndLeavesNothingElse)
{
    qs::test::TempDir dir;
    dir.write(".DS_Store", "old");
    ASSERT_TRUE(FolderStoreFile::replace(storeIn(dir), QByteArray("new contents")));
    EXPECT_EQ(qs::test::readFile(dir / ".DS_Store"), "new contents");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string> {".DS_Store"});

    // Replacing does not create the folder that should hold the store.
    EXPECT_FALSE(FolderStoreFile::replace(storeIn(dir, "no-such-folder"), QByteArray("x")));
}

TEST(FolderStoreFile, ReplaceLeavesALinkAndWhatItPointsToAlone)
{
    qs::test::TempDir outside;
    const std::string target = outside.write("target", "precious");
    struct Case {
        const char* name;
        std::string pointsTo;
    };
    // Writing through the dangling link would create "nothing" in the outside folder, which the
    // listing at the end of the loop would show.
    for (const Case& c : {Case {"to a file", target}, Case {"dangling", outside / "nothing"}}) {
        SCOPED_TRACE(c.name);
        qs::test::TempDir dir;
        ASSERT_EQ(::symlink(c.pointsTo.c_str(), (dir / ".DS_Store").c_str()), 0);

        EXPECT_FALSE(FolderStoreFile::replace(storeIn(dir), QByteArray("store")));
        std::error_code error;
        // If the link had become a regular file, this overload would return an empty path and fail
        // the comparison instead of throwing.
        EXPECT_EQ(std::filesystem::read_symlink(dir / ".DS_Store", error).string(), c.pointsTo);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string> {".DS_Store"});
        EXPECT_EQ(qs::test::readFile(target), "precious");
        EXPECT_EQ(namesIn(outside.path()), std::vector<std::string> {"target"});
    }
}

TEST(FolderStoreFile, ReplaceFailsOnADirectoryAndCleansUp)
{
    qs::test::TempDir dir;
    dir.mkdir(".DS_Store");
    EXPECT_FALSE(FolderStoreFile::replace(storeIn(dir), QByteArray("x")));
    // The single name is the directory itself, so the failed attempt left no temporary file beside
    // it.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string> {".DS_Store"});
}
