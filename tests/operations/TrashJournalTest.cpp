#include "operations/TrashFolders.h"
#include "operations/TrashJournal.h"
#include "operations/TrashRecovery.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/TreeSnapshot.h"
#include "TrashTestScene.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace qs;
using namespace qs::test;

namespace {

std::string commandsOf(const TrashScene& scene)
{
    return scene.journal().path() + "/Commands";
}

std::string placesOf(const TrashScene& scene)
{
    return scene.journal().path() + "/Places";
}

// Where each item now lies in the Trash.
std::vector<FileURL> trashedPlaces(const std::vector<TrashedItem>& trashed)
{
    std::vector<FileURL> places;
    for (const TrashedItem& item : trashed)
        places.push_back(item.trashedAt);
    return places;
}

// Each link of the journal names a command file that is there; when the journal holds no
// records of the former layout, each stands for one record that load() answers.
void expectWholeJournal(const TrashScene& scene, const std::string& when, bool linksOnly = false)
{
    const auto links = folderEntries(placesOf(scene));
    for (const auto& [name, isFolder] : links)
        EXPECT_TRUE(std::filesystem::exists(placesOf(scene) + "/" + name)) << name << " dangles " << when;
    if (!linksOnly) {
        EXPECT_EQ(TrashJournal::load(scene.journal()).size(), links.size()) << when;
    }
}

std::string singleRecordFile(const TrashScene& scene, const TrashJournal::Record& record)
{
    return scene.journal().path() + "/" + record.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".json";
}

// Rewrites the journal as journals were kept before records were kept by command: one file per
// record, named by its id, at the top of the folder. Answers the records.
std::vector<TrashJournal::Record> keepOneFilePerRecord(const TrashScene& scene)
{
    const auto records = TrashJournal::load(scene.journal());
    std::filesystem::remove_all(commandsOf(scene));
    std::filesystem::remove_all(placesOf(scene));
    for (const auto& record : records)
        writeFile(singleRecordFile(scene, record), record.toJson().dump());
    return records;
}

} // namespace

TEST(TrashJournal, RecordsACommandInOneFileFlushedBeforeItsPlacesAreLinked)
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
    // The command's file, the folder holding its name, then the folder holding the links.
    EXPECT_EQ(counting.calls(FileCall::fsync), 3);
    EXPECT_EQ(counting.calls(FileCall::symlink), 2);

    struct stat status {};
    ASSERT_EQ(::stat(scene.journal().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    const auto commands = folderEntries(commandsOf(scene));
    ASSERT_EQ(commands.size(), 1u);
    const std::string command = commands.begin()->first;
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$")
                    .match(QString::fromStdString(command)).hasMatch()) << command;
    const auto links = folderEntries(placesOf(scene));
    ASSERT_EQ(links.size(), 2u);
    for (const auto& [name, isFolder] : links) {
        EXPECT_TRUE(std::filesystem::is_symlink(placesOf(scene) + "/" + name)) << name;
        EXPECT_EQ(std::filesystem::read_symlink(placesOf(scene) + "/" + name).string(), "../Commands/" + command);
    }

    const auto records = TrashJournal::load(scene.journal());
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.date, 42.5);
        const auto& pair = result->trashed[record.original.path() == a ? 0 : 1];
        EXPECT_EQ(record.original, pair.original);
        EXPECT_EQ(record.trashedAt, pair.trashedAt);
        EXPECT_EQ(record.snapshot, FileSnapshot::capture(pair.trashedAt, FileSnapshot::standardMaximumEntries));
    }
    const auto json = JsonCoding::parse(readFile(commandsOf(scene) + "/" + command));
    ASSERT_TRUE(json && json->contains("records"));
    ASSERT_EQ((*json)["records"].size(), 2u);
    for (const char* key : {"id", "date", "original", "trashedAt", "snapshot"})
        EXPECT_TRUE((*json)["records"][0].contains(key)) << key;
}

