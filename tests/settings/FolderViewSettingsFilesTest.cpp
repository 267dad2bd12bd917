// Folder view settings against real files: which store is read, what a write leaves behind.
#include "settings/FolderViewSettings.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/DSStore.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "support/TempDir.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using qs::ColumnLayout;
using qs::DSStoreRecord;
using qs::FileSortKey;
using qs::FileURL;
using qs::FolderViewStyle;
using qs::PlistDictionary;
using qs::PlistValue;
using qs::ViewMode;
namespace DSStore = qs::DSStore;
namespace FolderViewSettings = qs::FolderViewSettings;
using Records = std::vector<DSStoreRecord>;
using Sort = FolderViewSettings::Sort;

namespace {

// Parses the file's bytes directly, without going through the folder settings under test. A store
// that cannot be parsed marks the test as failed and gives an empty list, so the caller can go on.
Records readRecords(const std::string& path)
{
    const std::string bytes = qs::test::readFile(path);
    const auto records = DSStore::parse(QByteArray::fromStdString(bytes));
    EXPECT_TRUE(records) << path;
    return records.value_or(Records {});
}

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this helper, and
// the calling test runs on with the failure recorded.
void writeRecords(const std::string& path, const Records& records)
{
    const auto bytes = DSStore::serialize(records);
    ASSERT_TRUE(bytes);
    // Missing parent folders are made first, since fopen creates only the file; folders that
    // already exist are no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes->constData(), 1, size_t(bytes->size()), file);
    std::fclose(file);
}

// The view mode is kept as a four-letter type code under "vstl", for example "glyv" for the
// gallery or "clmv" for columns.
DSStoreRecord modeRecord(const QString& name, const char* code)
{
    return {name, "vstl", DSStoreRecord::Value::typeCode(code)};
}

// The direction is not stored beside the sort column but inside that column's own dictionary. For
// "size" and false the list is sortColumn = size, columns = {size = {ascending = false}}.
DSStoreRecord sortRecord(const QString& name, const QString& finderColumn, bool ascending)
{
    const PlistDictionary listView = {{"sortColumn", PlistValue(finderColumn)},
        {"columns", PlistValue(PlistDictionary {{finderColumn, PlistValue(PlistDictionary {
                                                                  {"ascending", PlistValue(ascending)}})}})}};
    return {name, "lsvp", DSStoreRecord::Value::blob(qs::PropertyList::writeBinary(PlistValue(listView)))};
}

// Records of the store that do not belong to (name, one of codes), in order.
Records without(const Records& records, const QString& name, const std::set<QString>& codes)
{
    Records rest;
    for (const DSStoreRecord& record : records) {
        // A record is dropped only if both name and code match. With "Docs" and {"vstl"}, a "vstl"
        // record of "DOCS" goes, while an "icvp" record of "Docs" and a "vstl" record of "Other"
        // stay.
        if (record.name.toLower() != name.toLower() || !codes.count(record.code))
            rest.push_back(record);
    }
    return rest;
}

// Tests write to this copy, so the fixture itself keeps its contents. Returns the path of the
// copy.
std::string copyFixture(const qs::test::TempDir& dir, const std::string& fixture, const std::string& relativePath)
{
    return dir.write(relativePath, qs::test::readFile(qs::test::fixturePath("dsstore/" + fixture)));
}

// Uses lstat so that a link to a regular file gives false; so does a path that does not exist.
bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Switches folder settings off in the standard defaults for one test.
class FolderSettingsSwitchedOff {
public:
    // The standard defaults are shared by the whole test process, so the change is tied to this
    // object's lifetime and undone in the destructor, even if the test returns early.
    FolderSettingsSwitchedOff()
    {
        qs::Defaults::standard().set(FolderViewSettings::enabledKey, false);
        qs::Defaults::standard().synchronize();
    }
    // Removing the key is enough to switch the settings on again, because an absent value counts
    // as enabled.
    ~FolderSettingsSwitchedOff()
    {
        qs::Defaults::standard().remove(FolderViewSettings::enabledKey);
        qs::Defaults::standard().synchronize();
    }
};

} // namespace

