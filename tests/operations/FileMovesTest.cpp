/*
 * Tests the FileMoves operations on real temporary folders: choosing sources, checking and finding
 * names, creating, renaming, compressing and linking. Most tests build a small folder, run one
 * operation and compare the names and contents left behind, often from a table of cases. The
 * helper errorCode reduces an outcome to one number, so success, the operations' own errors and
 * system errors fit in one column. Where timing or a failing call matters, a FaultyFileSystem
 * injects the error or lets another file appear at the moment of the call.
 */
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "operations/StagingFolders.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

std::vector<std::string> paths(const std::vector<FileURL>& urls)
{
    std::vector<std::string> out;
    for (const FileURL& u : urls)
        out.push_back(u.path());
    return out;
}

// Lists the entry names in archive order, so callers that don't care about order must sort. An
// archive that cannot be opened gives an empty list.
std::vector<std::string> zipEntries(const std::string& path)
{
    std::vector<std::string> names;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        // The entry belongs to the reader, so each name is copied out before the next header
        // replaces it.
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names.emplace_back(archive_entry_pathname(entry));
    }
    archive_read_free(a);
    return names;
}

// The names of a zip archive's central directory as stored (bytes), each with whether it
// carries the flag that marks it as UTF-8.
std::map<std::string, bool> zipNamesAndUtf8Flags(const std::string& path)
{
    constexpr uint32_t centralHeader = 0x02014b50;
    constexpr uint16_t utf8Flag = 0x0800;
    const std::string zip = readFile(path);
    // Reads a little-endian number by starting at its highest byte: the bytes 50 4b 01 02 give
    // 0x02014b50. The cast to uint8_t keeps bytes above 0x7f from turning negative and spoiling
    // the higher bits.
    const auto number = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | uint8_t(zip[at + size_t(i)]);
        return value;
    };
    std::map<std::string, bool> names;
    // A central directory header has 46 fixed bytes before the name. The bound ensures that all
    // fixed fields read below lie inside the data.
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (number(at, 4) != centralHeader)
            continue;
        // In this header the flags are at offset 8, the name length at offset 28 and the name
        // itself at offset 46.
        const size_t nameLength = number(at + 28, 2);
        names[zip.substr(at + 46, nameLength)] = (number(at + 8, 2) & utf8Flag) != 0;
        // Together with the loop's own step this skips 46 bytes plus the name: for the 7 bytes of
        // "Mixed/a" it adds 52, then 1, which makes 53. Any extra field after the name is searched
        // byte by byte.
        at += 45 + nameLength;
    }
    return names;
}

// Gives 0 for success, the positive code for an error of the operations' own domain, and the
// negated code for others. A missing file thus shows as -ENOENT and cannot be confused with code
// 2.
int errorCode(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const Error& error) {
        return error.domain() == OperationErrors::domain ? error.code() : -error.code();
    }
    return 0;
}

} // namespace

TEST(FileMovesSources, NormalizingKeepsFirstOccurrencesAndDropsItemsInsideFolders)
{
    TempDir dir;
    dir.write("Folder/inner.txt", "x");
    dir.write("Target/deep.txt", "x");
    dir.write("file.txt", "x");
    ::symlink((dir / "Target").c_str(), (dir / "Link").c_str());
    ::symlink((dir / "Target").c_str(), (dir / "LinkToo").c_str());
    // Of the eight inputs four remain, in the order of their first appearance. Folder/inner.txt is
    // dropped although its folder comes after it, so the check cannot rely on what has been seen
    // so far.
    const auto result = FileMoves::normalizedSources({
        url(dir / "Folder/inner.txt"), url(dir / "Folder"), url(dir / "file.txt"),
        url(dir / "./file.txt"), url(dir / "Link"), url(dir / "Target/deep.txt"),
        url(dir / "LinkToo/deep.txt"), url(dir / "Target/deep.txt"),
    });
    // Folder/inner.txt lies inside Folder; LinkToo/deep.txt is Target/deep.txt once its parent
    // is resolved; the link to Target is not a folder.
    EXPECT_EQ(paths(result), (std::vector<std::string>{dir / "Folder", dir / "file.txt", dir / "Link",
                                                        dir / "Target/deep.txt"}));
}

