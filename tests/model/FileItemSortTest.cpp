/*
 * Checks how file records are ordered under the various sort keys, mostly with in-memory records
 * whose paths need not exist. Sorted results are turned into "folder/name" strings, so records
 * sharing a name can be told apart by folder. The expected lists pin down a few common rules:
 * folders lead in both directions, full ties keep their input order, and absent dates and sizes
 * come first when ascending while absent texts come last. Share names come from a fake provider
 * installed for one test, and comments, versions and links are read from a temporary folder. Large
 * lists are compared with a plain stable sort.
 */
#include "model/FileItemSort.h"
#include "model/FileSortKey.h"
#include "platform/files/CloudProvider.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/PropertyList.h"

#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <unistd.h>

using namespace qs;

namespace {

// An in-memory record; `tag` tells records with the same name apart.
FileItem item(const QString& name, bool isDirectory = false, const std::string& folder = "/x")
{
    // The fields are set by hand, without touching the disk. The folder argument separates equal
    // names: item("same", false, "/a") has the path /a/same.
    FileItem record;
    record.url = FileURL::fromPath(folder + "/" + name.toStdString(), isDirectory);
    record.name = name;
    record.isDirectory = isDirectory;
    record.kind = isDirectory ? "Folder" : "Document";
    return record;
}

// An empty optional means the size is not known, which is different from a size of zero.
FileItem sized(const QString& name, std::optional<int64_t> size)
{
    FileItem record = item(name);
    record.size = size;
    return record;
}

// Cuts the leading slash, so "/x/alpha" is compared as "x/alpha".
std::vector<std::string> order(const std::vector<FileItem>& items)
{
    std::vector<std::string> paths;
    for (const auto& record : items)
        paths.push_back(record.url.path().substr(1)); // folder/name
    return paths;
}

std::vector<std::string> sortedOrder(const std::vector<FileItem>& items, FileSortKey key, bool ascending,
    bool useLastUsedDate = false)
{
    return order(sorted(items, key, ascending, useLastUsedDate));
}

// Share names by URL path.
class ShareNames final : public CloudProvider {
public:
    // Both tables are keyed by the full path. A path missing from a table and a path with an empty
    // name are separate cases, and the tests use both.
    std::map<std::string, QString> owners;
    std::map<std::string, QString> editors;
    std::optional<bool> isUbiquitousItem(const FileURL&) const override { return true; }
    std::optional<ItemStatus> itemStatus(const FileURL&) const override { return std::nullopt; }
    // Mutable because the provider's read methods are const, yet the test needs to count the
    // calls.
    mutable int ownerReads = 0;
    std::optional<PersonNameComponents> sharedItemOwner(const FileURL& url) const override
    {
        ++ownerReads;
        return lookUp(owners, url);
    }
    std::optional<PersonNameComponents> sharedItemMostRecentEditor(const FileURL& url) const override
    {
        return lookUp(editors, url);
    }

private:
    // A missing path gives no value, while an empty name gives components whose fields are all
    // blank. Sorting has to treat the two alike.
    static std::optional<PersonNameComponents> lookUp(const std::map<std::string, QString>& table, const FileURL& url)
    {
        const auto found = table.find(url.path());
        if (found == table.end())
            return std::nullopt;
        return PersonNameComponents {found->second, {}, {}, {}};
    }
};

} // namespace

TEST(FileSortKey, RawValuesAndColumnIdentifiers)
{
    ASSERT_EQ(FileSortKeys::all.size(), 12u);
    // Raw values run from 0 to 11 without gaps, and each key must survive the trip through its
    // number and through its column identifier.
    for (int raw = 0; raw < 12; ++raw) {
        const auto key = FileSortKeys::fromRawValue(raw);
        ASSERT_TRUE(key);
        EXPECT_EQ(FileSortKeys::rawValue(*key), raw);
        EXPECT_EQ(FileSortKeys::fromColumnIdentifier(FileSortKeys::columnIdentifier(*key)), key);
    }
    // The first values outside the range on either side, and identifiers that match no column,
    // give nothing instead of a default key.
    EXPECT_FALSE(FileSortKeys::fromRawValue(12));
    EXPECT_FALSE(FileSortKeys::fromRawValue(-1));
    EXPECT_FALSE(FileSortKeys::fromColumnIdentifier("Name"));
    EXPECT_FALSE(FileSortKeys::fromColumnIdentifier(""));
    // The loop would pass with any set of distinct identifiers, so these two lines fix actual
    // spellings.
    EXPECT_EQ(FileSortKeys::fromColumnIdentifier("dateLastOpened"), FileSortKey::dateLastOpened);
    EXPECT_EQ(FileSortKeys::columnIdentifier(FileSortKey::shareLastEditor), "shareLastEditor");
}

