/*
 * Checks what FileSnapshot captures from a real tree, how two snapshots are compared, and that one
 * survives being written to JSON and read back. A snapshot maps paths to entries, with the
 * captured item itself under the empty key and the things inside it under keys that begin with a
 * slash. Capture takes a limit on the number of entries; beyond it, only the top level is kept and
 * the snapshot is marked shallow.
 */
#include "operations/FileSnapshot.h"
#include "platform/foundation/Error.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

// Reduces a snapshot to its paths, so a test can compare which items were captured without
// spelling out their inodes and times.
std::set<std::string> keys(const FileSnapshot& snapshot)
{
    std::set<std::string> result;
    for (const auto& [key, entry] : snapshot.entries)
        result.insert(key);
    return result;
}

} // namespace

TEST(FileSnapshot, AFileIsOneEntry)
{
    TempDir dir;
    const std::string file = dir.write("a.txt", "12345");
    ::chmod(file.c_str(), 0640);
    const FileSnapshot snapshot = FileSnapshot::capture(url(file), 20000);
    ASSERT_EQ(keys(snapshot), std::set<std::string>{""});
    EXPECT_FALSE(snapshot.shallow);
    struct stat status {};
    ::lstat(file.c_str(), &status);
    const FileSnapshot::Entry& entry = snapshot.entries.at("");
    EXPECT_EQ(entry.device, uint64_t(status.st_dev));
    EXPECT_EQ(entry.inode, uint64_t(status.st_ino));
    EXPECT_EQ(entry.size, 5u);
    EXPECT_EQ(entry.permissions, 0640u);
    EXPECT_EQ(entry.type, FileSnapshot::typeRegular);
    // The stored time is in seconds as a double, counted from a zero point 978307200 seconds after
    // the Unix epoch, with the nanoseconds added as a fraction.
    EXPECT_DOUBLE_EQ(entry.modified, double(status.st_mtim.tv_sec - 978307200) + status.st_mtim.tv_nsec * 1e-9);
    // The identity is the inode and the type of the root entry, without the device. A snapshot
    // that has no root entry gives none, as the next line shows.
    EXPECT_EQ(snapshot.rootIdentity(), std::make_pair(uint64_t(status.st_ino), FileSnapshot::typeRegular));
    EXPECT_FALSE(FileSnapshot().rootIdentity());
}

TEST(FileSnapshot, AFolderTreeIsCapturedWithHiddenItemsButNotThroughLinks)
{
    TempDir dir;
    dir.write("Tree/a/b", "b");
    dir.write("Tree/.hidden/.deeper", "d");
    dir.mkdir("Target");
    dir.write("Target/inside", "not captured");
    ::symlink((dir / "Target").c_str(), (dir / "Tree/link").c_str());
    const FileSnapshot snapshot = FileSnapshot::capture(url(dir / "Tree"), 20000);
    // The link is an entry of its own, and Target/inside does not appear under it. Following links
    // could lead out of the tree or round in circles.
    EXPECT_EQ(keys(snapshot), (std::set<std::string>{"", "/a", "/a/b", "/.hidden", "/.hidden/.deeper", "/link"}));
    EXPECT_EQ(snapshot.entries.at("").type, FileSnapshot::typeDirectory);
    EXPECT_EQ(snapshot.entries.at("/link").type, FileSnapshot::typeSymbolicLink);
    EXPECT_FALSE(snapshot.shallow);
}

TEST(FileSnapshot, ATreeLargerThanTheLimitIsCapturedShallowly)
{
    TempDir dir;
    dir.write("Tree/one", "1");
    dir.write("Tree/sub/two", "2");
    dir.write("Tree/sub/three", "3");
    // Five items in all, the folder itself included.
    const FileSnapshot full = FileSnapshot::capture(url(dir / "Tree"), 5);
    EXPECT_FALSE(full.shallow);
    EXPECT_EQ(full.entries.size(), 5u);

    // The tree has five items: the folder, one, sub, two and three. With a limit of 4 the capture
    // falls back to the folder and its direct children, which leaves three entries.
    const FileSnapshot shallow = FileSnapshot::capture(url(dir / "Tree"), 4);
    EXPECT_EQ(shallow.shallow, true);
    EXPECT_EQ(keys(shallow), (std::set<std::string>{"", "/one", "/sub"}));
}

TEST(FileSnapshot, TheStandardLimitIsExact)
{
    TempDir dir;
    const std::string tree = dir.mkdir("Tree");
    // Starts at 1 because the folder counts as an entry too: the limit less one file, plus the
    // folder, is exactly the limit. Each file is closed at once, so the loop does not use up
    // descriptors.
    for (int i = 1; i < FileSnapshot::standardMaximumEntries; ++i)
        ::close(::open((tree + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_FALSE(FileSnapshot::capture(url(tree), FileSnapshot::standardMaximumEntries).shallow);
    dir.write("Tree/one-more");
    const FileSnapshot shallow = FileSnapshot::capture(url(tree), FileSnapshot::standardMaximumEntries);
    EXPECT_EQ(shallow.shallow, true);
    // All the items are direct children, so the shallow capture still holds every one of them and
    // has one entry more than the limit. The limit decides when to go shallow; it does not cap the
    // size of the result.
    EXPECT_EQ(shallow.entries.size(), size_t(FileSnapshot::standardMaximumEntries) + 1);
}

TEST(FileSnapshot, AnUnreadableItemFailsTheCaptureNamedByItsPath)
{
    TempDir dir;
    try {
        FileSnapshot::capture(url(dir / "missing"), 20000);
        FAIL() << "captured a missing item";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), ENOENT);
    }
    // An item deep in a tree: the root and the folder are read, the file inside is not.
    dir.write("Tree/Inner/file", "x");
    FaultyFileSystem fs;
    // The items are read from the top down: Tree is the first call, Inner the second and the file
    // the third. The tree is written before the faulty file system is installed, so that does not
    // disturb the count.
    fs.fail(FileCall::stat, 3, EIO);
    ScopedFileSystem installed(fs);
    try {
        FileSnapshot::capture(url(dir / "Tree"), 20000);
        FAIL() << "captured an unreadable item";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EIO);
        EXPECT_EQ(error.path(), dir / "Tree/Inner/file");
    }
}

