/*
 * Checks how folders, item status, resource values, tags and content types are read, and how names
 * are ordered. The disk cases build a small tree in a temporary directory; depending on the
 * function, a failure is expected as a thrown Error, as an empty result with an error number, or
 * as a cleared flag. The package and content type cases judge by name and need no files. The
 * ordering cases hold direct comparison and sort keys to one result, with Qt's collator as the
 * reference.
 */
#include "platform/files/ContentTypes.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileStatus.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/files/Packages.h"
#include "platform/files/ResourceValues.h"
#include "platform/files/TagAttribute.h"
#include "platform/foundation/Error.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <unistd.h>
#include <sys/stat.h>

using namespace qs;

namespace {

// A folder is read in whatever order the file system gives, so the names are put in byte order
// before comparing. There .hidden precedes folder, since the dot sorts before letters.
std::vector<std::string> sortedNames(const std::vector<DirectoryEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(DirectoryListing, HiddenEntriesOnlyWhenAskedAndDotsNever)
{
    test::TempDir dir;
    dir.write("visible");
    dir.write(".hidden");
    dir.mkdir("folder");
    EXPECT_EQ(sortedNames(readDirectoryEntries(dir.path(), HiddenFiles::skip)),
        (std::vector<std::string> {"folder", "visible"}));
    EXPECT_EQ(sortedNames(readDirectoryEntries(dir.path(), HiddenFiles::include)),
        (std::vector<std::string> {".hidden", "folder", "visible"}));

    // The URL itself has to tell a folder from a file. The comparison in the loop covers both
    // directions: true for folder, false for visible.
    const auto urls = contentsOfDirectory(dir.url(), HiddenFiles::skip);
    ASSERT_EQ(urls.size(), 2u);
    for (const FileURL& url : urls)
        EXPECT_EQ(url.hasDirectoryPath(), url.lastPathComponent() == "folder") << url.path();
}

TEST(DirectoryListing, MissingFolderThrowsPosixErrorWithPath)
{
    test::TempDir dir;
    try {
        readDirectoryEntries(dir / "missing", HiddenFiles::skip);
        // Reached when the call returned quietly, which a caller would take for an empty folder.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), ENOENT);
        EXPECT_EQ(error.path(), dir / "missing");
    }
    // This function does not throw, and false alone would also fit an empty folder, so the flag
    // tells the two apart. It starts as true to prove that the call clears it.
    bool readable = true;
    EXPECT_FALSE(directoryHasEntries(dir / "missing", HiddenFiles::skip, &readable));
    EXPECT_FALSE(readable);
}

TEST(DirectoryListing, HasEntriesSeesOnlyWantedVisibility)
{
    test::TempDir dir;
    dir.write("only-hidden/.secret");
    dir.write("visible/doc.txt");
    dir.mkdir("empty");
    // A folder whose one item is hidden counts as empty under skip and as filled under include.
    EXPECT_FALSE(directoryHasEntries(dir / "only-hidden", HiddenFiles::skip));
    EXPECT_TRUE(directoryHasEntries(dir / "only-hidden", HiddenFiles::include));
    EXPECT_TRUE(directoryHasEntries(dir / "visible", HiddenFiles::skip));
    EXPECT_FALSE(directoryHasEntries(dir / "empty", HiddenFiles::include));
}

TEST(FileStatus, LinksAreDescribedThemselvesUnlessFollowed)
{
    test::TempDir dir;
    dir.write("file", "12345");
    // The target is relative and is resolved from the link's own folder, not from the working
    // directory. The name nowhere is never created, so the second link dangles.
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

    const auto file = readFileStatus(dir / "file", FollowLinks::no);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isRegular());
    EXPECT_EQ(file->size, 5);
    EXPECT_GT(file->modificationDate, 0); // after 2001

    EXPECT_TRUE(readFileStatus(dir / "link", FollowLinks::no)->isSymbolicLink());
    EXPECT_TRUE(readFileStatus(dir / "link", FollowLinks::yes)->isRegular());
    EXPECT_TRUE(readFileStatus(dir / "dangling", FollowLinks::no)->isSymbolicLink());
    int error = 0;
    // Following the link fails on its missing target, though the link itself could be read just
    // above.
    EXPECT_FALSE(readFileStatus(dir / "dangling", FollowLinks::yes, &error));
    EXPECT_EQ(error, ENOENT);
    // Existence is asked of the name, not of the target, so a dangling link is present. A real
    // path needs the target and therefore has no value.
    EXPECT_TRUE(itemExists(dir / "dangling"));
    EXPECT_FALSE(resolvedRealPath(dir / "dangling"));
}

TEST(ResourceValues, AnswersOnlyTheKeysAskedAndFoldersHaveNoSize)
{
    test::TempDir dir;
    dir.write("notes.txt", "hello");
    dir.mkdir("Thing.app");

    const auto file = readResourceValues(FileURL::fromPath(dir / "notes.txt"), ResourceKey::fileSize);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileSize, 5);
    EXPECT_FALSE(file->isDirectory);
    // The type was not asked for, so it stays without a value even though the name has a known
    // extension.
    EXPECT_FALSE(file->localizedTypeDescription);