TEST(FileItemSort, CompareTreatsAbsentAsEarliest)
{
    using FileItemSort::Ordering;
    // Typed, because a bare std::nullopt would not say which kind of value is being compared.
    const std::optional<double> none;
    EXPECT_EQ(FileItemSort::compare(none, none), Ordering::same);
    // Absent comes before even a large negative number, so it is not simply read as zero.
    EXPECT_EQ(FileItemSort::compare(none, std::optional(-1e9)), Ordering::ascending);
    EXPECT_EQ(FileItemSort::compare(std::optional(0.0), none), Ordering::descending);
    EXPECT_EQ(FileItemSort::compare(std::optional(1.0), std::optional(2.0)), Ordering::ascending);
    EXPECT_EQ(FileItemSort::compare(std::optional(2.0), std::optional(2.0)), Ordering::same);
}

TEST(FileItemSort, SizeKeepsFoldersFirstAndAbsentSizesEarliest)
{
    const std::vector<FileItem> items = {sized("big", 900), item("Beta", true), sized("unknown", std::nullopt),
        sized("small", 10), item("alpha", true), sized("also-big", 900)};
    // Folders come first, by name without regard to case. Among the files the unknown size leads,
    // then 10, and the two of 900 are settled by name, "also-big" before "big".
    EXPECT_EQ(sortedOrder(items, FileSortKey::size, true),
        (std::vector<std::string> {"x/alpha", "x/Beta", "x/unknown", "x/small", "x/also-big", "x/big"}));
    // Descending: folders still first (names descending), equal sizes by descending name,
    // absent sizes last.
    EXPECT_EQ(sortedOrder(items, FileSortKey::size, false),
        (std::vector<std::string> {"x/Beta", "x/alpha", "x/big", "x/also-big", "x/small", "x/unknown"}));
}

TEST(FileItemSort, NameOrderIsLocalizedStandardAndEqualNamesKeepTheirOrder)
{
    const std::vector<FileItem> items = {item("file10"), item("same", false, "/a"), item("Folder", true),
        item("file9"), item("same", false, "/b"), item("FILE9", false, "/c")};
    // Digits compare as numbers, so 9 comes before 10. "file9" and "FILE9" count as equal and stay
    // in input order.
    EXPECT_EQ(sortedOrder(items, FileSortKey::name, true),
        (std::vector<std::string> {"x/Folder", "x/file9", "c/FILE9", "x/file10", "a/same", "b/same"}));
    // Descending is not the ascending list read backwards: "file9" still precedes "FILE9" and
    // a/same precedes b/same, because equal names are not swapped.
    EXPECT_EQ(sortedOrder(items, FileSortKey::name, false),
        (std::vector<std::string> {"x/Folder", "a/same", "b/same", "x/file10", "x/file9", "c/FILE9"}));
    EXPECT_EQ(order(foldersFirstSorted(items)),
        (std::vector<std::string> {"x/Folder", "x/file9", "c/FILE9", "x/file10", "a/same", "b/same"}));
}

TEST(FileItemSort, TagsPutUntaggedItemsLastAscendingAndFirstDescending)
{
    auto tagged = [](const QString& name, QStringList tags) {
        FileItem record = item(name);
        record.tagNames = std::move(tags);
        return record;
    };
    // "u2" is given before "u1", so their order in the results can come only from the name
    // comparison, not from the input.
    const std::vector<FileItem> items = {tagged("u2", {}), tagged("red-work", {"Red", "Work"}), item("Dir", true),
        tagged("blue", {"Blue"}), tagged("u1", {}), tagged("red", {"Red"})};
    // A tag list that begins another comes first: Red before Red, Work.
    EXPECT_EQ(sortedOrder(items, FileSortKey::tags, true),
        (std::vector<std::string> {"x/Dir", "x/blue", "x/red", "x/red-work", "x/u1", "x/u2"}));
    EXPECT_EQ(sortedOrder(items, FileSortKey::tags, false),
        (std::vector<std::string> {"x/Dir", "x/u2", "x/u1", "x/red-work", "x/red", "x/blue"}));
}

