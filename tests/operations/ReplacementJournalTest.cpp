/*
 * Checks a journal that keeps each record as a JSON file of its own, named after the record's id.
 * The tests save records into a temporary folder, look at the files themselves, then load them
 * back or prune them. Ages are measured from a fixed moment handed to pruning, so the results
 * don't depend on the clock. For failures a faulty file system is installed around the calls, and
 * the folder is examined for what survived.
 */
#include "operations/ReplacementJournal.h"
#include "platform/foundation/Error.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

using namespace qs;
using namespace qs::test;
namespace Journal = qs::ReplacementJournal;

namespace {

constexpr double kDay = 86400;
constexpr double kNow = 800000000;

// The destination holds the byte 0xff, which is never valid in UTF-8, so comparing a loaded record
// with the saved one also checks that paths survive JSON byte for byte. Each call gives a new id
// and so a new file.
Journal::Record makeRecord(double date, const QString& state = Journal::State::completed)
{
    Journal::Record record;
    record.id = QUuid::createUuid();
    record.date = date;
    record.source = FileURL::fromPath(std::string("/tmp/source name.txt"));
    record.destination = FileURL::fromPath(std::string("/tmp/dest\xff.txt"));
    record.copying = true;
    record.state = state;
    return record;
}

std::string fileName(const Journal::Record& record)
{
    return record.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".json";
}

FileURL folderURL(const std::string& path)
{
    return FileURL::fromPath(path, true);
}

} // namespace

TEST(ReplacementJournal, ARecordRoundTripsExactlyAndIsWrittenPrivately)
{
    TempDir dir;
    // Neither folder exists yet, so save has to create both, and each is checked for mode 0700
    // below.
    const FileURL folder = folderURL(dir / "Support/ReplacementRecovery");
    // 800000000.123456 has fifteen significant digits, so a date written with fewer would come
    // back changed.
    Journal::Record record = makeRecord(kNow + 0.123456);
    record.displaced = FileURL::fromPath(std::string("/home/u/.local/share/Trash/files/Docs"), true);
    FileSnapshot snapshot;
    // The value is 2^63 + 5, or 9223372036854775813: too large for a signed 64-bit integer, and a
    // double would round it to 2^63. It must be written as a whole unsigned number to come back
    // the same.
    snapshot.entries[""] = {(uint64_t(1) << 63) + 5, (uint64_t(1) << 63) + 5, 4096, kNow - 1.5, 0755,
                            FileSnapshot::typeDirectory};
    snapshot.entries["/a"] = {2, 3, 4, kNow - 2.25, 0644, FileSnapshot::typeRegular};
    record.displacedSnapshot = snapshot;
    record.state = Journal::State::backedUp;

    Journal::save(record, folder);
    EXPECT_EQ(folderEntries(folder.path()), (std::map<std::string, bool>{{fileName(record), false}}));
    const std::string text = readFile(folder.path() + "/" + fileName(record));
    EXPECT_NE(text.find("\"inode\":9223372036854775813"), std::string::npos) << text;
    for (const char* key : {"\"id\"", "\"date\"", "\"source\"", "\"destination\"", "\"copying\"", "\"displaced\"",
                            "\"state\"", "\"displacedSnapshot\""})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    for (const std::string& path : {dir / "Support", folder.path()}) {
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << path;
    }

    const std::vector<Journal::Record> loaded = Journal::load(folder);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], record);
    EXPECT_EQ(loaded[0].displacedSnapshot->entries.at("").inode, (uint64_t(1) << 63) + 5);

    // Absent optionals are left out of the file and read back as absent.
    const Journal::Record bare = makeRecord(kNow, Journal::State::preparing);
    Journal::save(bare, folder);
    const std::string bareText = readFile(folder.path() + "/" + fileName(bare));
    // One search covers both optional keys, since "displacedSnapshot" begins with "displaced".
    EXPECT_EQ(bareText.find("displaced"), std::string::npos);
    // Records load newest first, and this one is 0.123456 s older than the first, so it comes
    // second.
    EXPECT_EQ(Journal::load(folder)[1], bare);
}

TEST(ReplacementJournal, SavingAgainReplacesTheFileAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const FileURL folder = folderURL(dir.path());
    Journal::Record record = makeRecord(kNow, Journal::State::preparing);
    Journal::save(record, folder);
    record.state = Journal::State::completed;
    Journal::save(record, folder);
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
    EXPECT_EQ(Journal::load(folder), std::vector<Journal::Record>{record});
}

TEST(ReplacementJournal, AFailedFlushIsReportedAndKeepsTheOldRecord)
{
    TempDir dir;
    const FileURL folder = folderURL(dir.path());
    Journal::Record record = makeRecord(kNow, Journal::State::preparing);
    Journal::save(record, folder);
    const Journal::Record before = record;
    record.state = Journal::State::backedUp;
    // One failure at each of three stages of saving. The old record can survive them all only if
    // the new text goes to another file that takes over the name at the end; that temporary file
    // must be gone as well.
    for (const FileCall kind : {FileCall::fsync, FileCall::write, FileCall::rename}) {
        FaultyFileSystem fileSystem;
        fileSystem.fail(kind, 1, EIO);
        ScopedFileSystem scope(fileSystem);
        try {
            Journal::save(record, folder);
            ADD_FAILURE() << "no error for call kind " << int(kind);
        } catch (const Error& error) {
            EXPECT_EQ(error.posixCode(), EIO);
        }
    }
    EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
    EXPECT_EQ(Journal::load(folder), std::vector<Journal::Record>{before});
}

