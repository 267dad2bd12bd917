#include "operations/TrashFolders.h"
#include "operations/TrashJournal.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/TreeSnapshot.h"
#include "TrashTestScene.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>
#include <set>

using namespace qs;
using namespace qs::test;

TEST(TrashJournal, RecordsEveryTrashedItemDurablyAndReadsThemBack)
{
    TrashScene scene;
    const std::string a = scene.files.write("a.txt", "a");
    const std::string b = scene.files.mkdir("Folder");
    scene.files.write("Folder/inner.txt", "inner");

    FaultyFileSystem counting;
    std::optional<FileMoves::TrashResult> result;
    {
        ScopedFileSystem installed(counting);
        result = scene.trash({a, b}, 42.5);
    }
    ASSERT_TRUE(result->failures.isEmpty()) << result->failures.join("\n").toStdString();
    // Each record's file, then once the folder holding their names.
    EXPECT_EQ(counting.calls(FileCall::fsync), 3);

    struct stat status {};
    ASSERT_EQ(::stat(scene.journal().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    const auto names = folderEntries(scene.journal().path());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& [name, isFolder] : names)
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$")
                        .match(QString::fromStdString(name)).hasMatch()) << name;

    const auto records = TrashJournal::load(scene.journal());
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& record = records[i];
        EXPECT_EQ(record.date, 42.5);
        const auto& pair = result->trashed[record.original.path() == a ? 0 : 1];
        EXPECT_EQ(record.original, pair.original);
        EXPECT_EQ(record.trashedAt, pair.trashedAt);
        EXPECT_EQ(record.snapshot, FileSnapshot::capture(pair.trashedAt, FileSnapshot::standardMaximumEntries));
        const auto json = JsonCoding::parse(readFile(scene.journal().path() + "/"
            + record.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".json"));
        ASSERT_TRUE(json);
        for (const char* key : {"id", "date", "original", "trashedAt", "snapshot"})
            EXPECT_TRUE(json->contains(key)) << key;
    }
}

TEST(TrashJournal, KeepsOneRecordPerPlaceInTheTrashAndSkipsWhatIsNotARecord)
{
    TrashScene scene;
    EXPECT_TRUE(TrashJournal::load(scene.journal()).empty()); // no folder yet
    EXPECT_TRUE(TrashJournal::record({}, {}, scene.journal(), 1).isEmpty());
    EXPECT_FALSE(exists(scene.journal().path()));

    // The Trash reuses a name after the first item left it: the older record is replaced.
    const auto first = scene.trash({scene.files.write("same.txt", "1")}, 1);
    std::filesystem::remove(first.trashed[0].trashedAt.path());
    std::filesystem::remove(scene.home / "Trash/info/same.txt.trashinfo");
    const auto second = scene.trash({scene.files.write("same.txt", "2")}, 2);
    ASSERT_EQ(first.trashed[0].trashedAt, second.trashed[0].trashedAt);
    auto records = TrashJournal::load(scene.journal());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].date, 2);

    const std::string folder = scene.journal().path();
    writeFile(folder + "/upper.JSON", records[0].toJson().dump());
    writeFile(folder + "/text.txt", records[0].toJson().dump());
    writeFile(folder + "/corrupt.json", "{\"id\":");
    auto partial = records[0].toJson();
    partial.erase("snapshot");
    writeFile(folder + "/partial.json", partial.dump());
    EXPECT_EQ(TrashJournal::load(scene.journal()).size(), 1u);
    EXPECT_TRUE(exists(folder + "/corrupt.json"));

    // A record that cannot be written is one warning, and the others still are.
    FaultyFileSystem failing;
    failing.fail(FileCall::fsync, 1, ENOSPC);
    QStringList warnings;
    {
        ScopedFileSystem installed(failing);
        const auto pairs = FileMoves::trashDetailed({url(scene.files.write("x.txt")), url(scene.files.write("y.txt"))});
        warnings = TrashJournal::record(pairs.trashed, {}, scene.journal(), 3);
    }
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("x.txt cannot be put back later: ")) << warnings[0].toStdString();
    EXPECT_EQ(TrashJournal::load(scene.journal()).size(), 2u);
}