// The parent's store is asked first, under the folder's name, then the folder's own store under
// ".". The first one that yields a style supplies all of it: a mode from the parent is not
// combined with a sort from the own store.
TEST(FolderViewSettingsFiles, TheFirstStoreWithAStyleWins)
{
    struct Case {
        const char* what;
        std::optional<Records> parent; // records of the parent's store, nothing for no file
        std::optional<Records> own;
        FolderViewStyle expected;
    };
    const Records ownSort = {sortRecord(".", "size", false)};
    // The own store holds no mode record, yet list mode is expected, because list settings on
    // their own imply it.
    const FolderViewStyle sortBySizeDescending {ViewMode::list, FileSortKey::size, false, {}};
    // A parent entry counts only if a style can be read from it. A lone "vSrn" record or an
    // unknown mode code gives none, so the search goes on to the own store. The own store is
    // searched only under ".", which is why an entry "Docs" in it is ignored.
    const std::vector<Case> cases = {
        {"parent's entry wins over the own store", Records {modeRecord("Docs", "glyv")}, ownSort,
         {ViewMode::gallery, std::nullopt, std::nullopt, {}}},
        {"parent has only a mode, own store a sort: the mode alone", Records {modeRecord("Docs", "clmv")}, ownSort,
         {ViewMode::columns, std::nullopt, std::nullopt, {}}},
        {"parent's entry in another letter case", Records {modeRecord("DOCS", "icnv")}, ownSort,
         {ViewMode::icons, std::nullopt, std::nullopt, {}}},
        {"parent has nothing for the folder", Records {modeRecord("Other", "glyv")}, ownSort, sortBySizeDescending},
        {"parent's entry has no style", Records {{"Docs", "vSrn", DSStoreRecord::Value::longInteger(1)}}, ownSort,
         sortBySizeDescending},
        {"parent's entry has an unknown mode", Records {modeRecord("Docs", "xxxx")}, ownSort, sortBySizeDescending},
        {"no parent store", std::nullopt, ownSort, sortBySizeDescending},
        {"own store under another name than '.'", std::nullopt, Records {modeRecord("Docs", "glyv")}, {}},
        {"no stores", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no store of an earlier case is found where the table
        // says there is none.
        qs::test::TempDir dir;
        dir.mkdir("Docs");
        if (c.parent)
            writeRecords(dir / ".DS_Store", *c.parent);
        if (c.own)
            writeRecords(dir / "Docs/.DS_Store", *c.own);
        EXPECT_EQ(FolderViewSettings::readStyle(FileURL::fromPath(dir / "Docs", true)), c.expected);
    }
}

// The own store stays valid and says icons throughout, while the parent's store is made unusable
// in one way after another. Getting icons each time shows that a bad parent store is passed over
// and does not end the search.
TEST(FolderViewSettingsFiles, UnreadableStoresAreSkipped)
{
    qs::test::TempDir dir;
    dir.mkdir("Docs");
    writeRecords(dir / "Docs/.DS_Store", {modeRecord(".", "icnv")});
    const FileURL folder = FileURL::fromPath(dir / "Docs", true);
    const FolderViewStyle own {ViewMode::icons, std::nullopt, std::nullopt, {}};

    dir.write(".DS_Store", "");
    EXPECT_EQ(FolderViewSettings::readStyle(folder), own);
    // Starting with the same letters as a store is not enough; the rest has to parse too.
    dir.write(".DS_Store", "Bud1 but not really a store at all, just some text");
    EXPECT_EQ(FolderViewSettings::readStyle(folder), own);

    // The name has to be free first, as mkfifo fails on an existing file.
    std::filesystem::remove(dir / ".DS_Store");
    ASSERT_EQ(::mkfifo((dir / ".DS_Store").c_str(), 0644), 0);
    // Nobody writes to the FIFO: a blocking read would hang here.
    EXPECT_EQ(FolderViewSettings::readStyle(folder), own);

    // A link to a store elsewhere is not followed.
    qs::test::TempDir elsewhere;
    // This store would give gallery for "Docs", so following the link would be visible in the
    // result.
    writeRecords(elsewhere / "store", {modeRecord("Docs", "glyv")});
    std::filesystem::remove(dir / ".DS_Store");
    ASSERT_EQ(::symlink((elsewhere / "store").c_str(), (dir / ".DS_Store").c_str()), 0);
    EXPECT_EQ(FolderViewSettings::readStyle(folder), own);
}

// Covers the queued way of writing: write only hands the change to the queue, so the store may be
// looked at only once the queue is idle.
TEST(FolderViewSettingsFiles, AModeGoesIntoANewParentStore)
{
    qs::test::TempDir dir;
    dir.mkdir("Docs");
    const FileURL folder = FileURL::fromPath(dir / "Docs", true);
    FolderViewSettings::write(folder, ViewMode::gallery, std::nullopt, std::nullopt);
    FolderViewSettings::writeQueue().waitUntilIdle();

    // The comparison is exact and ordered. A mode change makes two records, the mode itself and
    // the "vSrn" mark with the value 1, and nothing else.
    EXPECT_EQ(readRecords(dir / ".DS_Store"),
              (Records {{"Docs", "vSrn", DSStoreRecord::Value::longInteger(1)}, modeRecord("Docs", "glyv")}));
    // The own store is only a fallback, so it must not appear when the parent's store took the
    // change.
    EXPECT_FALSE(std::filesystem::exists(dir / "Docs/.DS_Store"));
    EXPECT_EQ(FolderViewSettings::readStyle(folder).mode, ViewMode::gallery);

    // The same mode again finds the store unchanged and writes nothing.
    const auto before = std::filesystem::last_write_time(dir / ".DS_Store");
    // Both the inode and the time are compared: a quick rewrite could fall within the clock's
    // resolution and keep the time, while a new file swapped in would normally have another inode.
    struct stat first {};
    ::stat((dir / ".DS_Store").c_str(), &first);
    // False means that nothing was stored. It is returned for an unchanged store as well as when
    // no store can take the change, so it is not an error code.
    EXPECT_FALSE(FolderViewSettings::writeNow(folder, ViewMode::gallery, std::nullopt, std::nullopt));
    struct stat second {};
    ::stat((dir / ".DS_Store").c_str(), &second);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time(dir / ".DS_Store"), before);
}