TEST(FileItemSort, DatesAbsentFirstAndLastUsedDateOnRequest)
{
    // One value fills four date fields, and the last used date is set apart, so a sort that reads
    // it gives a visibly different order.
    auto dated = [](const QString& name, std::optional<double> modified, std::optional<double> used) {
        FileItem record = item(name);
        record.modificationDate = modified;
        record.lastUsedDate = used;
        record.creationDate = modified;
        record.lastOpenedDate = modified;
        record.addedDate = modified;
        return record;
    };
    const std::vector<FileItem> items = {dated("a", 300, 1), dated("b", 100, 3), dated("c", std::nullopt, 2),
        dated("d", 200, std::nullopt)};
    // Ascending by modification: c has none, then b at 100, d at 200 and a at 300.
    EXPECT_EQ(sortedOrder(items, FileSortKey::date, true), (std::vector<std::string> {"x/c", "x/b", "x/d", "x/a"}));
    EXPECT_EQ(sortedOrder(items, FileSortKey::date, false), (std::vector<std::string> {"x/a", "x/d", "x/b", "x/c"}));
    // The last argument switches the date key to the last used date: 3, 2, 1, then none, which is
    // b, c, a, d.
    EXPECT_EQ(sortedOrder(items, FileSortKey::date, false, true),
        (std::vector<std::string> {"x/b", "x/c", "x/a", "x/d"}));
    for (FileSortKey key : {FileSortKey::dateCreated, FileSortKey::dateLastOpened, FileSortKey::dateAdded})
        EXPECT_EQ(sortedOrder(items, key, true), (std::vector<std::string> {"x/c", "x/b", "x/d", "x/a"}));
}

TEST(FileItemSort, KindByTextThenName)
{
    auto ofKind = [](const QString& name, const QString& kind) {
        FileItem record = item(name);
        record.kind = kind;
        return record;
    };
    // "PNG image" and "png IMAGE" are the same kind when case is ignored, so the name decides
    // between a and z, and it follows the direction too.
    const std::vector<FileItem> items = {ofKind("z", "PNG image"), ofKind("b", "Document"), ofKind("a", "png IMAGE")};
    EXPECT_EQ(sortedOrder(items, FileSortKey::kind, true), (std::vector<std::string> {"x/b", "x/a", "x/z"}));
    EXPECT_EQ(sortedOrder(items, FileSortKey::kind, false), (std::vector<std::string> {"x/z", "x/a", "x/b"}));
}

TEST(FileItemSort, EveryKeyKeepsFoldersFirstAndTiesStable)
{
    // Equal names and equal values for every key: only the folders-first rule may move
    // anything, in both directions.
    std::vector<FileItem> items;
    for (const char* folder : {"/1", "/2", "/3", "/4"}) {
        // The character after the slash picks the type: 2 and 4 are folders. They alternate with
        // files in the input, so a correct sort has to move them past 1 while keeping 2 before 4.
        const bool isDirectory = folder[1] == '2' || folder[1] == '4';
        FileItem record = item("same", isDirectory, folder);
        record.size = isDirectory ? std::nullopt : std::optional<int64_t>(7);
        record.modificationDate = 5;
        items.push_back(record);
    }
    for (FileSortKey key : FileSortKeys::all) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(FileSortKeys::columnIdentifier(key).toStdString() + (ascending ? " up" : " down"));
            // The same list is expected in both directions; a descending sort that reversed its
            // result would swap 2 with 4 and 1 with 3.
            EXPECT_EQ(sortedOrder(items, key, ascending),
                (std::vector<std::string> {"2/same", "4/same", "1/same", "3/same"}));
        }
    }
    EXPECT_EQ(order(items), (std::vector<std::string> {"1/same", "2/same", "3/same", "4/same"})); // input untouched
    EXPECT_TRUE(sorted({}, FileSortKey::comments, true, false).empty());
}

