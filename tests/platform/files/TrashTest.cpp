/*
 * Runs trashing, restoring and forgetting on real temporary folders and checks the item, its
 * record in info/ and the directorysizes cache together. testLocations points a Trash at a home
 * folder and a volume top that the test chooses. Tests that need a second volume use /dev/shm and
 * count on it being another file system than the usual temporary folder. Failed calls come from a
 * faulty file system that is installed for one scope, after the test's files are in place.
 */
#include "platform/files/Trash.h"
#include "platform/foundation/Error.h"
#include "platform/files/TrashDirectorySizes.h"
#include "platform/files/TrashInfo.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path, bool isDirectory = false)
{
    return FileURL::fromPath(path, isDirectory);
}

// A home trash inside the test's own folder, and a volume top folder of the test's choosing.
TrashLocations testLocations(const TempDir& home, std::optional<FileURL> top = std::nullopt)
{
    TrashLocations locations;
    locations.homeTrash = url(home / "Trash", true);
    // Gives the same answer for any item. An empty answer stands for a volume whose top is
    // unknown, which leads to the refusal with EXDEV tested below.
    locations.topDirectory = [top](const FileURL&) { return top; };
    locations.uid = ::getuid();
    return locations;
}

// Goes up two components and down into info/: Trash/files/notes.txt gives
// Trash/info/notes.txt.trashinfo. This holds only for items directly in files/, not for those
// deeper inside a trashed folder.
std::string infoPathOf(const FileURL& trashed)
{
    return trashed.deletingLastPathComponent().deletingLastPathComponent().path() + "/info/"
        + trashed.lastPathComponent() + TrashInfo::extension;
}

} // namespace

TEST(Trash, MovesAnItemIntoTheHomeTrashWithItsRecord)
{
    TempDir home, files;
    const std::string original = files.write("notes.txt", "hello");
    Trash trash(testLocations(home));

    // Taken before the move and compared with the time after it, since the exact second of
    // deletion cannot be known ahead.
    const std::time_t before = std::time(nullptr);
    const auto trashed = trash.trashItem(url(original));
    ASSERT_TRUE(trashed);
    EXPECT_EQ(trashed->path(), home / "Trash/files/notes.txt");
    EXPECT_FALSE(exists(original));
    EXPECT_EQ(readFile(trashed->path()), "hello");

    const std::string text = readFile(infoPathOf(*trashed));
    // The path can be compared as it is only because it has no bytes that the record would
    // percent-encode.
    const std::string expectedStart = "[Trash Info]\nPath=" + original + "\nDeletionDate=";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    // The date's value is unknown, but its form is fixed at 19 characters and a newline, so the
    // length shows that nothing follows it.
    EXPECT_EQ(text.size(), expectedStart.size() + std::string("YYYY-MM-DDThh:mm:ss\n").size()) << text;
    const auto contents = TrashInfo::parse(text);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->path, original);
    const auto deletedAt = TrashInfo::parseDeletionDate(contents->deletionDate);
    ASSERT_TRUE(deletedAt);
    EXPECT_GE(*deletedAt, before);
    EXPECT_LE(*deletedAt, std::time(nullptr));

    for (const char* folder : {"Trash", "Trash/files", "Trash/info"}) {
        struct stat status {};
        ASSERT_EQ(::stat((home / folder).c_str(), &status), 0);
        // The trash and both its folders are created for the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
}