// An unparsable parent store may hold data of others, so its bytes must survive and the change
// goes to the folder's own store instead. The samples are an empty file, plain text and a real
// store cut off after 200 bytes.
TEST(FolderViewSettingsFiles, AStoreThatCannotBeReadIsNeverReplaced)
{
    for (const std::string& contents : {std::string(), std::string("not a store"),
             qs::test::readFile(qs::test::fixturePath("dsstore/apenwarr__cotvnc__.DS_Store__6d0a13b1.DS_Store")).substr(0, 200)}) {
        qs::test::TempDir dir;
        dir.mkdir("Docs");
        dir.write(".DS_Store", contents);
        const FileURL folder = FileURL::fromPath(dir / "Docs", true);
        // True although the parent was refused, because the fallback store was written.
        EXPECT_TRUE(FolderViewSettings::writeNow(folder, ViewMode::columns, std::nullopt, std::nullopt));
        EXPECT_EQ(qs::test::readFile(dir / ".DS_Store"), contents);
        // In its own store the folder is called ".", not "Docs"; the records are otherwise those a
        // parent store would get.
        EXPECT_EQ(readRecords(dir / "Docs/.DS_Store"),
                  (Records {{".", "vSrn", DSStoreRecord::Value::longInteger(1)}, modeRecord(".", "clmv")}));
    }
}