// Lists large enough to be sorted in parts on several threads and merged come out exactly as
// one stable sort puts them: with few distinct names (ties everywhere), all names equal,
// names that fall in reverse order (every merge takes its right part's items first), and keys
// that the first bytes compared alone would misorder.
TEST(FileItemSort, LargeListsSortedInPartsKeepTheStableOrder)
{
    // The name function turns an input position into its text, so each list is the same on every
    // run.
    struct Case {
        const char* label;
        size_t count;
        std::function<std::string(size_t)> name;
    };
    // Multiplying by 7919 steps through all 50 remainders before repeating (0, 19, 38, 7 and so
    // on), which scatters the ties. An odd count such as 40001 cannot split into two equal parts.
    // In the reversed case, position 0 gives "1000000", which sorts first as text; from position 1
    // on, the six-digit names fall steadily from "999999". The twenty k's push the difference past
    // byte sixteen. The last case mixes bytes 0, 1 and 2, and its position 0 is an empty name.
    const std::vector<Case> cases {
        {"few names, just below the parallel size", 16383, [](size_t i) { return std::to_string(i * 7919 % 50); }},
        {"few names, uneven parts", 40001, [](size_t i) { return std::to_string(i * 7919 % 50); }},
        {"one name", 40001, [](size_t) { return std::string("same"); }},
        {"names in reverse", 40001, [](size_t i) { return std::to_string(1000000 - i); }},
        // Keys are compared by their first sixteen bytes before the rest.
        {"names alike in their first sixteen bytes", 40001,
            [](size_t i) { return std::string(20, 'k') + std::to_string(i * 7919 % 1000); }},
        {"zero bytes and names that begin others", 40001,
            [](size_t i) { return std::string(i % 23, char(i % 3)) + std::string(i % 5, char(i % 2)); }},
    };
    for (const Case& sample : cases) {
        SCOPED_TRACE(sample.label);
        std::vector<std::string> texts(sample.count);
        // One char per flag gives each item its own byte, where vector<bool> would pack them as
        // bits.
        std::vector<char> isFolder(sample.count);
        for (size_t i = 0; i < sample.count; ++i) {
            texts[i] = sample.name(i);
            // Every thirteenth item, starting with the first, is a folder, so folders are spread
            // over the whole list.
            isFolder[i] = i % 13 == 0 ? 1 : 0;
        }
        // The views point into texts, so they are made after the last string is stored; changing
        // texts later could leave them dangling.
        const std::vector<std::string_view> names(texts.begin(), texts.end());
        std::vector<size_t> expected(sample.count);
        // Sorting positions instead of names makes ties visible: equal names must keep rising
        // positions.
        std::iota(expected.begin(), expected.end(), size_t(0));
        std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
            // When the types differ, a goes first exactly if it is the folder. Otherwise names
            // compare byte by byte, with no language rules.
            return isFolder[a] != isFolder[b] ? bool(isFolder[a]) : names[a] < names[b];
        });
        EXPECT_EQ(foldersFirstOrder(isFolder, names), expected);
    }
}

TEST(FileItemSort, ShareNamesReadOnceAndEmptyNamesLast)
{
    ShareNames cloud;
    // "c" has no entry and "d" has an empty name, and both must sort as having no owner.
    cloud.owners = {{"/x/a", "Zoe"}, {"/x/b", "adam"}, {"/x/d", ""}};
    cloud.editors = {{"/x/c", "Mia"}};
    // The provider is handed over as a pointer to a local object, so it must be taken out again
    // before this test returns.
    CloudProvider::setCurrent(&cloud);
    const std::vector<FileItem> items = {item("a"), item("b"), item("c"), item("d"), item("Dir", true)};
    // Case is ignored, so adam comes before Zoe although a capital Z has the lower byte value. The
    // two without an owner follow, by name.
    EXPECT_EQ(sortedOrder(items, FileSortKey::shareOwner, true),
        (std::vector<std::string> {"x/Dir", "x/b", "x/a", "x/c", "x/d"}));
    // Five records, the folder included, give five reads, however many comparisons the sort made.
    // The check stands before the next sort, which would add to the count.
    EXPECT_EQ(cloud.ownerReads, 5);
    EXPECT_EQ(sortedOrder(items, FileSortKey::shareOwner, false),
        (std::vector<std::string> {"x/Dir", "x/d", "x/c", "x/a", "x/b"}));
    // Just c has an editor; a, b and d tie as nameless and fall back to name order.
    EXPECT_EQ(sortedOrder(items, FileSortKey::shareLastEditor, true),
        (std::vector<std::string> {"x/Dir", "x/c", "x/a", "x/b", "x/d"}));
    // Reached even after a failed check, since the EXPECT macros above let the test go on.
    CloudProvider::setCurrent(nullptr);
}