TEST(FileMovesSources, ExistenceCountsDanglingLinks)
{
    TempDir dir;
    ::symlink("/nonexistent", (dir / "dangling").c_str());
    // The entry counts, not its target: a link that points nowhere still occupies its name.
    EXPECT_TRUE(FileMoves::entryExists(url(dir / "dangling")));
    EXPECT_FALSE(FileMoves::entryExists(url(dir / "missing")));
}

TEST(FileMovesSources, AFolderCannotGoIntoItself)
{
    TempDir dir;
    dir.mkdir("A/B");
    dir.mkdir("AB");
    dir.write("f.txt");
    ::symlink((dir / "A/B").c_str(), (dir / "linkToB").c_str());
    struct Case {
        std::string source, destination;
        int code;
    };
    // AB begins with the same letters as A but is not inside it, so plain prefix matching of paths
    // would be wrong. The link to A/B must be resolved before comparing, and moving A to the
    // folder it is already in is not refused here.
    const Case cases[] = {
        {dir / "A", dir / "A", 1},
        {dir / "A", dir / "A/B", 1},
        {dir / "A", dir / "linkToB", 1},
        {dir / "A", dir / "AB", 0},
        {dir / "A", dir.path(), 0},
        {dir / "f.txt", dir / "A", 0},
        {dir / "missing", dir / "A", -ENOENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorCode([&] { FileMoves::validateDestination(url(c.source), url(c.destination)); }), c.code)
            << c.source << " into " << c.destination;
    // Everything lies inside the root folder. It needs its own check because its path already ends
    // in a slash, unlike the other folders.
    EXPECT_EQ(errorCode([] { FileMoves::validateDestination(url("/"), url("/tmp")); }), 1);
}

TEST(FileMovesSources, FreeCopyNames)
{
    TempDir dir;
    dir.write("Report.pdf");
    dir.write("Report copy.pdf");
    dir.mkdir("Photos");
    dir.write("out/Photos");
    dir.write(".bashrc");
    dir.write("in/.bashrc");
    // Only the last part of the source path matters, and the x folder does not even exist.
    // Report.pdf and Report copy.pdf are taken, so the number goes after "copy" and before the
    // extension.
    EXPECT_EQ(FileMoves::uniqueDestination(url(dir / "x/Report.pdf"), dir.url()).path(), dir / "Report copy 2.pdf");
    EXPECT_EQ(FileMoves::uniqueDestination(url(dir / "x/Photos"), dir.url()).path(), dir / "Photos copy");
    // The leading dot does not start an extension, so the suffix goes at the end. Otherwise the
    // result would be " copy.bashrc".
    EXPECT_EQ(FileMoves::uniqueDestination(url(dir / "x/.bashrc"), dir.url()).path(), dir / ".bashrc copy");
    EXPECT_EQ(FileMoves::uniqueDestination(url(dir / "x/New.txt"), dir.url()).path(), dir / "New.txt");
}

TEST(FileMovesNames, NameCheck)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // The length is given for the name with a null byte, because a string built from the bare
    // literal would end at "a". The name with the byte e9 is not valid UTF-8 but must be accepted:
    // file names are bytes here.
    const Case cases[] = {
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {std::string("a\0b", 3), false},
        {" spaced ", true}, {"...", true}, {"caf\xe9", true}, {".hidden", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorCode([&] { FileMoves::validateName(c.name); }), c.accepted ? 0 : 3) << c.name;
    try {
        FileMoves::validateName("a/b");
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Enter a single file name without slashes or null characters."));
    }
}

TEST(FileMovesCreate, NewFilesAndFoldersTakeTheNextFreeName)
{
    TempDir dir;
    // Three calls with one name give Untitled.txt, Untitled 2.txt and Untitled 3.txt. The number
    // goes before the extension, and the first duplicate gets 2.
    for (int i = 0; i < 3; ++i)
        FileMoves::createFile("Untitled.txt", dir.url(), "x");
    FileMoves::createFile("Notes", dir.url(), "");
    FileMoves::createFile("Notes", dir.url(), "");
    // For a folder, ".app" is part of the name and not an extension, so the second one becomes
    // "Project.app 2".
    EXPECT_EQ(FileMoves::createFolder("Project.app", dir.url())->path(), dir / "Project.app");
    EXPECT_EQ(FileMoves::createFolder("Project.app", dir.url())->path(), dir / "Project.app 2");
    // A name with a slash gives an empty result from createFolder, while makeFolder throws for it.
    EXPECT_EQ(FileMoves::createFolder("a/b", dir.url()), std::nullopt);
    std::set<std::string> names;
    for (const auto& [name, isDir] : folderEntries(dir.path()))
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Untitled.txt", "Untitled 2.txt", "Untitled 3.txt", "Notes",
                                            "Notes 2", "Project.app", "Project.app 2"}));
    EXPECT_EQ(readFile(dir / "Untitled 3.txt"), "x");
}