// However many records the journal holds and the batch brings, the journal is read once and
// flushed once: the work grows with their sum, not their product.
TEST(TrashJournal, ABatchReadsTheJournalOnceAndFlushesItOnce)
{
    constexpr int kRecordsBefore = 30;
    const struct {
        int items;
        long flushes; // the files one by one for a few, else their file system; then the folder
    } cases[] = {{1, 2}, {3, 4}, {40, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        TrashScene scene;
        std::vector<std::string> earlier;
        for (int i = 0; i < kRecordsBefore; ++i)
            earlier.push_back(scene.files.write("old " + std::to_string(i)));
        ASSERT_TRUE(scene.trash(earlier, 1).failures.isEmpty());
        std::vector<FileURL> sources;
        for (int i = 0; i < c.items; ++i)
            sources.push_back(url(scene.files.write("new " + std::to_string(i))));
        const auto moved = FileMoves::trashDetailed(sources);
        const auto undo = FileMoves::trashUndo(moved.trashed);

        FaultyFileSystem counting;
        QStringList warnings;
        {
            ScopedFileSystem installed(counting);
            warnings = TrashJournal::record(moved.trashed, undo.snapshots, scene.journal(), 2);
        }
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
        EXPECT_EQ(counting.calls(FileCall::fsync), c.flushes);
        // The old records once, each new record's file once (and again to flush it when few).
        EXPECT_LE(counting.calls(FileCall::open), kRecordsBefore + 2 * c.items + 4);
        EXPECT_EQ(counting.calls(FileCall::write), c.items);
        EXPECT_EQ(TrashJournal::load(scene.journal()).size(), size_t(kRecordsBefore + c.items));
        EXPECT_EQ(folderEntries(scene.journal().path()).size(), size_t(kRecordsBefore + c.items)) << "temporaries left";
    }
}

// A record is named only once its data is on the disk: when the flush fails, no record of the
// batch appears, each item gets its warning, and no temporary file stays behind.
TEST(TrashJournal, AFailedFlushNamesNoRecordOfTheBatch)
{
    for (const int items : {2, 20}) {
        SCOPED_TRACE(items);
        TrashScene scene;
        std::vector<FileURL> sources;
        for (int i = 0; i < items; ++i)
            sources.push_back(url(scene.files.write("item " + std::to_string(i))));
        const auto moved = FileMoves::trashDetailed(sources);
        ASSERT_EQ(moved.trashed.size(), size_t(items));

        FaultyFileSystem failing;
        failing.fail(FileCall::fsync, 1, EIO, true);
        QStringList warnings;
        {
            ScopedFileSystem installed(failing);
            warnings = TrashJournal::record(moved.trashed, {}, scene.journal(), 1);
        }
        ASSERT_EQ(warnings.size(), items);
        EXPECT_TRUE(warnings[1].startsWith("item 1 cannot be put back later: ")) << warnings[1].toStdString();
        EXPECT_TRUE(folderEntries(scene.journal().path()).empty());
    }
}

// Stopped before any change a batch makes, the journal holds whole records only, at most one
// per place, and the batch's records all once it gets through.
TEST(TrashJournal, ACrashDuringABatchLeavesWholeRecordsOnly)
{
    constexpr int kItems = 12; // more than are flushed one by one
    TrashScene scene;
    std::vector<FileURL> sources;
    for (int i = 0; i < kItems; ++i)
        sources.push_back(url(scene.files.write("item " + std::to_string(i))));
    const auto moved = FileMoves::trashDetailed(sources);
    ASSERT_EQ(moved.trashed.size(), size_t(kItems));
    const auto undo = FileMoves::trashUndo(moved.trashed);
    auto reset = [&] {
        std::filesystem::remove_all(scene.journal().path());
        // An earlier record of the first item's place, which the batch replaces.
        ASSERT_TRUE(TrashJournal::record({moved.trashed[0]}, undo.snapshots, scene.journal(), 1).isEmpty());
    };
    reset();
    const auto sweep = runCrashSweep(
        [&] { TrashJournal::record(moved.trashed, undo.snapshots, scene.journal(), 2); },
        [&](long n, CrashOutcome outcome) {
            size_t named = 0;
            for (const auto& [name, isFolder] : folderEntries(scene.journal().path()))
                named += name.ends_with(".json");
            const auto records = TrashJournal::load(scene.journal());
            EXPECT_EQ(records.size(), named) << "after change " << n;
            std::set<std::string> places;
            for (const auto& record : records)
                EXPECT_TRUE(places.insert(TrashJournal::key(record.trashedAt)).second) << "after change " << n;
            if (outcome == CrashOutcome::completed) {
                EXPECT_EQ(records.size(), size_t(kItems));
            }
            reset();
        });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    EXPECT_EQ(sweep.last, CrashOutcome::completed);
    EXPECT_GT(sweep.runs, 2 * kItems);
}

TEST(TrashJournal, PruningDropsOnlyRecordsWhoseTrashIsThereWithoutTheItem)
{
    TrashScene scene;
    const auto result = scene.trash({scene.files.write("gone.txt"), scene.files.write("kept.txt"),
                                     scene.volume.write("away.txt")});
    ASSERT_EQ(result.trashed.size(), 3u);
    EXPECT_EQ(TrashJournal::prune(scene.journal()), 0);

    // Emptied from the home trash: the record goes.
    std::filesystem::remove(result.trashed[0].trashedAt.path());
    // A dangling link where the item was keeps the record.
    std::filesystem::remove(result.trashed[1].trashedAt.path());
    std::filesystem::create_symlink("/nonexistent", result.trashed[1].trashedAt.path());
    // The other volume is not mounted: its trash folder is not there, so the record stays.
    const std::string volumeTrash = scene.volumeTrash().path();
    std::filesystem::rename(volumeTrash, volumeTrash + ".unmounted");

    EXPECT_EQ(TrashJournal::prune(scene.journal()), 1);
    auto records = TrashJournal::load(scene.journal());
    ASSERT_EQ(records.size(), 2u);

    // The drive is back and its item was emptied meanwhile.
    std::filesystem::rename(volumeTrash + ".unmounted", volumeTrash);
    std::filesystem::remove(result.trashed[2].trashedAt.path());
    EXPECT_EQ(TrashJournal::prune(scene.journal()), 1);
    EXPECT_EQ(TrashJournal::load(scene.journal()).size(), 1u);
}

// An undo that moved items out of the Trash drops their records, and only theirs, reading the
// journal once and removing the records through the journal folder opened once.
TEST(TrashJournal, ForgettingDropsTheRecordsOfTheGivenPlacesWhoseItemLeft)
{
    TrashScene scene;
    const auto result = scene.trash({scene.files.write("back.txt"), scene.files.write("stays.txt"),
                                     scene.files.write("other.txt"), scene.volume.write("away.txt")});
    ASSERT_EQ(result.trashed.size(), 4u);
    std::vector<FileURL> places;
    for (const TrashedItem& item : result.trashed)
        places.push_back(item.trashedAt);
    // Put back by an undo: out of the Trash.
    std::filesystem::rename(places[0].path(), result.trashed[0].original.path());
    // Left the Trash by other means, but not named by the undo: the prune's business.
    std::filesystem::remove(places[2].path());
    // Named, but on a drive that is away: its record waits for the drive.
    const std::string volumeTrash = scene.volumeTrash().path();
    std::filesystem::rename(volumeTrash, volumeTrash + ".unmounted");
    // A place outside the Trash, as the undo of a copy names.
    const FileURL elsewhere = url(scene.files.write("copy.txt"));

    FaultyFileSystem counting;
    int forgotten = 0;
    {
        ScopedFileSystem installed(counting);
        forgotten = TrashJournal::forget({places[0], places[1], places[3], elsewhere}, scene.journal());
    }
    std::filesystem::rename(volumeTrash + ".unmounted", volumeTrash);
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(counting.calls(FileCall::unlink), 1);
    EXPECT_EQ(counting.calls(FileCall::fsync), 0);
    std::set<std::string> kept;
    for (const auto& record : TrashJournal::load(scene.journal()))
        kept.insert(record.trashedAt.lastPathComponent());
    EXPECT_EQ(kept, (std::set<std::string> {"stays.txt", "other.txt", "away.txt"}));
    EXPECT_EQ(TrashJournal::forget({}, scene.journal()), 0);
}

TEST(TrashFolders, KnowsTheUsersTrashFolders)
{
    const FileURL home = url("/home/ann/.local/share/Trash", true);
    const struct {
        const char* folder;
        uint32_t uid;
        bool trash;
    } cases[] = {
        {"/home/ann/.local/share/Trash", 1000, true},
        {"/home/ann/.local/share/Trash/files", 1000, true},
        {"/home/ann/.local/share/Trash/files/Old", 1000, false},
        {"/home/ann/.local/share/Trash/../Trash/", 1000, true},
        {"/media/ann/Data/.Trash-1000", 1000, true},
        {"/media/ann/Data/.Trash-1000/files", 1000, true},
        {"/media/ann/Data/.Trash-1000", 1001, false},
        {"/media/ann/Data/.Trash/1000", 1000, true},
        {"/media/ann/Data/.Trash/1000/files", 1000, true},
        {"/media/ann/Data/.Trash", 1000, false},
        {"/media/ann/Data/.Trash/1000/Old", 1000, false},
        {"/media/ann/Data/.Trash-1000/files/Old", 1000, false},
        {"/", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrashFolders::isTrash(url(c.folder, true), home, c.uid), c.trash) << c.folder << " " << c.uid;
}