TEST(FileListSort, LinksToFoldersCountAsFolders)
{
    test::TempDir dir;
    dir.mkdir("b-folder");
    dir.write("a-file");
    ASSERT_EQ(::symlink("b-folder", (dir / "c-link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "0-dangling").c_str()), 0);
    std::vector<FileURL> urls;
    for (const char* name : {"a-file", "0-dangling", "c-link-to-folder", "b-folder", "z-missing-item"})
        urls.push_back(FileURL::fromPath(dir / name));
    // The second argument supplies the text to order by within each group.
    const auto result = FileListSort::foldersFirst(urls, [](const FileURL& url) { return url.lastPathComponentDisplay(); });
    std::vector<std::string> names;
    for (const auto& url : result)
        names.push_back(url.lastPathComponent());
    // The link counts as a folder because its target is one. A dangling link and a path with
    // nothing behind it both stay among the files.
    EXPECT_EQ(names, (std::vector<std::string> {"b-folder", "c-link-to-folder", "0-dangling", "a-file", "z-missing-item"}));
}

TEST(FileItemSort, CommentsAndVersionsReadFromDiskEmptyLast)
{
    test::TempDir dir;
    // An empty text leaves the attribute off altogether, so "b" stands for a file that never had a
    // comment. The file has to be written first, as the attribute is attached to it.
    const auto comment = [&](const std::string& name, const QString& text) {
        const std::string path = dir.write(name);
        if (!text.isEmpty())
            writeExtendedAttribute(path, "user.com.apple.metadata:kMDItemFinderComment",
                PropertyList::writeBinary(PlistValue(text)));
        return FileItem(FileURL::fromPath(path));
    };
    const std::vector<FileItem> commented = {comment("a", "beta"), comment("b", ""), comment("c", "Alpha")};
    const auto names = [](const std::vector<FileItem>& items) {
        std::vector<std::string> result;
        for (const auto& record : items)
            result.push_back(record.url.lastPathComponent());
        return result;
    };
    EXPECT_EQ(names(sorted(commented, FileSortKey::comments, true, false)), (std::vector<std::string> {"c", "a", "b"}));
    EXPECT_EQ(names(sorted(commented, FileSortKey::comments, false, false)), (std::vector<std::string> {"b", "a", "c"}));

    // A null version makes a bare folder without Info.plist, the case of a package with no version
    // to read.
    const auto package = [&](const std::string& name, const char* version) {
        if (version)
            dir.write(name + "/Contents/Info.plist",
                PropertyList::writeXml(PlistValue(PlistDictionary {{"CFBundleShortVersionString", PlistValue(version)}}))
                    .toStdString());
        else
            dir.mkdir(name);
        return FileItem(FileURL::fromPath(dir / name));
    };
    const std::vector<FileItem> packages = {package("X.app", "10.0"), package("Y.app", "9.1"), package("Z.app", nullptr)};
    // Version numbers compare by value: 9.1 comes before 10.0, although "1" is the lower
    // character. The package without a version goes last.
    EXPECT_EQ(names(sorted(packages, FileSortKey::version, true, false)),
        (std::vector<std::string> {"Y.app", "X.app", "Z.app"}));

    // Read once (in the background), then sorted by what was read without reading again.
    const std::vector<QString> comments = readSortTexts(commented, FileSortKey::comments);
    // The texts stand at the same positions as the items, with an empty string where none was
    // found.
    EXPECT_EQ(comments, (std::vector<QString> {"beta", "", "Alpha"}));
    EXPECT_EQ(readSortTexts(packages, FileSortKey::version), (std::vector<QString> {"10.0", "9.1", ""}));
    test::FaultyFileSystem counting;
    // Installed only after the reads above, so the counter sees just the sorts that follow. It is
    // declared after the counter and therefore removed before the counter is destroyed.
    test::ScopedFileSystem installed(counting);
    EXPECT_EQ(names(sorted(commented, FileSortKey::comments, true, false, comments)), (std::vector<std::string> {"c", "a", "b"}));
    // Texts read earlier by URL; an item not read sorts as having none.
    const SortTexts known {{commented[0].url, "beta"}, {commented[2].url, "Alpha"}, {packages[0].url, "10.0"}};
    EXPECT_EQ(names(sorted(commented, FileSortKey::comments, false, false, knownSortTexts(&known, commented))),
        (std::vector<std::string> {"b", "a", "c"}));
    // Y.app has version 9.1 on disk but is not in the table, so it ranks with Z.app as having
    // none, and X.app moves ahead of it.
    EXPECT_EQ(names(sorted(packages, FileSortKey::version, true, false, knownSortTexts(&known, packages))),
        (std::vector<std::string> {"X.app", "Y.app", "Z.app"}));
    // Covers the three sorts above: with texts supplied, none of them went to the file system.
    EXPECT_EQ(counting.calls(), 0);
}