TEST(FileMovesCreate, AFolderPassesOverADanglingLinkAndReportsWhyItCouldNotBeMade)
{
    TempDir dir;
    // The link's target does not exist, so a check that followed links would take the name for
    // free.
    std::filesystem::create_symlink(dir / "nowhere", dir / "untitled folder");
    EXPECT_EQ(FileMoves::makeFolder("untitled folder", dir.url()).path(), dir / "untitled folder 2");

    // EEXIST is the delicate case: mkdir gives it for every name tried, so the search for a free
    // one must end and report the reason instead of going on forever.
    struct Case {
        int errnum;
        const char* reason;
    } cases[] = {{ENOSPC, "No space left on device"}, {EEXIST, "File exists"}, {EACCES, "Permission denied"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        FaultyFileSystem fs;
        // The last argument keeps the fault in force after the first call, since the createFolder
        // call below has to fail too.
        fs.fail(FileCall::mkdir, 1, c.errnum, true);
        ScopedFileSystem installed(fs);
        try {
            FileMoves::makeFolder("untitled folder", dir.url());
            ADD_FAILURE() << "made a folder";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.reason))) << error.message().toStdString();
        }
        // The same failure that makeFolder reports by an Error reaches callers of createFolder as
        // an empty result without a reason.
        EXPECT_EQ(FileMoves::createFolder("untitled folder", dir.url()), std::nullopt);
    }
    EXPECT_THROW(FileMoves::makeFolder("a/b", dir.url()), Error);
}

TEST(FileMovesCreate, AFileThatAppearsMeanwhileIsNeverOverwritten)
{
    TempDir dir;
    FaultyFileSystem fs;
    // Another program creates the chosen name between the check and the creation.
    fs.onCall = [&](FileCall kind, long) {
        // The stream writes directly to the disk and not through fs, so it does not trigger this
        // hook again.
        if (kind == FileCall::open)
            std::ofstream(dir / "Untitled.txt") << "theirs";
    };
    ScopedFileSystem installed(fs);
    // The error is passed on: creation neither truncates the other program's file nor quietly
    // moves on to the next name.
    EXPECT_EQ(errorCode([&] { FileMoves::createFile("Untitled.txt", dir.url(), "ours"); }), -EEXIST);
    EXPECT_EQ(readFile(dir / "Untitled.txt"), "theirs");
}

// Each case starts with one file holding "mine", adds what its set-up needs and compares the
// result code and the names left. Code 2 means that another item has the name, and code 3 that the
// name is not allowed.
TEST(FileMovesRename, Table)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string from, to;
        std::function<void()> setUp;
        int code;
        std::set<std::string> after;
    };
    // A hard link shares its inode with the source, so the inode alone cannot tell a case-only
    // rename from a real conflict: the names must also match apart from case. In the same-inode
    // case both names remain, because renaming one hard link onto another does nothing and
    // succeeds. The bytes e9 and c9 are not valid UTF-8 and do not count as two cases of one
    // letter.
    const std::vector<Case> cases = {
        {"plain", "a.txt", "b.txt", [] {}, 0, {"b.txt"}},
        {"case only on a case-sensitive volume", "readme.txt", "README.txt", [] {}, 0, {"README.txt"}},
        {"onto another item", "a.txt", "b.txt", [&] { dir.write("b.txt", "other"); }, 2, {"a.txt", "b.txt"}},
        {"onto a hard link with another name", "a.txt", "other.txt",
         [&] { ::link((dir / "a.txt").c_str(), (dir / "other.txt").c_str()); }, 2, {"a.txt", "other.txt"}},
        {"case only, same inode (as on a case-folding volume)", "readme.txt", "README.txt",
         [&] { ::link((dir / "readme.txt").c_str(), (dir / "README.txt").c_str()); }, 0, {"readme.txt", "README.txt"}},
        {"invalid UTF-8 names", "caf\xe9.txt", "CAF\xe9.txt", [] {}, 0, {"CAF\xe9.txt"}},
        {"invalid UTF-8 onto another item", "caf\xe9.txt", "CAF\xc9.txt", [&] { dir.write("CAF\xc9.txt"); }, 2,
         {"caf\xe9.txt", "CAF\xc9.txt"}},
        {"bad name", "a.txt", "x/y", [] {}, 3, {"a.txt"}},
        {"same name", "a.txt", "a.txt", [] {}, -EEXIST, {"a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one folder, so what the previous case left has to go first.
        for (const auto& [name, isDir] : folderEntries(dir.path()))
            std::filesystem::remove_all(dir / name);
        // Must come before the set-up, because two of the set-ups make a hard link to this file.
        dir.write(c.from, "mine");
        c.setUp();
        EXPECT_EQ(errorCode([&] { FileMoves::rename(url(dir / c.from), c.to); }), c.code);
        std::set<std::string> names;
        for (const auto& [name, isDir] : folderEntries(dir.path()))
            names.insert(name);
        EXPECT_EQ(names, c.after);
        // A refused rename must not have changed the source on the way, and the names alone would
        // not show that.
        if (c.code == 2) {
            EXPECT_EQ(readFile(dir / c.from), "mine");
        }
    }
    dir.write("x.txt");
    dir.write("y.txt");
    try {
        FileMoves::rename(url(dir / "x.txt"), "y.txt");
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("An item named \u201Cy.txt\u201D already exists here."));
    }
}