// With a FIFO in both places there is nowhere to write. The call has to come back with false,
// without waiting for a writer and without putting a regular file in place of either FIFO.
TEST(FolderViewSettingsFiles, AFIFOIsSkippedAndLeftInPlace)
{
    qs::test::TempDir dir;
    dir.mkdir("Docs");
    ASSERT_EQ(::mkfifo((dir / ".DS_Store").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "Docs/.DS_Store").c_str(), 0644), 0);
    const FileURL folder = FileURL::fromPath(dir / "Docs", true);
    EXPECT_FALSE(FolderViewSettings::writeNow(folder, ViewMode::list, std::nullopt, std::nullopt));
    struct stat st {};
    // The type is taken with lstat, so it is that of the entry itself, and no FIFO has to be
    // opened.
    ASSERT_EQ(::lstat((dir / ".DS_Store").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat((dir / "Docs/.DS_Store").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(FolderViewSettingsFiles, ALinkNamedLikeTheStoreIsNeitherFollowedNorReplaced)
{
    qs::test::TempDir outside;
    // The link points to a real, parsable store that is also used with the folder "emoji" further
    // down. So the link is the only reason to refuse it, not its contents.
    const std::string target = copyFixture(outside, "alisonwilbur__slack-emoji__.DS_Store__25743b67.DS_Store", "target");
    const std::string original = qs::test::readFile(target);

    qs::test::TempDir dir;
    dir.mkdir("emoji");
    ASSERT_EQ(::symlink(target.c_str(), (dir / ".DS_Store").c_str()), 0);
    const FileURL folder = FileURL::fromPath(dir / "emoji", true);
    EXPECT_TRUE(FolderViewSettings::writeNow(folder, ViewMode::icons, std::nullopt, std::nullopt));

    // The change goes to the folder's own store, as for a parent store that cannot be read.
    EXPECT_EQ(qs::test::readFile(target), original);
    // This overload throws if the name is no longer a link, which also fails the test.
    EXPECT_EQ(std::filesystem::read_symlink(dir / ".DS_Store"), target);
    EXPECT_TRUE(isRegularFile(dir / "emoji/.DS_Store"));
    EXPECT_EQ(readRecords(dir / "emoji/.DS_Store"),
              (Records {{".", "vSrn", DSStoreRecord::Value::longInteger(1)}, modeRecord(".", "icnv")}));
    // Listing the target's folder catches a temporary file made next to the link's target instead
    // of next to the link.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outside.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"target"});

    // With a link in both places the change is kept nowhere.
    qs::test::TempDir both;
    both.mkdir("Docs");
    ASSERT_EQ(::symlink(target.c_str(), (both / ".DS_Store").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (both / "Docs/.DS_Store").c_str()), 0);
    // The fallback has the same rule as the parent's store: a link there is refused as well, and
    // false reports that nothing was stored.
    EXPECT_FALSE(FolderViewSettings::writeNow(FileURL::fromPath(both / "Docs", true), ViewMode::list, std::nullopt,
                                              std::nullopt));
    EXPECT_EQ(std::filesystem::read_symlink(both / "Docs/.DS_Store"), target);
    EXPECT_EQ(qs::test::readFile(target), original);
}

// Makes three separate changes to copies of real stores, then checks three things: foreign records
// are untouched, the new settings read back together, and an older column list, if present, agrees
// with them.
TEST(FolderViewSettingsFiles, WritesToRealStoresChangeOnlyTheirOwnRecords)
{
    struct Case {
        const char* fixture;
        QString folder;
    };
    const std::vector<Case> cases = {
        {"ShawnZeng1996__reborn__assets_emoji_.DS_Store__06015d07.DS_Store", "koukou"},       // lsvp and lsvC
        {"alisonwilbur__slack-emoji__.DS_Store__25743b67.DS_Store", "emoji"},                 // vstl, lsvp, icvp
        {"fgp__ProVoc__.DS_Store__049bb650.DS_Store", "Resources"},                           // vSrn only
        {"thewildpendulum__slack-emojinator__emoji_.DS_Store__5c2a4594.DS_Store", "Nothing"}, // a deep tree
        {"1269402392__LyMusic__assets_images_tabbar_.DS_Store__5008ddfc.DS_Store", "tabbar"}, // empty store
    };
    // The codes a write may add or change for the folder. Any other code, and any record of
    // another name, has to come out as it went in.
    const std::set<QString> ourCodes = {"vstl", "vSrn", "lsvp", "lsvC"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        qs::test::TempDir dir;
        dir.mkdir(c.folder.toStdString());
        const std::string store = copyFixture(dir, c.fixture, ".DS_Store");
        const Records original = readRecords(store);
        const FileURL folder = FileURL::fromPath(dir / c.folder.toStdString(), true);

        ColumnLayout layout = ColumnLayout::standard();
        // The two columns trade places, so kind moves to position 1 and date to position 6. This
        // tests order, visibility and width in a single layout.
        std::swap(layout.columns[1], layout.columns[6]); // kind where date was
        // Kind is hidden in the standard layout, so it is shown here to make the visibility a real
        // change too.
        layout.columns[1].visible = true;
        layout.columns[0].width = 333.4;

        // An empty optional means "leave this part alone". Each call must therefore keep what the
        // calls before it stored, which is checked by reading mode, sort and columns back at the
        // end.
        EXPECT_TRUE(FolderViewSettings::writeNow(folder, ViewMode::columns, std::nullopt, std::nullopt));
        EXPECT_TRUE(FolderViewSettings::writeNow(folder, std::nullopt, Sort {FileSortKey::kind, false}, std::nullopt));
        EXPECT_TRUE(FolderViewSettings::writeNow(folder, std::nullopt, std::nullopt, layout));
        // All the changes went into the parent's store, so the folder has no store of its own.
        EXPECT_FALSE(std::filesystem::exists(dir / (c.folder.toStdString() + "/.DS_Store")));

        const Records after = readRecords(store);
        // Both lists are compared in order after removing our codes for this folder, so a lost,
        // altered or moved foreign record shows up.
        EXPECT_EQ(without(after, c.folder, ourCodes), without(original, c.folder, ourCodes));
        // Records of the entry that were there stay unless they are ours to change.
        for (const DSStoreRecord& record : original) {
            if (record.name.toLower() == c.folder.toLower() && !ourCodes.count(record.code)) {
                EXPECT_NE(std::find(after.begin(), after.end(), record), after.end());
            }
        }

        const FolderViewStyle style = FolderViewSettings::readStyle(folder);
        EXPECT_EQ(style.mode, ViewMode::columns);
        EXPECT_EQ(style.sortKey, FileSortKey::kind);
        EXPECT_EQ(style.sortAscending, false);
        // The stored columns are only a description to lay over a layout. Applied to the standard
        // one they must give back the layout that was written.
        const ColumnLayout readBack = ColumnLayout::standard().applying(style.columns);
        ColumnLayout expected = layout.normalized();
        // Widths are stored as whole numbers, so 333.4 comes back as 333.
        expected.columns[0].width = 333; // whole points
        EXPECT_EQ(readBack, expected);

        // An older ordered column list, where there was one, follows the layout too.
        if (qs::DSStore::value("lsvC", c.folder, original)) {
            const auto old = qs::PropertyList::read(qs::DSStore::value("lsvC", c.folder, after)->bytes());
            ASSERT_TRUE(old);
            EXPECT_EQ(old->find("sortColumn")->toString(), "kind");
            // The older form is an array, where a column's place is its position; the newer "lsvp"
            // form uses a dictionary with an index in each column.
            const auto& columns = *old->find("columns")->get<qs::PlistArray>();
            std::vector<QString> identifiers;
            for (const PlistValue& element : columns)
                identifiers.push_back(element.find("identifier")->toString().value_or("?"));
            EXPECT_EQ(identifiers[0], "name");
            // Moving a column must not leave its old element behind, so kind has to occur exactly
            // once.
            EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), "kind"), 1);
        }
    }
}