    // A key that was asked for can still come back without a value: a folder has no size here and
    // no date of adding. Callers have to check for a value before using it.
    const auto app = readResourceValues(FileURL::fromPath(dir / "Thing.app"),
        {ResourceKey::fileSize, ResourceKey::isDirectory, ResourceKey::isPackage, ResourceKey::addedToDirectoryDate});
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->fileSize);
    EXPECT_EQ(app->isDirectory, true);
    EXPECT_EQ(app->isPackage, true);
    EXPECT_FALSE(app->addedToDirectoryDate);

    int error = 0;
    EXPECT_FALSE(readResourceValues(FileURL::fromPath(dir / "missing"), ResourceKey::fileSize, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(Packages, FixedExtensionListIgnoringCase)
{
    for (const char* yes : {"app", "APP", "bundle", "framework", "plugin", "kext"})
        EXPECT_TRUE(isPackageExtension(yes)) << yes;
    // The name apps begins with app, so this guards against matching by prefix.
    for (const char* no : {"", "txt", "apps", "d"})
        EXPECT_FALSE(isPackageExtension(no)) << no;
}

TEST(TagAttribute, CommaSeparatedUtf8InStoredOrder)
{
    EXPECT_EQ(TagAttribute::parse("Work,Red"), (QStringList {"Work", "Red"}));
    // Pieces between and behind commas are dropped when empty: four pieces leave two tags.
    EXPECT_EQ(TagAttribute::parse("Gr\xc3\xbcn,,Blue,"), (QStringList {QString::fromUtf8("Gr\xc3\xbcn"), "Blue"}));
    EXPECT_TRUE(TagAttribute::parse("").isEmpty());
    EXPECT_EQ(TagAttribute::format({"a", "b"}), QByteArray("a,b"));

    test::TempDir dir;
    const std::string file = dir.write("tagged");
    // A file without the attribute gives no value at all, not an empty list.
    EXPECT_FALSE(TagAttribute::read(file));
    // Writes the raw bytes instead of going through the tag writer, so that reading is tested on
    // its own.
    ASSERT_EQ(writeExtendedAttribute(file, TagAttribute::name, "Blue,Work"), 0);
    EXPECT_EQ(TagAttribute::read(file), (QStringList {"Blue", "Work"}));
    // Longer than the inline buffer: read through the size query.
    const QByteArray longValue = QByteArray(3000, 'x') + ",Red";
    ASSERT_EQ(writeExtendedAttribute(file, TagAttribute::name, longValue), 0);
    // The value is 3004 bytes long. The last tag is Red only if the end arrived too; a cut value
    // would end in a run of x.
    EXPECT_EQ(TagAttribute::read(file)->back(), "Red");
}

TEST(ContentTypes, KindsByNameFolderAndUnknown)
{
    EXPECT_EQ(ContentTypes::kindDescription("dir", FileStatus::Type::directory, false, S_IFDIR), "Folder");
    // A type that cannot be told gives no value instead of a general description, so the caller
    // chooses what to show.
    EXPECT_FALSE(ContentTypes::kindDescription("blob", FileStatus::Type::regular, false, S_IFREG));
    EXPECT_FALSE(ContentTypes::kindDescription("blob.unknownext123", FileStatus::Type::regular, false, S_IFREG));
    // The wording comes from the MIME database and may depend on the language, so the test asks
    // just for some text.
    const auto png = ContentTypes::kindDescription("a.png", FileStatus::Type::regular, false, S_IFREG);
    ASSERT_TRUE(png);
    EXPECT_FALSE(png->isEmpty());
    // Two extensions decide the type where the database has a glob for both.
    EXPECT_EQ(ContentTypes::mimeTypeName("backup.tar.gz"), "application/x-compressed-tar");
    EXPECT_EQ(ContentTypes::mimeTypeName("other.gz"), "application/gzip");
    // A link is described by what it is; its name has no extension to go by.
    EXPECT_TRUE(ContentTypes::kindDescription("link", FileStatus::Type::symbolicLink, false, S_IFLNK));

    for (const char* media : {"png", "JPG", "mov", "mp4"})
        EXPECT_TRUE(ContentTypes::isImageOrMovieExtension(media)) << media;
    for (const char* other : {"txt", "pdf", "", "zzz"})
        EXPECT_FALSE(ContentTypes::isImageOrMovieExtension(other)) << other;
}

TEST(LocalizedStandardOrder, NumbersByValueAndCaseNotDeciding)
{
    EXPECT_LT(LocalizedStandardOrder::compare("file9", "file10"), 0);
    // In byte order Banana would precede apple, as capitals come before small letters. This pair
    // and the next show that the letter decides and not its case.
    EXPECT_LT(LocalizedStandardOrder::compare("apple", "Banana"), 0);
    EXPECT_LT(LocalizedStandardOrder::compare("Apple", "banana"), 0);
    // Equal here means that a sort needs another criterion if such names are to keep a fixed
    // order.
    EXPECT_EQ(LocalizedStandardOrder::compare("readme", "README"), 0);
    const auto nine = LocalizedStandardOrder::sortKey("file9");
    const auto ten = LocalizedStandardOrder::sortKey("file10");
    EXPECT_LT(nine.compare(ten), 0);
}

TEST(LocalizedStandardOrder, KeysOrderAsCompareAndAsQtsCollatorOfTheSameRules)
{
    // The keys are made by the collation library directly; Qt's collator with the same rules
    // is the reference for what the names' order was and must stay.
    QLocale locale;
    // The C locale carries no language rules, so US English takes its place. The tested order must
    // fall back the same way, or the results would differ on such a machine.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator reference(locale);
    // These settings are the rules to be matched: digits by value, case ignored, punctuation
    // counted. With punctuation ignored, a-b and ab would be equal.
    reference.setNumericMode(true);
    reference.setCaseSensitivity(Qt::CaseInsensitive);
    reference.setIgnorePunctuation(false);
    const QStringList names = {"file10", "file9", "File9", "file09", "a b", "a-b", "a_b", "ab", "Ab", "äb", "ae",
        "résumé", "resume", "Zebra", "zebra 2", "zebra 10", "100", "20", ".hidden", "_under", "~tilde", "日本",
        "Σίσυφος", "émile", "", "x", "x.txt", "x 2.txt"};
    // Keys are found by position, so they are appended in the order of names and keys[a] belongs
    // to names[a].
    LocalizedStandardOrder::SortKeys keys;
    for (const QString& name : names)
        keys.append(name);
    // Only the direction of a comparison is defined, not its size. A result of -15 and one of -1
    // both become -1 here.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    // Goes through each pair in both directions and each name against itself, so a lopsided order
    // or a name unequal to itself would show up.
    for (qsizetype a = 0; a < names.size(); ++a) {
        for (qsizetype b = 0; b < names.size(); ++b) {
            const int expected = sign(reference.compare(names[a], names[b]));
            EXPECT_EQ(sign(LocalizedStandardOrder::compare(names[a], names[b])), expected) << qPrintable(names[a]) << " / " << qPrintable(names[b]);
            EXPECT_EQ(sign(keys[size_t(a)].compare(keys[size_t(b)])), expected) << qPrintable(names[a]) << " / " << qPrintable(names[b]);
            EXPECT_EQ(sign(LocalizedStandardOrder::sortKey(names[a]).compare(LocalizedStandardOrder::sortKey(names[b]))), expected);
        }
    }
}

TEST(ContentTypes, NamesMatchedByWholeNamePatterns)
{
    // Whole-name patterns of the database: a backup file, a manual page, a read-me.
    EXPECT_EQ(ContentTypes::mimeTypeName("notes.txt~"), "application/x-trash");
    EXPECT_EQ(ContentTypes::mimeTypeName("ls.1"), "application/x-troff-man");
    EXPECT_EQ(ContentTypes::mimeTypeName("README"), "text/x-readme");
    EXPECT_EQ(ContentTypes::mimeTypeName("Makefile"), "text/x-makefile");
    // Patterns that begin with a class, or end with one, or with any byte.
    EXPECT_EQ(ContentTypes::mimeTypeName("001.vdr"), "video/mpeg");
    EXPECT_EQ(ContentTypes::mimeTypeName("clip.anim7"), "video/x-anim");
    // The last extension here is just the digit 6, so the type has to come from the .so. in the
    // middle of the name.
    EXPECT_EQ(ContentTypes::mimeTypeName("libc.so.6"), "application/x-sharedlib");
    EXPECT_EQ(ContentTypes::mimeTypeName("ReadMe.first"), "text/x-readme");
    // A blank and digits match no pattern, and the answer is then no value, not a default type.
    EXPECT_FALSE(ContentTypes::mimeTypeName("Item 12345"));
    EXPECT_EQ(ContentTypes::mimeTypeName("Photo.JPG"), "image/jpeg");
}