TEST(TrashJournal, KeepsOneRecordPerPlaceInTheTrashAndSkipsWhatIsNotARecord)
{
    TrashScene scene;
    EXPECT_TRUE(TrashJournal::load(scene.journal()).empty()); // no folder yet
    EXPECT_TRUE(TrashJournal::find({url(scene.homeFiles() + "/x")}, scene.journal()).empty());
    EXPECT_TRUE(TrashJournal::record({}, {}, scene.journal(), 1).isEmpty());
    EXPECT_FALSE(exists(scene.journal().path()));

    // The Trash reuses a name after the first item left it: the older record is replaced, and
    // its command file, which names nothing else, goes at the next prune.
    const auto first = scene.trash({scene.files.write("same.txt", "1")}, 1);
    std::filesystem::remove(first.trashed[0].trashedAt.path());
    std::filesystem::remove(scene.home / "Trash/info/same.txt.trashinfo");
    const auto second = scene.trash({scene.files.write("same.txt", "2")}, 2);
    ASSERT_EQ(first.trashed[0].trashedAt, second.trashed[0].trashedAt);
    auto records = TrashJournal::load(scene.journal());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].date, 2);
    const auto found = TrashJournal::find({second.trashed[0].trashedAt, second.trashed[0].trashedAt}, scene.journal());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].date, 2);
    EXPECT_EQ(folderEntries(commandsOf(scene)).size(), 2u);
    EXPECT_EQ(TrashJournal::prune(scene.journal()), 0);
    EXPECT_EQ(folderEntries(commandsOf(scene)).size(), 1u);

    const std::string folder = scene.journal().path();
    writeFile(folder + "/upper.JSON", records[0].toJson().dump());
    writeFile(folder + "/text.txt", records[0].toJson().dump());
    writeFile(folder + "/corrupt.json", "{\"id\":");
    auto partial = records[0].toJson();
    partial.erase("snapshot");
    writeFile(folder + "/partial.json", partial.dump());
    writeFile(commandsOf(scene) + "/corrupt.json", "{\"records\":[");
    std::filesystem::create_symlink("../Commands/corrupt.json", placesOf(scene) + "/0123");
    std::filesystem::create_symlink("/etc/passwd", placesOf(scene) + "/4567");
    EXPECT_EQ(TrashJournal::load(scene.journal()).size(), 1u);
    EXPECT_EQ(TrashJournal::prune(scene.journal()), 0);
    EXPECT_TRUE(exists(folder + "/corrupt.json"));
    EXPECT_TRUE(exists(commandsOf(scene) + "/corrupt.json"));
    EXPECT_FALSE(exists(placesOf(scene) + "/0123")) << "a link to no record";
    EXPECT_TRUE(exists(placesOf(scene) + "/4567")) << "not one of ours";

    // A place that cannot be linked is one warning, and the others are still recorded.
    FaultyFileSystem failing;
    failing.fail(FileCall::symlink, 1, ENOSPC);
    QStringList warnings;
    std::optional<FileMoves::TrashResult> pairs;
    {
        ScopedFileSystem installed(failing);
        pairs = FileMoves::trashDetailed({url(scene.files.write("x.txt")), url(scene.files.write("y.txt"))});
        warnings = TrashJournal::record(pairs->trashed, {}, scene.journal(), 3);
    }
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("x.txt cannot be put back later: ")) << warnings[0].toStdString();
    EXPECT_EQ(TrashJournal::load(scene.journal()).size(), 2u);
    EXPECT_EQ(TrashJournal::find({pairs->trashed[1].trashedAt}, scene.journal()).size(), 1u);
}

// However many records the journal holds, recording a command reads none of them: its work is
// the command's own file, flushed once, and one link per item.
TEST(TrashJournal, ACommandReadsNoOtherRecordAndFlushesOnce)
{
    constexpr int kRecordsBefore = 30;
    for (const int items : {1, 40}) {
        SCOPED_TRACE(items);
        TrashScene scene;
        std::vector<std::string> earlier;
        for (int i = 0; i < kRecordsBefore; ++i)
            earlier.push_back(scene.files.write("old " + std::to_string(i)));
        ASSERT_TRUE(scene.trash(earlier, 1).failures.isEmpty());
        std::vector<FileURL> sources;
        for (int i = 0; i < items; ++i)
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
        EXPECT_EQ(counting.calls(FileCall::fsync), 3);
        EXPECT_EQ(counting.calls(FileCall::read), 0);
        EXPECT_EQ(counting.calls(FileCall::readdir), 0);
        EXPECT_EQ(counting.calls(FileCall::readlink), 0);
        EXPECT_EQ(counting.calls(FileCall::write), 1);
        EXPECT_EQ(counting.calls(FileCall::symlink), items);
        EXPECT_EQ(TrashJournal::load(scene.journal()).size(), size_t(kRecordsBefore + items));
        EXPECT_EQ(folderEntries(commandsOf(scene)).size(), 2u) << "temporaries left";
    }
}

// A record is linked only once its data is on the disk: when a flush fails, no record of the
// batch appears, each item gets its warning, and no temporary file stays behind.
TEST(TrashJournal, AFailedFlushLinksNoRecordOfTheBatch)
{
    for (const int failedFlush : {1, 2, 3}) { // the file, its folder, the links' folder
        SCOPED_TRACE(failedFlush);
        TrashScene scene;
        std::vector<FileURL> sources;
        for (int i = 0; i < 3; ++i)
            sources.push_back(url(scene.files.write("item " + std::to_string(i))));
        const auto moved = FileMoves::trashDetailed(sources);
        ASSERT_EQ(moved.trashed.size(), 3u);

        FaultyFileSystem failing;
        failing.fail(FileCall::fsync, failedFlush, EIO, true);
        QStringList warnings;
        {
            ScopedFileSystem installed(failing);
            warnings = TrashJournal::record(moved.trashed, {}, scene.journal(), 1);
        }
        ASSERT_EQ(warnings.size(), 3);
        EXPECT_TRUE(warnings[1].startsWith("item 1 cannot be put back later: ")) << warnings[1].toStdString();
        if (failedFlush < 3) {
            EXPECT_TRUE(folderEntries(placesOf(scene)).empty());
        }
        if (failedFlush == 1) {
            EXPECT_TRUE(folderEntries(commandsOf(scene)).empty());
        }
    }
}