TEST(ReplacementJournal, LoadingSkipsWhatIsNotARecordAndCreatesNothing)
{
    TempDir dir;
    EXPECT_TRUE(Journal::load(folderURL(dir / "missing/ReplacementRecovery")).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    const FileURL folder = folderURL(dir.path());
    const Journal::Record good = makeRecord(kNow - 100 * kDay);
    Journal::save(good, folder);
    // A whole record under another extension, and damaged or foreign files named *.json.
    const std::string goodText = readFile(dir / fileName(good));
    // These three hold a complete record, so only their names can keep them out: a wrong
    // extension, no dot, and nothing before the dot.
    dir.write("copy.txt", goodText);
    dir.write("json", goodText);
    dir.write(".json", goodText);
    dir.write("half.json", goodText.substr(0, goodText.size() / 2));
    dir.write("empty.json", "");
    dir.write("other.json", R"({"id":"not a uuid"})");
    dir.write("array.json", "[1,2,3]");
    dir.mkdir("folder.json");

    EXPECT_EQ(Journal::load(folder), std::vector<Journal::Record>{good});
    EXPECT_EQ(Journal::prune(Journal::standardPruneAge, folder, kNow), 1);
    EXPECT_TRUE(Journal::load(folder).empty());
    // Three misnamed copies, four damaged or foreign files and one folder make eight.
    EXPECT_EQ(folderEntries(dir.path()).size(), 8u); // the other files are left alone
}

TEST(ReplacementJournal, AnUnlistableFolderFailsLoadingButNotPruning)
{
    TempDir dir;
    const FileURL folder = folderURL(dir.path());
    Journal::save(makeRecord(kNow - 100 * kDay), folder);
    FaultyFileSystem fileSystem;
    // The failure repeats, since loading and pruning both list the folder. The saved record is
    // finished and 100 days old, so a prune that could list it would return 1, not 0.
    fileSystem.fail(FileCall::readdir, 1, EACCES, true);
    ScopedFileSystem scope(fileSystem);
    try {
        Journal::load(folder);
        ADD_FAILURE() << "listed an unlistable folder";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EACCES);
    }
    EXPECT_EQ(Journal::prune(Journal::standardPruneAge, folder, kNow), 0);
}

TEST(ReplacementJournal, RecordsLoadNewestFirstAndEqualDatesKeepTheListingOrder)
{
    TempDir dir;
    const FileURL folder = folderURL(dir.path());
    std::vector<Journal::Record> sameDate;
    for (int i = 0; i < 6; ++i) {
        sameDate.push_back(makeRecord(kNow));
        Journal::save(sameDate.back(), folder);
    }
    const Journal::Record newest = makeRecord(kNow + 1);
    const Journal::Record oldest = makeRecord(kNow - 1);
    Journal::save(oldest, folder);
    Journal::save(newest, folder);

    // Ids are random, so the order of the six equal dates can only be learnt by listing the
    // folder. A sort that isn't stable could shuffle them.
    std::vector<QUuid> listingOrder;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        for (const Journal::Record& record : sameDate)
            if (entry.path().filename() == fileName(record))
                listingOrder.push_back(record.id);
    }
    const std::vector<Journal::Record> loaded = Journal::load(folder);
    ASSERT_EQ(loaded.size(), 8u);
    EXPECT_EQ(loaded.front().id, newest.id);
    EXPECT_EQ(loaded.back().id, oldest.id);
    // Index 0 is the newest and 7 the oldest, which leaves 1 to 6 for the equal dates.
    for (size_t i = 0; i < listingOrder.size(); ++i)
        EXPECT_EQ(loaded[i + 1].id, listingOrder[i]);
}

TEST(ReplacementJournal, PruningRemovesOnlyOldFinishedRecords)
{
    TempDir dir;
    const FileURL folder = folderURL(dir.path());
    struct Case {
        double age;
        QString state;
        bool pruned;
    };
    // The completed records bracket the standard age: 89 days is kept, 91 removed. States that are
    // not finished, and one that is not among the journal's own used here, stay even after 1000
    // days.
    const std::vector<Case> cases = {
        {91 * kDay, Journal::State::completed, true},
        {89 * kDay, Journal::State::completed, false},
        {91 * kDay, Journal::State::rolledBack, true},
        {1000 * kDay, Journal::State::recoveryNeeded, false},
        {1000 * kDay, Journal::State::preparing, false},
        {1000 * kDay, Journal::State::backedUp, false},
        {1000 * kDay, QStringLiteral("somethingElse"), false},
    };
    std::vector<QUuid> kept;
    for (const Case& c : cases) {
        const Journal::Record record = makeRecord(kNow - c.age, c.state);
        Journal::save(record, folder);
        if (!c.pruned)
            kept.push_back(record.id);
    }
    EXPECT_EQ(Journal::prune(Journal::standardPruneAge, folder, kNow), 2);
    std::vector<QUuid> remaining;
    for (const Journal::Record& record : Journal::load(folder))
        remaining.push_back(record.id);
    // Loading orders by date, while kept follows the order of the cases; sorting both leaves only
    // the sets of ids to compare.
    std::sort(kept.begin(), kept.end());
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, kept);
    EXPECT_EQ(Journal::prune(Journal::standardPruneAge, folderURL(dir / "missing"), kNow), 0);
}

TEST(ReplacementJournal, TheStandardFolderIsInTheDataHome)
{
    // The test process needs XDG_DATA_HOME set, as the expected path is built from it.
    EXPECT_EQ(Journal::standardFolder().path(),
              std::string(std::getenv("XDG_DATA_HOME")) + "/com.maplecot.quillerydesk/ReplacementRecovery");
}
