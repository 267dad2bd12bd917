/*
 * Runs JournalPruning::runAll on a temporary data home and checks what it removes, keeps and puts
 * back. The tests mostly write their records through the journal classes, bring the disk to the
 * state an earlier run would have left, run the pass and load the journals again. The time is an
 * argument, so ages can be set without waiting. The last two tests share a journal of three
 * removable records and cover a pass that is locked out and one that is cancelled midway.
 */
#include "app/JournalPruning.h"
#include "operations/BatchRename.h"
#include "operations/RenamePlanJournal.h"
#include "operations/ReplacementJournal.h"
#include "operations/TrashJournal.h"
#include "platform/foundation/Tasks.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qs {
namespace {

TEST(JournalPruningTest, DropsOldFinishedReplacementsAndRecordsOfItemsThatLeftTheTrash)
{
    test::TempDir temp;
    const FileURL support = FileURL::fromPath(temp.path(), true);
    const FileURL folder = JournalPruning::replacementJournalFolder(support);
    EXPECT_EQ(folder.path(), temp.path() + "/com.maplecot.quillerydesk/ReplacementRecovery");

    const double now = 800'000'000;
    // A minute past the age limit, so the finished record dated this way is due for removal.
    const double old = now - JournalPruning::replacementRecordAge - 60;
    auto record = [&](const QString& state, double date) {
        ReplacementJournal::Record r;
        r.id = QUuid::createUuid();
        r.date = date;
        r.source = FileURL::fromPath(temp.path() + "/a");
        r.destination = FileURL::fromPath(temp.path() + "/b");
        r.state = state;
        ReplacementJournal::save(r, folder);
        return r;
    };
    record(ReplacementJournal::State::completed, old);
    // As old as the record before it but not completed, so its age alone must not remove it.
    const auto pending = record(ReplacementJournal::State::backedUp, old);
    const auto recent = record(ReplacementJournal::State::completed, now - 60);

    // A trash record whose item has left an existing trash folder goes; one whose item is
    // still there stays.
    const std::string trashFiles = temp.mkdir("Trash/files");
    temp.write("Trash/files/kept.txt", "x");
    temp.write("Trash/files/gone.txt", "y");
    const FileURL trashFolder = JournalPruning::trashJournalFolder(support);
    // Both records are dated now, so what separates them afterwards is whether the item is still
    // in the trash, not their age.
    TrashJournal::record({{FileURL::fromPath(temp.path() + "/kept.txt"), FileURL::fromPath(trashFiles + "/kept.txt")},
                             {FileURL::fromPath(temp.path() + "/gone.txt"), FileURL::fromPath(trashFiles + "/gone.txt")}},
        {}, trashFolder, now);
    ASSERT_EQ(TrashJournal::load(trashFolder).size(), 2u);
    std::remove((trashFiles + "/gone.txt").c_str());
    // The size cache of that trash keeps the lines of folders still in it only.
    temp.mkdir("Trash/files/Album");
    // The name comes last on each line and is percent-encoded: the second line is for "Restored
    // Album", which is not in this trash, so only the first survives.
    temp.write("Trash/directorysizes", "5 100 Album\n6 100 Restored%20Album\n");

    JournalPruning::runAll(support, now);

    EXPECT_EQ(test::readFile(temp.path() + "/Trash/directorysizes"), "5 100 Album\n");
    const auto trashLeft = TrashJournal::load(trashFolder);
    ASSERT_EQ(trashLeft.size(), 1u);
    EXPECT_EQ(trashLeft[0].trashedAt.lastPathComponent(), "kept.txt");
    const auto left = ReplacementJournal::load(folder);
    ASSERT_EQ(left.size(), 2u);
    // The expected order is newest first: the record of a minute ago precedes the old pending one.
    EXPECT_EQ(left[0].id, recent.id);
    EXPECT_EQ(left[1].id, pending.id);
}

TEST(JournalPruningTest, BringsTheItemsOfABatchRenameACrashCutShortToTheirOldNames)
{
    test::TempDir temp;
    const FileURL support = FileURL::fromPath(temp.path(), true);
    const FileURL folder = JournalPruning::renamePlanFolder(support);
    EXPECT_EQ(folder.path(), temp.path() + "/com.maplecot.quillerydesk/RenamePlans");

    // Stopped while parking: a is parked, b not yet.
    temp.write("a", "A");
    temp.write("b", "B");
    // Gives an item its old, working and new path. The names "a" and "b" are hexadecimal digits
    // and fill the twelfth place of the last group, so the working name keeps the shape of a UUID.
    auto item = [&](const std::string& name) {
        return RenamePlanJournal::Item {FileURL::fromPath(temp.path() + "/" + name),
            FileURL::fromPath(temp.path() + "/" + BatchRename::temporaryNamePrefix + "00000000-0000-0000-0000-00000000000" + name),
            FileURL::fromPath(temp.path() + "/new-" + name), 0};
    };
    const RenamePlanJournal::Record plan {QUuid::createUuid(), 1, {item("a"), item("b")}};
    RenamePlanJournal::save(plan, folder).release();
    // Moves only a, by hand. The plan lists b as well, whose working file never existed, so
    // recovery has to cope with an item still at its old name.
    std::filesystem::rename(plan.items[0].oldURL.path(), plan.items[0].workingURL.path());

    JournalPruning::runAll(support, 800'000'000);

    EXPECT_EQ(test::readFile(temp.path() + "/a"), "A");
    EXPECT_EQ(test::readFile(temp.path() + "/b"), "B");
    EXPECT_FALSE(std::filesystem::exists(plan.items[0].workingURL.path()));
    // The plan goes once its items are back, so a later pass does not find it again.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(JournalPruningTest, RemovesTemporaryFilesOfWritesACrashCutShortButNotThoseOfThisRun)
{
    test::TempDir temp;
    const FileURL support = FileURL::fromPath(temp.path(), true);
    const std::string trash = JournalPruning::trashJournalFolder(support).path();
    const std::string replacements = JournalPruning::replacementJournalFolder(support).path();
    std::filesystem::create_directories(trash);
    std::filesystem::create_directories(replacements);
    // Taken from the real clock, unlike the fixed time in the other tests, because the pass weighs
    // it against the modification times of files written here.
    const double launch = double(std::time(nullptr)) - 978307200.0;
    // Left by an earlier run: changed an hour before this launch.
    const auto leftBehind = [&](const std::string& path) {
        // temp.write takes a path relative to the temporary folder, so that folder and its slash
        // are cut off: with "/tmp/x" as the folder, "/tmp/x/t/f" becomes "t/f".
        temp.write(path.substr(temp.path().size() + 1), "{");
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    };
    leftBehind(trash + "/.A.json.partial");
    leftBehind(replacements + "/.B.json.partial");
    leftBehind(trash + "/notes.partial"); // not one of our hidden temporaries
    // Written by this run after its launch: a batch still under way.
    temp.write(trash.substr(temp.path().size() + 1) + "/.C.json.partial", "{");

    JournalPruning::runAll(support, launch);

    EXPECT_FALSE(std::filesystem::exists(trash + "/.A.json.partial"));
    EXPECT_FALSE(std::filesystem::exists(replacements + "/.B.json.partial"));
    EXPECT_TRUE(std::filesystem::exists(trash + "/notes.partial"));
    // It has the same kind of name as the removed files and differs in its modification time,
    // which is not before the launch.
    EXPECT_TRUE(std::filesystem::exists(trash + "/.C.json.partial"));
}

// Records of three items that have left the Trash, in the journal under the data home.
FileURL journalOfThreeGoneItems(test::TempDir& temp, const FileURL& support)
{
    const std::string trashFiles = temp.mkdir("Trash/files");
    std::vector<TrashedItem> trashed;
    for (const std::string name : {"one", "two", "three"}) {
        temp.write("Trash/files/" + name, "x");
        trashed.push_back({FileURL::fromPath(temp.path() + "/" + name), FileURL::fromPath(trashFiles + "/" + name)});
    }
    const FileURL journal = JournalPruning::trashJournalFolder(support);
    TrashJournal::record(trashed, {}, journal, 800'000'000);
    // The files go only after they were recorded, and their folder stays: a record is dropped when
    // its item has left a trash folder that still exists.
    for (const TrashedItem& item : trashed)
        std::remove(item.trashedAt.c_str());
    return journal;
}

TEST(JournalPruningTest, OnlyOneProgramPrunesTheTrashJournalAtATime)
{
    test::TempDir temp;
    const FileURL support = FileURL::fromPath(temp.path(), true);
    const FileURL journal = journalOfThreeGoneItems(temp, support);
    ASSERT_EQ(TrashJournal::load(journal).size(), 3u);

    // Another program's pass holds the journal: this one leaves it alone.
    const int other = ::open((journal.path() + "/" + TrashJournal::pruningLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    // An flock lock belongs to the open file description, not to the process. The descriptor
    // opened here therefore conflicts with the one the pass opens, and one process can play both
    // programs.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    JournalPruning::runAll(support, 800'000'000);
    EXPECT_EQ(TrashJournal::load(journal).size(), 3u);

    ::close(other);
    // Closing the descriptor released the lock, so the same call now removes all three records.
    JournalPruning::runAll(support, 800'000'000);
    EXPECT_EQ(TrashJournal::load(journal).size(), 0u);
}

TEST(JournalPruningTest, ACancelledPruningStopsWhereItIsAndTheNextOneFinishes)
{
    test::TempDir temp;
    const FileURL support = FileURL::fromPath(temp.path(), true);
    const FileURL journal = journalOfThreeGoneItems(temp, support);

    // The program ends while the pass removes its first record.
    test::FaultyFileSystem files;
    // The token is cancelled as the first unlink is called, and that unlink still goes through.
    // The pass stops before the next record, so 3 - 1 = 2 are left.
    files.onCall = [](FileCall kind, long) {
        if (kind == FileCall::unlink)
            Task::currentToken().cancel();
    };
    {
        // The inner scope takes the faulty file system away again, so the finishing pass below
        // unlinks without the hook.
        test::ScopedFileSystem installed(files);
        Tasks tasks(1);
        // The pass runs as a task so that currentToken in the hook is the token of this very pass.
        tasks.run([support](const CancellationToken&) { JournalPruning::runAll(support, 800'000'000); });
        tasks.waitForDone();
    }
    EXPECT_EQ(TrashJournal::load(journal).size(), 2u);

    JournalPruning::runAll(support, 800'000'000);
    EXPECT_EQ(TrashJournal::load(journal).size(), 0u);
}

} // namespace
} // namespace qs