TEST(Trash, StandardLocationsUseTheDataHomeAndTheMountPoint)
{
    const TrashLocations locations = TrashLocations::standard();
    // The test environment must set XDG_DATA_HOME, as std::string cannot be built from the null
    // that getenv gives for an unset variable.
    EXPECT_EQ(locations.homeTrash.path(), std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
    EXPECT_EQ(locations.uid, ::getuid());
    TempDir shm("/dev/shm");
    // The item x is never created, so the mount point has to be found for a path whose last
    // component is missing.
    EXPECT_EQ(locations.topDirectory(url(shm / "x")), url("/dev/shm", true));
}

TEST(Trash, ItemsOnAnotherVolumeGoToTheTrashAtItsTop)
{
    const std::string uid = std::to_string(::getuid());
    struct Case {
        const char* what;
        std::function<void(const TempDir& top)> prepare;
        std::string expectedFolder;
    };
    // A shared .Trash is used only when it is a real folder with the sticky bit (01000 in the
    // mode), and the user's own folder inside it is named by the uid. In the other cases the trash
    // is .Trash-uid beside it.
    const std::vector<Case> cases = {
        {"no shared trash", [](const TempDir&) {}, ".Trash-" + uid},
        {"shared trash with the sticky bit",
         [](const TempDir& top) {
             top.mkdir(".Trash");
             ::chmod((top / ".Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {"shared trash without the sticky bit", [](const TempDir& top) { top.mkdir(".Trash"); }, ".Trash-" + uid},
        {"shared trash that is a link",
         [](const TempDir& top) {
             // The link's target has the sticky bit, so it is only being a link that rules this
             // .Trash out.
             top.mkdir("elsewhere");
             ::chmod((top / "elsewhere").c_str(), 01777);
             ::symlink("elsewhere", (top / ".Trash").c_str());
         },
         ".Trash-" + uid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home, top("/dev/shm");
        c.prepare(top);
        const std::string original = top.write("Projects/plan.txt", "volume");
        // The temporary folder plays the volume's top, although the real mount point is /dev/shm.
        // Recorded paths are therefore relative to this folder.
        Trash trash(testLocations(home, top.url()));

        const auto trashed = trash.trashItem(url(original));
        ASSERT_TRUE(trashed);
        EXPECT_EQ(trashed->path(), top / (c.expectedFolder + "/files/plan.txt"));
        EXPECT_EQ(readFile(trashed->path()), "volume");
        EXPECT_FALSE(exists(home / "Trash/files/plan.txt"));
        // The recorded path is relative to the volume's top and reads back as the original.
        EXPECT_EQ(TrashInfo::parse(readFile(infoPathOf(*trashed)))->path, "Projects/plan.txt");
        const auto entries = trash.entries(url(top / c.expectedFolder, true));
        ASSERT_EQ(entries.size(), 1u);
        // entries joins the relative path from the record to the volume's top, which gives the
        // full original path again.
        EXPECT_EQ(entries[0].originalPath, original);
        EXPECT_EQ(entries[0].item, *trashed);
        EXPECT_EQ(trash.trashFolderHolding(*trashed), url(top / c.expectedFolder, true));
    }
}

TEST(Trash, AVolumeWithoutAKnownTopIsRefused)
{
    TempDir home, shm("/dev/shm");
    const std::string original = shm.write("a.txt", "x");
    // The item lies on another file system than the home trash, and no volume top is given. It
    // must be refused and stay where it is, not be copied into the home trash.
    Trash trash(testLocations(home));
    try {
        trash.trashItem(url(original));
        FAIL() << "trashed without a trash folder";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EXDEV);
    }
    EXPECT_TRUE(exists(original));
}

TEST(Trash, RecordedPathsKeepEveryByteOfTheName)
{
    TempDir home, files;
    // The names hold bytes that are not UTF-8, characters with a meaning in percent-encoded text,
    // and a newline, each of which would damage a record that stored them raw.
    for (const std::string& name : {std::string("bad\xff\xfe name.txt"), std::string("100% sure #1?.txt"),
                                   std::string("caf\xc3\xa9\nline")}) {
        SCOPED_TRACE(name);
        const std::string original = files.write(name, "x");
        Trash trash(testLocations(home));
        const auto trashed = trash.trashItem(url(original));
        ASSERT_TRUE(trashed);
        EXPECT_EQ(trashed->lastPathComponent(), name);
        const std::string text = readFile(infoPathOf(*trashed));
        // One newline each for the group line, Path and DeletionDate; a raw newline from the name
        // would make a fourth.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "the name must not break the lines";
        EXPECT_EQ(TrashInfo::parse(text)->path, original);
    }
    // The record's own file name keeps the raw bytes of the item's name; only the Path value
    // inside is encoded.
    const std::string text = readFile(home / "Trash/info/bad\xff\xfe name.txt.trashinfo");
    EXPECT_NE(text.find("bad%FF%FE%20name.txt"), std::string::npos) << text;
}

TEST(Trash, ATakenNameGetsAFreeOne)
{
    TempDir home, files;
    Trash trash(testLocations(home));
    std::vector<std::string> names;
    // The three files share a name but not a folder, and each holds its folder's letter, so the
    // contents show which one got which name.
    for (const char* folder : {"a", "b", "c"}) {
        const std::string original = files.write(std::string(folder) + "/Report.pdf", folder);
        names.push_back(trash.trashItem(url(original))->lastPathComponent());
    }
    // The number goes before the extension and starts at 2.
    EXPECT_EQ(names, (std::vector<std::string>{"Report.pdf", "Report 2.pdf", "Report 3.pdf"}));
    EXPECT_EQ(readFile(home / "Trash/files/Report 2.pdf"), "b");
    EXPECT_EQ(TrashInfo::parse(readFile(home / "Trash/info/Report 3.pdf.trashinfo"))->path, files / "c/Report.pdf");

    // An item in files/ without a record holds its name too; its record is not invented.
    std::filesystem::create_directories(home / "Trash/files");
    ::close(::creat((home / "Trash/files/orphan").c_str(), 0600));
    // A name must be free in files/ as well as in info/. If only the records were checked,
    // "orphan" would look free, and a rename onto it would replace the item already there.
    const auto trashed = trash.trashItem(url(files.write("orphan", "mine")));
    EXPECT_EQ(trashed->lastPathComponent(), "orphan 2");
    EXPECT_FALSE(exists(home / "Trash/info/orphan.trashinfo"));
    EXPECT_EQ(readFile(home / "Trash/files/orphan"), "");
}

TEST(Trash, ALongNameIsShortenedInTheTrashButRecordedWhole)
{
    TempDir home, files;
    Trash trash(testLocations(home));
    // 250 bytes: the item fits its folder, its record's name ("name.trashinfo") would not.
    std::string accents;
    for (int i = 0; i < 62; ++i)
        accents += "\xc3\xa9";
    // 121 bytes, 62 accents of two bytes each and 5 for the extension make 250. With the 10 bytes
    // of ".trashinfo" that would be 260, past the 255 that a name may have.
    const std::string name = std::string(121, 'a') + accents + ".jpeg";
    ASSERT_EQ(name.size(), 250u);
    const std::string original = files.write(name, "long");
    // 255 less 10 for ".trashinfo" and 5 for ".jpeg" leaves 240 bytes for the stem. The accents
    // start at offset 121, so one of them covers bytes 239 and 240, and the cut moves back to 239.
    const FileURL trashed = *trash.trashItem(url(original));
    // Cut to fit, but never inside a character: 240 bytes would split one, so 239 remain.
    EXPECT_EQ(trashed.lastPathComponent(), name.substr(0, 239) + ".jpeg");
    EXPECT_EQ(TrashInfo::parse(readFile(infoPathOf(trashed)))->path, original);
    EXPECT_EQ(readFile(trashed.path()), "long");
    const std::string second = trash.trashItem(url(files.write(name, "again")))->lastPathComponent();
    // The " 2" takes two more bytes, which leaves 238. That again falls inside an accent, as 238 -
    // 121 = 117 is odd, so 237 bytes remain.
    EXPECT_EQ(second, name.substr(0, 237) + " 2.jpeg");
}

TEST(Trash, AFailedMoveRemovesTheReservedRecord)
{
    // EXDEV is among them because a move between file systems could be answered with a copy. Here
    // it must be reported like the others, with the item left in place.
    for (const int errnum : {EIO, EXDEV, EACCES}) {
        SCOPED_TRACE(errnum);
        TempDir home, files;
        const std::string original = files.write("keep.txt", "data");
        Trash trash(testLocations(home));
        FaultyFileSystem fileSystem;
        fileSystem.fail(FileCall::rename, 1, errnum);
        // Declared after fileSystem, so it is destroyed first and the faulty object is no longer
        // installed when it goes away.
        ScopedFileSystem scope(fileSystem);
        try {
            trash.trashItem(url(original));
            FAIL() << "the move did not fail";
        } catch (const Error& error) {
            EXPECT_EQ(error.posixCode(), errnum);
        }
        // Shows that the error came from the injected rename and not from a real failure with the
        // same code.
        EXPECT_EQ(fileSystem.injected(), 1);
        EXPECT_EQ(readFile(original), "data");
        // The record is reserved before the item moves, so a failed move has to take it out again,
        // or it would describe an item that is not in the trash.
        EXPECT_TRUE(folderEntries(home / "Trash/info").empty());
        EXPECT_TRUE(folderEntries(home / "Trash/files").empty());
    }
}

TEST(Trash, AFailedRecordWriteLeavesNothing)
{
    TempDir home, files;
    const std::string original = files.write("keep.txt", "data");
    Trash trash(testLocations(home));
    FaultyFileSystem fileSystem;
    // The first write is the record's, so the disk is full before the item has been touched. The
    // unfinished record must go too.
    fileSystem.fail(FileCall::write, 1, ENOSPC);
    ScopedFileSystem scope(fileSystem);
    EXPECT_THROW(trash.trashItem(url(original)), Error);
    EXPECT_TRUE(exists(original));
    EXPECT_TRUE(folderEntries(home / "Trash/info").empty());
}

TEST(Trash, RestoringMovesTheItemOutAndDropsItsRecord)
{
    TempDir home, files;
    const std::string original = files.write("doc.txt", "text");
    Trash trash(testLocations(home));
    const FileURL trashed = *trash.trashItem(url(original));

    // Never onto an existing item: the record stays with the item.
    files.write("doc.txt", "new");
    try {
        trash.restoreItem(trashed, url(original));
        FAIL() << "replaced an existing item";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EEXIST);
    }
    EXPECT_EQ(readFile(original), "new");
    EXPECT_TRUE(exists(infoPathOf(trashed)));

    std::filesystem::remove(original);
    // The same trashed URL can be used again because the refused attempt left both the item and
    // its record in place.
    trash.restoreItem(trashed, url(original));
    EXPECT_EQ(readFile(original), "text");
    EXPECT_FALSE(exists(trashed.path()));
    EXPECT_FALSE(exists(infoPathOf(trashed)));
}

TEST(Trash, TrashedFoldersAreCountedInDirectorySizes)
{
    for (const bool onVolume : {false, true}) {
        SCOPED_TRACE(onVolume ? "volume trash" : "home trash");
        TempDir home, volume("/dev/shm");
        // In the home case the files lie in the home folder itself, on the same file system as its
        // trash, so the volume passed to testLocations is not used.
        const TempDir& files = onVolume ? volume : home;
        files.write("Album/a.jpg", std::string(10000, 'a'));
        files.write("Album/deeper/b.jpg", std::string(5000, 'b'));
        files.write("Other Album/c.jpg", "c");
        Trash trash(testLocations(home, volume.url()));
        const FileURL album = *trash.trashItem(url(files / "Album", true));
        const FileURL other = *trash.trashItem(url(files / "Other Album", true));
        trash.trashItem(url(files.write("plain.txt", "p")));
        const std::string sizesFile = album.deletingLastPathComponent().deletingLastPathComponent().path()
            + "/directorysizes";
        EXPECT_EQ(sizesFile, onVolume ? volume / (".Trash-" + std::to_string(::getuid()) + "/directorysizes")
                                      : home / "Trash/directorysizes");

        const std::string sizes = readFile(sizesFile);
        struct stat info {};
        ASSERT_EQ(::stat(infoPathOf(album).c_str(), &info), 0);
        // A line holds the folder's disk usage, the modification time of its record in seconds,
        // and its percent-encoded name. Both numbers depend on the file system and the moment, so
        // they are read back here and not written as constants.
        const std::string albumLine = std::to_string(TrashDirectorySizes::diskUsage(album)) + " "
            + std::to_string(info.st_mtim.tv_sec) + " Album\n";
        EXPECT_NE(sizes.find(albumLine), std::string::npos) << sizes;
        // The two files hold 10,000 and 5,000 bytes, and disk usage may be larger because space is
        // given out in blocks.
        EXPECT_GE(TrashDirectorySizes::diskUsage(album), 15000u);
        EXPECT_NE(sizes.find(" Other%20Album\n"), std::string::npos) << sizes;
        // Only folders get a line; the trashed plain file must not.
        EXPECT_EQ(sizes.find("plain"), std::string::npos);

        trash.restoreItem(other, url(files / "Other Album", true));
        // Restoring the other folder removes its line and nothing else, so the Album line is the
        // whole file.
        EXPECT_EQ(readFile(sizesFile), albumLine);
    }
}

// The cache gains a line per trashed folder; an earlier line of the same name (left by a reader
// that did not keep the cache) is replaced, and an unfinished last line is mended.
TEST(TrashDirectorySizes, ALineIsAddedOrReplacedAndOthersKept)
{
    // Names are compared whole: Album%202 begins with Album and Old%20Album ends with it, yet
    // recording Album must keep both lines. The numbers in the old lines are carried over
    // unchanged.
    const struct {
        const char* before;
        const char* keptAfter; // the cache after, without the new line (which comes last)
    } cases[] = {
        {"", ""},
        {"7 100 Album%202\n9 100 Old%20Album\n", "7 100 Album%202\n9 100 Old%20Album\n"},
        {"7 100 Other\n5 100 Album\n8 100 More\n", "7 100 Other\n8 100 More\n"},
        {"7 100 Other\n5 100 Album", "7 100 Other\n"},
        {"7 100 Other", "7 100 Other\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TempDir trash;
        trash.write("files/Album/a", "a");
        trash.write("info/Album.trashinfo", "[Trash Info]\nPath=/Album\n");
        // An empty text means that no cache file exists, so record has to create it.
        if (*c.before)
            trash.write("directorysizes", c.before);
        TrashDirectorySizes::record(trash.url(), "Album");
        // The line carries the record's modification time, so it is read from the same file that
        // record had to look at.
        struct stat info {};
        ASSERT_EQ(::stat((trash / "info/Album.trashinfo").c_str(), &info), 0);
        EXPECT_EQ(readFile(trash / "directorysizes"),
                  c.keptAfter + std::to_string(TrashDirectorySizes::diskUsage(url(trash / "files/Album", true))) + " "
                      + std::to_string(info.st_mtim.tv_sec) + " Album\n");
        TrashDirectorySizes::forget(trash.url(), "Album");
        // forget takes out just the new line. The newline that record added to an unfinished last
        // line stays, as "7 100 Other" shows.
        EXPECT_EQ(readFile(trash / "directorysizes"), c.keptAfter);
    }
}

// Lines of folders that left the files folder (restored or emptied by another program) go;
// lines of folders still there stay as they are, and a trash without its files folder (a drive
// that is away) keeps its cache.
TEST(TrashDirectorySizes, PruningDropsTheLinesOfFoldersNoLongerInTheTrash)
{
    TempDir trash;
    trash.mkdir("files/Album");
    trash.mkdir("files/Old Album");
    trash.mkdir("files/100%");
    const std::string cache = "7 100 Album\n9 100 Old%20Album\n3 100 Restored\n4 100 100%25\n\n8 100 Emptied%20Too\n"
                              "5 100 bad%zz\n6 100 ..%2Ffiles%2FAlbum\n";
    trash.write("directorysizes", cache);
    // Four lines go: two name folders that are no longer there, bad%zz cannot be decoded, and the
    // last decodes to ../files/Album. That path would lead to an existing folder, but a name with
    // slashes is not an entry of files/. The blank line goes as well and is not counted.
    EXPECT_EQ(TrashDirectorySizes::prune(trash.url()), 4);
    EXPECT_EQ(readFile(trash / "directorysizes"), "7 100 Album\n9 100 Old%20Album\n4 100 100%25\n");
    // A second run finds nothing left to drop.
    EXPECT_EQ(TrashDirectorySizes::prune(trash.url()), 0);

    TempDir away;
    away.write("directorysizes", cache);
    EXPECT_EQ(TrashDirectorySizes::prune(away.url()), 0);
    EXPECT_EQ(readFile(away / "directorysizes"), cache);
}

TEST(Trash, ForgettingIgnoresItemsOutsideTheTrash)
{
    TempDir home, files;
    // The folder has files/ and info/ like a trash, but it is not one of the locations given to
    // this Trash.
    const std::string look = files.write("files/x", "x");
    files.write("info/x.trashinfo", "[Trash Info]\nPath=/x\n");
    Trash trash(testLocations(home));
    EXPECT_FALSE(trash.trashFolderHolding(url(look)));
    trash.forgetItem(url(look));
    // Without the check of the location, forgetting x would delete this record, which belongs to a
    // folder that is no trash.
    EXPECT_TRUE(exists(files / "info/x.trashinfo"));
}

TEST(TrashInfo, ParsesTheGroupAndRejectsBadRecords)
{
    // Only keys in the [Trash Info] group count, and a key must match whole, so Pathname is not
    // Path. A missing, empty or badly encoded path rejects the record, while a missing date only
    // leaves an empty string and a relative path is accepted.
    const struct {
        const char* text;
        std::optional<std::string> path;
        std::string deletionDate;
    } cases[] = {
        {"# c\n[Other]\nPath=/no\n[Trash Info]\nPath=/a%20b\nDeletionDate=2024-01-02T03:04:05\n", "/a b",
         "2024-01-02T03:04:05"},
        // Blanks around "=" belong to neither side.
        {"[Trash Info]\nPath = /a%20b\nDeletionDate =\t2024-01-02T03:04:05\r\n", "/a b", "2024-01-02T03:04:05"},
        {"[Trash Info]\r\nPath\t=\t/x\r\n", "/x", ""},
        {"[Trash Info]\nPathname=/not\nPath=relative/y\n", "relative/y", ""},
        {"[Trash Info]\nDeletionDate=2024-01-02T03:04:05\n", std::nullopt, ""},
        {"[Trash Info]\nPath=/bad%zz\n", std::nullopt, ""},
        {"[Trash Info]\nPath = \n", std::nullopt, ""},
        {"Path=/outside/the/group\n", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto contents = TrashInfo::parse(c.text);
        // No expected path means that the record must be rejected, and then there are no fields to
        // compare.
        ASSERT_EQ(contents.has_value(), c.path.has_value());
        if (!contents)
            continue;
        EXPECT_EQ(contents->path, *c.path);
        EXPECT_EQ(contents->deletionDate, c.deletionDate);
    }
    // The date and time must be joined by a T; a blank is not accepted.
    EXPECT_FALSE(TrashInfo::parseDeletionDate("2024-01-02 03:04:05"));
    const std::time_t now = std::time(nullptr);
    // A time_t here counts whole seconds, as the written form does, so the round trip gives the
    // same value.
    EXPECT_EQ(TrashInfo::parseDeletionDate(TrashInfo::formatDeletionDate(now)), now);
}