TEST(FileMovesRename, ADestinationThatAppearsBeforeTheMoveIsNeverOverwritten)
{
    TempDir dir;
    dir.write("a.txt", "mine");
    FaultyFileSystem fs;
    fs.onCall = [&](FileCall kind, long) {
        // The other file appears after any check for a free name has passed, so only a rename that
        // itself refuses to replace can protect it.
        if (kind == FileCall::rename)
            std::ofstream(dir / "b.txt") << "theirs";
    };
    {
        ScopedFileSystem installed(fs);
        EXPECT_EQ(errorCode([&] { FileMoves::rename(url(dir / "a.txt"), "b.txt"); }), -EEXIST);
    }
    EXPECT_EQ(readFile(dir / "a.txt"), "mine");
    EXPECT_EQ(readFile(dir / "b.txt"), "theirs");
}

// Two sources with one name must both fit in the archive, and the archive must not replace one
// that is already there.
TEST(FileMovesArchive, CompressGivesCopyNamesAndFreeArchiveNames)
{
    TempDir dir;
    dir.write("one/Report.txt", "1");
    dir.write("two/Report.txt", "2");
    dir.write("out/Archive.zip");
    dir.write("out/Archive 2.zip");
    const auto result = FileMoves::compressed({url(dir / "one/Report.txt"), url(dir / "two/Report.txt")},
                                              url(dir / "out"), "Archive.zip");
    // The message is evaluated only when the check fails, which is when there is no archive and
    // the error can be read.
    ASSERT_TRUE(result.archive) << result.error->toStdString();
    // Archive.zip and Archive 2.zip are taken, so 3 is the first free number.
    EXPECT_EQ(result.archive->path(), dir / "out/Archive 3.zip");
    auto entries = zipEntries(dir / "out/Archive 3.zip");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Report copy.txt", "Report.txt"}));
    EXPECT_EQ(folderEntries(dir / "out").size(), 3u); // no staging folder left
    EXPECT_TRUE(StagingFolders::active().empty());

    // With no sources there is nothing to do and nothing to report, so neither an archive nor an
    // error comes back.
    EXPECT_FALSE(FileMoves::compressed({}, url(dir / "out"), "A.zip").archive);
    EXPECT_FALSE(FileMoves::compressed({}, url(dir / "out"), "A.zip").error);
    // The archive would be written into the very folder it is reading, so this is refused like a
    // folder moved into itself.
    const auto intoItself = FileMoves::compressed({url(dir / "out")}, url(dir / "out"), "Self.zip");
    EXPECT_EQ(intoItself.error, QStringLiteral("A folder cannot be transferred into itself or one of its subfolders."));
    EXPECT_EQ(FileMoves::compressed({url(dir / "one")}, url(dir / "out"), "a/b").error,
              QStringLiteral("Enter a single file name without slashes or null characters."));
}