// Stopped before any change a batch makes, every link of the journal names a whole command
// file that holds its record, and the batch's records are all there once it gets through.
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
            expectWholeJournal(scene, "after change " + std::to_string(n));
            if (outcome == CrashOutcome::completed) {
                const auto records = TrashJournal::load(scene.journal());
                EXPECT_EQ(records.size(), size_t(kItems));
                for (const auto& record : records)
                    EXPECT_EQ(record.date, 2);
            }
            reset();
        });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    EXPECT_EQ(sweep.last, CrashOutcome::completed);
    EXPECT_GT(sweep.runs, kItems);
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
    const std::vector<FileURL> places = trashedPlaces(result.trashed);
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

    // The last places of the command forgotten, its file goes with them.
    for (const size_t index : {1, 3})
        std::filesystem::remove(places[index].path());
    EXPECT_EQ(TrashJournal::forget({places[1], places[2], places[3]}, scene.journal()), 3);
    EXPECT_TRUE(folderEntries(commandsOf(scene)).empty());
    EXPECT_TRUE(folderEntries(placesOf(scene)).empty());
}

// Journals written before records were kept by command hold one file per record: their records
// are still found, checked and put back, forgotten by an undo, and the launch's pruning moves
// those of items still in the Trash into the present layout under the same ids.
TEST(TrashJournal, ReadsAndMovesTheRecordsOfJournalsKeptOneFilePerRecord)
{
    TrashScene scene;
    const auto result = scene.trash({scene.files.write("back.txt"), scene.files.write("undone.txt"),
                                     scene.files.write("emptied.txt"), scene.files.write("kept.txt")});
    ASSERT_EQ(result.trashed.size(), 4u);
    const std::vector<FileURL> places = trashedPlaces(result.trashed);
    const auto records = keepOneFilePerRecord(scene);
    const auto single = [&](const FileURL& place) {
        for (const auto& record : records)
            if (record.trashedAt == place)
                return singleRecordFile(scene, record);
        return std::string();
    };
    const auto found = TrashJournal::find(places, scene.journal());
    ASSERT_EQ(found.size(), 4u);
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(found[index].trashedAt, places[index]);
        EXPECT_TRUE(std::find(records.begin(), records.end(), found[index]) != records.end());
    }

    const auto outcome = TrashRecovery::putBack({places[0]}, TrashJournal::find({places[0]}, scene.journal()), false,
                                                scene.journal());
    EXPECT_EQ(outcome.restored, std::vector<FileURL>{result.trashed[0].original});
    EXPECT_FALSE(exists(single(places[0])));

    std::filesystem::rename(places[1].path(), result.trashed[1].original.path());
    EXPECT_EQ(TrashJournal::forget({places[1]}, scene.journal()), 1);
    EXPECT_FALSE(exists(single(places[1])));

    std::filesystem::remove(places[2].path());
    EXPECT_EQ(TrashJournal::prune(scene.journal()), 1);
    // Only the journal's folders stay, beside the lock that lets one program prune at a time.
    for (const auto& [name, isFolder] : folderEntries(scene.journal().path()))
        EXPECT_TRUE(isFolder || name == TrashJournal::pruningLockName) << name << " stayed";
    const auto moved = TrashJournal::find(places, scene.journal());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], TrashJournal::load(scene.journal()).at(0));
    EXPECT_EQ(moved[0].trashedAt, places[3]);
    EXPECT_TRUE(std::find(records.begin(), records.end(), moved[0]) != records.end());
}

// Moving the records kept one file per record can stop anywhere: the record of every item still
// in the Trash is found all along, the same one, and no file of the former layout outlives the
// move.
TEST(TrashJournal, ACrashWhileMovingRecordsKeptOneFilePerRecordLosesNone)
{
    TrashScene scene;
    const auto result = scene.trash({scene.files.write("a.txt"), scene.files.write("b.txt"),
                                     scene.files.write("c.txt"), scene.files.write("emptied.txt")});
    ASSERT_EQ(result.trashed.size(), 4u);
    std::filesystem::remove(result.trashed[3].trashedAt.path());
    std::vector<FileURL> places;
    for (size_t index = 0; index < 3; ++index)
        places.push_back(result.trashed[index].trashedAt);
    const auto records = keepOneFilePerRecord(scene);
    const auto expected = TrashJournal::find(places, scene.journal());
    ASSERT_EQ(expected.size(), 3u);

    const auto sweep = runCrashSweep([&] { TrashJournal::prune(scene.journal()); },
                                     [&](long n, CrashOutcome outcome) {
                                         EXPECT_EQ(TrashJournal::find(places, scene.journal()), expected)
                                             << "after change " << n;
                                         expectWholeJournal(scene, "after change " + std::to_string(n), true);
                                         if (outcome == CrashOutcome::completed) {
                                             for (const auto& record : records) {
                                                 EXPECT_FALSE(exists(singleRecordFile(scene, record)));
                                             }
                                         }
                                         keepOneFilePerRecord(scene);
                                     });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    EXPECT_EQ(sweep.last, CrashOutcome::completed);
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