TEST(FileSnapshot, MatchingCanIgnoreDevicesAndTreatsAbsentShallowAsFalse)
{
    TempDir dir;
    const FileSnapshot captured = FileSnapshot::capture(url(dir.write("a", "x")), 20000);

    FileSnapshot remounted = captured;
    remounted.entries[""].device += 7;
    // With true, a volume that came back under another device number still matches. With false,
    // and with the equality operator, the device counts.
    EXPECT_TRUE(captured.matches(remounted, true));
    EXPECT_FALSE(captured.matches(remounted, false));
    EXPECT_NE(captured, remounted);

    FileSnapshot storedFalse = captured;
    storedFalse.shallow = false;
    // A fresh capture leaves shallow unset, while a stored snapshot may say false. The lenient
    // comparison takes both as not shallow, and the strict one tells them apart.
    EXPECT_TRUE(captured.matches(storedFalse, true));
    EXPECT_FALSE(captured.matches(storedFalse, false));

    FileSnapshot changed = captured;
    // For times around 8e8 seconds, neighbouring doubles are about 1.2e-7 apart, so a microsecond
    // is not rounded away and has to count as a change.
    changed.entries[""].modified += 1e-6;
    EXPECT_FALSE(captured.matches(changed, true));
    FileSnapshot extra = captured;
    extra.entries["/x"] = captured.entries.at("");
    // Compared in both directions, because checking only that the entries of one side exist in the
    // other would miss the extra path one way round.
    EXPECT_FALSE(captured.matches(extra, true));
    EXPECT_FALSE(extra.matches(captured, true));
}

TEST(FileSnapshot, JsonKeepsEveryValueExactly)
{
    FileSnapshot snapshot;
    // The value 2^63 + 5 is 9223372036854775813. It exceeds a signed 64-bit integer, and a double
    // would lose the 5, so it shows whether the numbers stay unsigned integers all the way through
    // the text.
    snapshot.entries[""] = {(uint64_t(1) << 63) + 5, (uint64_t(1) << 63) + 5, ~uint64_t(0),
                            789012345.123456789, 04755, FileSnapshot::typeDirectory};
    snapshot.entries["/a/b"] = {1, 2, 3, -12.5, 0644, FileSnapshot::typeSymbolicLink};
    const std::string text = JsonCoding::serialize(snapshot.toJson());
    EXPECT_NE(text.find("9223372036854775813"), std::string::npos) << text;
    EXPECT_EQ(text.find("shallow"), std::string::npos);
    EXPECT_EQ(FileSnapshot::fromJson(*JsonCoding::parse(text)), snapshot);

    // An explicit false has to come back as false and not as absent, since equality tells the two
    // apart.
    snapshot.shallow = false;
    EXPECT_EQ(FileSnapshot::fromJson(*JsonCoding::parse(JsonCoding::serialize(snapshot.toJson()))), snapshot);

    // Paths keep every byte through the JSON writer, which repairs text that is not UTF-8.
    FileSnapshot names;
    // The bytes e9 and ff are not valid UTF-8 here, and the last path contains a percent sign and
    // a literal %41. That one must not come back as the letter A, so the percent sign itself has
    // to be encoded too.
    for (const std::string& path : {std::string(""), std::string("/caf\xe9.txt"), std::string("/100% \xff/a%41")})
        names.entries[path] = {1, 2, 3, 4, 0644, FileSnapshot::typeRegular};
    EXPECT_EQ(FileSnapshot::fromJson(*JsonCoding::parse(JsonCoding::serialize(names.toJson()))), names);
    // Stored before paths were encoded: read as they stand.
    const auto plain = FileSnapshot::fromJson(*JsonCoding::parse(std::string(
        R"({"entries":{"/a%41 b":{"device":1,"inode":2,"size":3,"modified":4,"permissions":5,"type":"t"}}})")));
    EXPECT_EQ(plain.entries.begin()->first, "/a%41 b");

    auto withNull = *JsonCoding::parse(std::string(R"({"entries":{},"shallow":null})"));
    EXPECT_FALSE(FileSnapshot::fromJson(withNull).shallow);
    // In turn: no entries at all, an entry without permissions, an escape whose digits are not
    // hexadecimal, an unknown key encoding, and a negative number for an unsigned field. Each has
    // to be rejected, not filled in with a default.
    for (const char* bad : {R"({})", R"({"entries":{"":{"device":1,"inode":2,"size":3,"modified":4,"type":"t"}}})",
                            R"({"entries":{"/%zz":{"device":1,"inode":2,"size":3,"modified":4,"permissions":1,"type":"t"}},"keys":"percent"})",
                            R"({"entries":{},"keys":"base64"})",
                            R"({"entries":{"":{"device":-1,"inode":2,"size":3,"modified":4,"permissions":1,"type":"t"}}})"})
        EXPECT_THROW(FileSnapshot::fromJson(*JsonCoding::parse(std::string(bad))), JsonCoding::DecodingError) << bad;
}