// The store holds a gallery entry from the start, so the empty style comes from the switch and not
// from a lack of data.
TEST(FolderViewSettingsFiles, SwitchedOffReadsAndWritesNothing)
{
    qs::test::TempDir dir;
    dir.mkdir("Docs");
    writeRecords(dir / ".DS_Store", {modeRecord("Docs", "glyv")});
    const std::string before = qs::test::readFile(dir / ".DS_Store");
    const FileURL folder = FileURL::fromPath(dir / "Docs", true);
    {
        // Lives only to the end of this block; its destructor switches the settings on again
        // before the checks that follow.
        FolderSettingsSwitchedOff off;
        EXPECT_FALSE(FolderViewSettings::isEnabled());
        EXPECT_EQ(FolderViewSettings::readStyle(folder), FolderViewStyle());
        FolderViewSettings::write(folder, ViewMode::list, std::nullopt, std::nullopt);
        // Without waiting, the comparison could run before a queued write and pass by mistake.
        FolderViewSettings::writeQueue().waitUntilIdle();
        EXPECT_EQ(qs::test::readFile(dir / ".DS_Store"), before);
    }
    EXPECT_TRUE(FolderViewSettings::isEnabled());
    EXPECT_EQ(FolderViewSettings::readStyle(folder).mode, ViewMode::gallery);
}

// Only a Bool false switches the settings off. A missing value, the text "no" and the number 0 all
// leave them on, so the value is not converted loosely. The defaults in memory keep this apart
// from the standard ones.
TEST(FolderViewSettingsFiles, EnabledUnlessTheDefaultHoldsFalse)
{
    auto defaults = qs::Defaults::inMemory();
    EXPECT_TRUE(FolderViewSettings::isEnabled(*defaults));
    defaults->set(FolderViewSettings::enabledKey, "no");
    EXPECT_TRUE(FolderViewSettings::isEnabled(*defaults));
    defaults->set(FolderViewSettings::enabledKey, 0);
    EXPECT_TRUE(FolderViewSettings::isEnabled(*defaults));
    defaults->set(FolderViewSettings::enabledKey, false);
    EXPECT_FALSE(FolderViewSettings::isEnabled(*defaults));
}

// Queues six changes and waits only once. If the order were not kept, another mode such as gallery
// could end up last; the expected result is list, the mode of the last mode request.
TEST(FolderViewSettingsFiles, WritesRunInTheOrderRequested)
{
    qs::test::TempDir dir;
    dir.mkdir("Docs");
    const FileURL folder = FileURL::fromPath(dir / "Docs", true);
    for (ViewMode mode : {ViewMode::icons, ViewMode::list, ViewMode::columns, ViewMode::gallery, ViewMode::list})
        FolderViewSettings::write(folder, mode, std::nullopt, std::nullopt);
    // Carries no mode, so the list mode queued just before it must remain.
    FolderViewSettings::write(folder, std::nullopt, Sort {FileSortKey::size, true}, std::nullopt);
    FolderViewSettings::writeQueue().waitUntilIdle();
    const FolderViewStyle style = FolderViewSettings::readStyle(folder);
    EXPECT_EQ(style.mode, ViewMode::list);
    EXPECT_EQ(style.sortKey, FileSortKey::size);
    EXPECT_EQ(style.sortAscending, true);
}