// The first read of the source fails. The half-written archive and its staging folder must both be
// gone, and the system's reason must be returned.
TEST(FileMovesArchive, AFailingArchiveLeavesNothing)
{
    TempDir dir;
    dir.write("src/a.txt", "data");
    dir.mkdir("out");
    FaultyFileSystem fs;
    fs.fail(FileCall::read, 1, EIO);
    ScopedFileSystem installed(fs);
    const auto result = FileMoves::compressed({url(dir / "src")}, url(dir / "out"), "Archive.zip");
    EXPECT_FALSE(result.archive);
    EXPECT_EQ(result.error, QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_TRUE(folderEntries(dir / "out").empty());
}

// Names keep their bytes and only valid UTF-8 carries the UTF-8 mark, so strict readers open
// the archive; what a zip cannot hold is left out and each one named with why.
TEST(FileMovesArchive, NamesKeepTheirBytesAndWhatAZipCannotHoldIsListed)
{
    TempDir dir;
    for (const char* name : {"a", "caf\xc3\xa9", "caf\xe9", "bad\xff\xfe"})
        dir.write(std::string("Mixed/") + name, name);
    ASSERT_EQ(::mkfifo((dir / "Mixed/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mknod((dir / "Mixed/socket").c_str(), S_IFSOCK | 0644, 0), 0);
    // Making a device node usually needs privileges, so the test notes whether it worked and
    // expects the third message only then.
    const bool device = ::mknod((dir / "Mixed/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    dir.mkdir("out");
    const auto result = FileMoves::compressed({url(dir / "Mixed")}, url(dir / "out"), "Mixed.zip");
    ASSERT_TRUE(result.archive) << result.error->toStdString();
    // A plain ASCII name needs no mark, so "a" has none. Of the other names only the one with c3
    // a9 is valid UTF-8 and carries it.
    EXPECT_EQ(zipNamesAndUtf8Flags(dir / "out/Mixed.zip"),
              (std::map<std::string, bool>{{"Mixed/", false}, {"Mixed/a", false}, {"Mixed/caf\xc3\xa9", true},
                                           {"Mixed/caf\xe9", false}, {"Mixed/bad\xff\xfe", false}}));
    QStringList expected = {QStringLiteral("Mixed/pipe: it is a named pipe, which a zip archive cannot hold."),
                            QStringLiteral("Mixed/socket: it is a socket, which a zip archive cannot hold.")};
    if (device)
        expected << QStringLiteral("Mixed/null: it is a device file, which a zip archive cannot hold.");
    QStringList leftOut = result.leftOut;
    // Both lists are sorted because the order in which a folder is read is not fixed.
    leftOut.sort();
    expected.sort();
    EXPECT_EQ(leftOut, expected);
}

TEST(FileMovesAlias, AliasesAreLinksWithFreeNames)
{
    TempDir dir;
    dir.write("file.txt", "x");
    const auto first = FileMoves::madeAlias(url(dir / "file.txt"), dir.url());
    const auto second = FileMoves::madeAlias(url(dir / "file.txt"), dir.url());
    ASSERT_TRUE(first.alias && second.alias);
    // The suffix goes after the extension here, unlike in a copy name, and a number follows it
    // when that name is taken.
    EXPECT_EQ(first.alias->path(), dir / "file.txt alias");
    EXPECT_EQ(second.alias->path(), dir / "file.txt alias 2");
    // The link holds the full path of the file, so it does not depend on the folder the alias is
    // in.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "file.txt alias 2").string(), dir / "file.txt");
    const auto missing = FileMoves::madeAlias(url(dir / "gone.txt"), dir.url());
    EXPECT_FALSE(missing.alias);
    EXPECT_EQ(missing.error, QStringLiteral("gone.txt: ") + QString::fromLocal8Bit(std::strerror(ENOENT)));
    // The file and its two aliases: the failed call must not leave a dangling link for the missing
    // file.
    EXPECT_EQ(folderEntries(dir.path()).size(), 3u);
}

// The caller's text is kept while the item exists. Once it is gone, that reason is replaced by one
// that explains the absence.
TEST(FileMovesOpen, FailureTextForAMissingItem)
{
    TempDir dir;
    dir.write("here.txt");
    EXPECT_EQ(FileMoves::openFailureText(url(dir / "here.txt"), "Denied"), QStringLiteral("Denied"));
    EXPECT_EQ(FileMoves::openFailureText(url(dir / "gone.txt"), "Denied"),
              QStringLiteral("\u201Cgone.txt\u201D is no longer available. If it was on a drive or a network share, "
                             "it may have been disconnected."));
}
