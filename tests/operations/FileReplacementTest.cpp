/*
 * Runs FileReplacement on real folders in a temporary directory, with a test Trash and a journal
 * folder beside them. The tests mostly build a Scene, snapshot the old and new trees, run a
 * replacement and then compare the disk, the Trash and the journal's records with the expected
 * outcome. One form of replace does its own copying and moving; the other is handed both steps as
 * callables, so a test can change files or throw between preparation and publishing. The journal
 * links the runs: a replacement leaves its state there, and recoverInterrupted reads it to settle
 * what an earlier run left unfinished.
 */
#include "operations/FileReplacement.h"
#include "operations/OperationError.h"
#include "operations/StagedCopy.h"
#include "operations/StagingFolders.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Error.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/SampleTrees.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;
namespace Journal = qs::ReplacementJournal;

namespace {

FileURL url(const std::string& path, bool isDirectory = false)
{
    return FileURL::fromPath(path, isDirectory);
}

// The preparation step for tests that hand replace their own steps. It does a real staged copy, so
// only the publishing step or the timing differs from an ordinary run.
void copyWithStaging(const FileURL& from, const FileURL& to)
{
    StagedCopy::copy(from, to);
}

// The publishing step for the same tests. A bare rename works only within one file system, which
// holds here because everything lies in one temporary directory. A failure is reported with the
// target's path, not the source's.
void plainMove(const FileURL& from, const FileURL& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw Error::posix(errno, to.path());
}

// What every test starts with: a new item in src and the item it replaces in dst.
struct Scene {
    TestTrash trash;
    // Has to stay above the paths below: members are initialised in declaration order, and each of
    // those paths is built from this folder.
    TempDir dir;
    std::string source = dir / "src/Doc";
    std::string destination = dir / "dst/Doc";
    FileURL journal = url(dir / "journal", true);

    Scene() { reset(); }
    // Brings the scene back to its starting state, also between the steps of the crash sweep. The
    // Trash and the journal are emptied along with the trees, because the tests count their
    // contents and would otherwise count leftovers of the step before.
    void reset()
    {
        // Whole folders go, not just Doc, so a staging folder that a stopped run left in dst
        // disappears too.
        for (const char* folder : {"src", "dst"})
            std::filesystem::remove_all(dir / folder);
        std::filesystem::remove_all(trash.folder());
        std::filesystem::remove_all(journal.path());
        dir.mkdir("src");
        makeSampleTree(source, 70000);
        dir.write("dst/Doc/old.txt", "the previous version");
        dir.write("dst/Doc/sub/.hidden", "kept");
    }
    // Reads the journal folder anew on each call, so a list taken before a further replacement or
    // recovery does not show its effect.
    std::vector<Journal::Record> records() const { return Journal::load(journal); }
};

} // namespace

// Tries six pairs of paths, each once as a copy and once as a move, and expects every one to be
// refused with its own message before anything on disk changes.
TEST(FileReplacement, RefusesToReplaceAnItemByItselfOrAcrossItsOwnTree)
{
    TestTrash trash;
    TempDir dir;
    dir.write("A/sub/file", "f");
    dir.write("file", "f");
    ::link((dir / "file").c_str(), (dir / "hardlink").c_str());
    ::symlink(dir.path().c_str(), (dir / "via-link").c_str());
    struct Case {
        std::string source, destination;
        const char* message;
    };
    // The link via-link leads to the temporary directory itself, so via-link/file is file and
    // via-link/A is A, although the path strings differ. The hard link is a second name for the
    // same inode and gets a message of its own. Comparing the strings alone would let these three
    // cases through.
    const std::vector<Case> cases = {
        {dir / "file", dir / "file", "An item cannot replace itself."},
        {dir / "via-link/file", dir / "file", "An item cannot replace itself."},
        {dir / "hardlink", dir / "file", "An item cannot replace itself or another name for the same file."},
        {dir / "A", dir / "A/sub", "A folder cannot replace one of its own descendants."},
        {dir / "A/sub", dir / "A", "A folder cannot be replaced by one of its own descendants."},
        {dir / "A/sub", dir / "via-link/A", "A folder cannot be replaced by one of its own descendants."},
    };
    // Covers the whole temporary directory, which is also where the journal would be created. The
    // comparison at the end therefore notices a journal or staging folder left by a refused call,
    // not just damage to the items.
    const TreeSnapshot before = snapshotTree(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        for (const bool copying : {true, false}) {
            try {
                FileReplacement::replace(url(c.source), url(c.destination), copying, {}, url(dir / "journal", true));
                // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would return
                // from the test at once.
                ADD_FAILURE() << "replaced";
            } catch (const Error& error) {
                EXPECT_TRUE(OperationErrors::isOperationError(error, OperationErrorCode::replaceFailed));
                EXPECT_EQ(error.message(), c.message);
            }
        }
    }
    EXPECT_EQ(snapshotTree(dir.path()), before);
    EXPECT_TRUE(trash.items().empty());
}

// The copy step does its real work and then alters the destination, so the change falls after
// preparation began and before the old item is moved away.
TEST(FileReplacement, ADestinationChangedDuringPreparationIsRefused)
{
    Scene scene;
    try {
        FileReplacement::replace(
            url(scene.source), url(scene.destination), true, scene.journal,
            [&](const FileURL& from, const FileURL& to) {
                copyWithStaging(from, to);
                // Appending to a file inside does not alter the folder's own modification time.
                // The utimensat call below, given null times, sets it to now, so the change shows
                // on the destination folder itself as well.
                std::ofstream(scene.destination + "/old.txt", std::ios::app) << "edited";
                ::utimensat(AT_FDCWD, scene.destination.c_str(), nullptr, 0); // another program's touch
            },
            plainMove);
        FAIL() << "replaced";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "The destination changed while preparing the replacement. Try again.");
    }
    // The refusal comes before the journal is written and before the Trash is used, so there is no
    // record to settle later.
    EXPECT_TRUE(scene.records().empty());
    EXPECT_EQ(stagingCount(scene.dir / "dst"), 0u);
    // The other program's edit has to survive: the refusal leaves the destination as it now is and
    // does not return it to the state seen at the start.
    EXPECT_EQ(readFile(scene.destination + "/old.txt"), "the previous versionedited");
    EXPECT_TRUE(StagingFolders::active().empty());
}

// Follows one replacement to its end and back again: first the files, then the receipt, then the
// journal record, and last the undo steps that the receipt carries. Each mode gets a fresh Scene,
// so neither sees the other's Trash or journal.
TEST(FileReplacement, ACompletedReplacementIsRecordedAndCanBeUndone)
{
    for (const bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copying" : "moving");
        Scene scene;
        const TreeSnapshot oldTree = snapshotTree(scene.destination, false);
        const TreeSnapshot newTree = snapshotTree(scene.source, false);

        const FileReplacement::Receipt receipt =
            FileReplacement::replace(url(scene.source), url(scene.destination), copying, {}, scene.journal);
        EXPECT_EQ(snapshotTree(scene.destination, false), newTree);
        // A copy leaves the source where it was and a move uses it up, so its existence has to
        // equal the flag.
        EXPECT_EQ(exists(scene.source), copying);
        EXPECT_EQ(receipt.displaced.path(), scene.trash.files() + "/Doc");
        EXPECT_EQ(snapshotTree(receipt.displaced.path(), false), oldTree);
        // The text after << is evaluated only when the expectation fails, so the warning is not
        // dereferenced while it is empty.
        EXPECT_FALSE(receipt.warning) << receipt.warning->toStdString();
        EXPECT_EQ(stagingCount(scene.dir / "dst"), 0u);

        const auto records = scene.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, Journal::State::completed);
        EXPECT_EQ(records[0].copying, copying);
        EXPECT_EQ(records[0].displaced, receipt.displaced);
        ASSERT_TRUE(records[0].displacedSnapshot);
        // The snapshot kept in the record has to describe the item as it now lies in the Trash.
        // Passing true lets device numbers differ, and an absent shallow flag count as false.
        EXPECT_TRUE(FileSnapshot::capture(receipt.displaced, 20000).matches(*records[0].displacedSnapshot, true));

        // The order of the two steps matters. The first clears the destination and the second
        // brings the displaced item back to it, which needs the name to be free.
        ASSERT_EQ(receipt.undo.size(), 2u);
        EXPECT_EQ(receipt.undo[0].source, url(scene.destination));
        // Without a destination, the step sends the new item to the Trash, as fits a copy whose
        // source still exists. After a move it names the old source path, and the item goes back
        // there.
        EXPECT_EQ(receipt.undo[0].destination, copying ? std::nullopt : std::optional(url(scene.source)));
        EXPECT_EQ(receipt.undo[1].source, receipt.displaced);
        const FileUndo::Outcome undone = FileUndo::execute({receipt.undo}, false);
        EXPECT_TRUE(undone.failures.isEmpty()) << undone.failures.join("\n").toStdString();
        EXPECT_EQ(snapshotTree(scene.destination, false), oldTree);
        EXPECT_EQ(snapshotTree(scene.source, false), newTree); // copied: untouched; moved: back
        EXPECT_EQ(scene.trash.items().size(), copying ? 1u : 0u); // the copy went to the Trash
    }
}

// The publishing step throws without touching anything, at a point where the old destination is
// already in the Trash. The replacement has to bring it back, pass on the original error and keep
// the record as rolledBack.
TEST(FileReplacement, AFailingPublishPutsThePreviousDestinationBack)
{
    Scene scene;
    const TreeSnapshot oldTree = snapshotTree(scene.destination);
    try {
        FileReplacement::replace(url(scene.source), url(scene.destination), true, scene.journal, copyWithStaging,
                                 [](const FileURL&, const FileURL& to) { throw Error::posix(ENOSPC, to.path()); });
        FAIL() << "replaced";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), ENOSPC);
    }
    EXPECT_EQ(snapshotTree(scene.destination), oldTree);
    EXPECT_TRUE(scene.trash.items().empty());
    // A Trash in the freedesktop layout keeps a description of each item in info, next to files.
    // Restoring has to remove that as well, or the Trash would go on listing an item it no longer
    // holds.
    EXPECT_TRUE(folderEntries(scene.trash.folder() + "/info").empty());
    const auto records = scene.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, Journal::State::rolledBack);
    EXPECT_EQ(stagingCount(scene.dir / "dst"), 0u);
}

// Makes both halves fail: publishing throws, and putting the old item back is impossible because
// its name has been taken meanwhile. The caller then gets a RecoveryFailure that tells where the
// previous version lies.
TEST(FileReplacement, AnOccupiedDestinationLeavesTheRecordAskingForRecovery)
{
    Scene scene;
    const TreeSnapshot oldTree = snapshotTree(scene.destination, false);
    try {
        FileReplacement::replace(url(scene.source), url(scene.destination), true, scene.journal, copyWithStaging,
                                 [&](const FileURL&, const FileURL& to) {
                                     // The name is free at this moment because the old folder is
                                     // in the Trash. The rollback finds this file there and may
                                     // not overwrite it, as the last check of the test confirms.
                                     std::ofstream(to.path()) << "someone else";
                                     throw Error::posix(EIO, to.path());
                                 });
        FAIL() << "replaced";
    } catch (const FileReplacement::RecoveryFailure& failure) {
        const std::string displaced = scene.trash.files() + "/Doc";
        EXPECT_EQ(failure.recoveryURL().path(), displaced);
        // The reason joins two failures, the publishing error first and then why the old item
        // could not return. The message adds the preserved path to that, so it is checked as the
        // reason plus one more line.
        EXPECT_EQ(failure.reason(), QString::fromLocal8Bit(std::strerror(EIO))
                                        + "\nCould not restore the previous destination: The destination is occupied.");
        EXPECT_EQ(failure.message(), failure.reason() + QString::fromStdString(
                                                            "\nThe previous destination is preserved at " + displaced + "."));
        EXPECT_EQ(snapshotTree(displaced, false), oldTree);
    }
    const auto records = scene.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, Journal::State::recoveryNeeded);
    EXPECT_EQ(readFile(scene.destination), "someone else");
}

TEST(FileReplacement, ACancellationAfterTheBackupRestoresTheDestination)
{
    Scene scene;
    const TreeSnapshot oldTree = snapshotTree(scene.destination);
    int checks = 0;
    // The first check follows the preparation; the second comes once the backup is recorded.
    const IsCancelled cancelSecond = [&] { return ++checks >= 2; };
    EXPECT_THROW(FileReplacement::replace(url(scene.source), url(scene.destination), true, scene.journal,
                                          copyWithStaging, plainMove, cancelSecond),
                 CancellationError);
    // Exactly two checks means that nothing asks again once the cancellation is noticed, so the
    // rollback is not itself cut short.
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(snapshotTree(scene.destination), oldTree);
    ASSERT_EQ(scene.records().size(), 1u);
    EXPECT_EQ(scene.records()[0].state, Journal::State::rolledBack);
}

TEST(FileReplacement, ATrashThatFailsOrAnswersNothing)
{
    // A Trash with two behaviours, chosen by the fail flag: it throws, or it returns no location.
    // It moves nothing in either case, so the destination stays in place throughout this test.
    struct FailingTrash : Trash {
        FailingTrash() : Trash(TrashLocations::standard()) {}
        std::optional<FileURL> trashItem(const FileURL& item, const std::optional<FileURL>&, const Reserving&) override
        {
            if (fail)
                throw Error::posix(EACCES, item.path());
            return std::nullopt;
        }
        bool fail = true;
    } trash;
    Scene scene;
    Trash* previous = Trash::install(&trash);
    const TreeSnapshot oldTree = snapshotTree(scene.destination);
    try {
        FileReplacement::replace(url(scene.source), url(scene.destination), true, {}, scene.journal);
        ADD_FAILURE() << "replaced";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EACCES);
    }
    EXPECT_TRUE(scene.records().empty()); // removed again: nothing was touched

    trash.fail = false;
    try {
        FileReplacement::replace(url(scene.source), url(scene.destination), true, {}, scene.journal);
        ADD_FAILURE() << "replaced";
    } catch (const Error& error) {
        // The missing location is treated as an item that was trashed but cannot be found again,
        // so the replacement stops before publishing and the source is kept.
        EXPECT_EQ(error.message(), "The destination was moved to Trash but its recovery location could not be "
                                   "determined. The source was preserved.");
    }
    // Unlike after the error above, the record stays, in the preparing state. The outcome is
    // uncertain here, and that state is one which recoverInterrupted takes up on a later run.
    ASSERT_EQ(scene.records().size(), 1u);
    EXPECT_EQ(scene.records()[0].state, Journal::State::preparing);
    EXPECT_EQ(snapshotTree(scene.destination), oldTree);
    EXPECT_EQ(stagingCount(scene.dir / "dst"), 0u);
    Trash::install(previous);
}

// Stops a replacement before one change after another, runs the recovery after each stop and
// accepts just two results: the new item in place with the old one in the Trash, or everything as
// it was before.
TEST(FileReplacement, ACrashAtAnyStepLosesNothingAndRecoveryFinishesTheRecord)
{
    for (const bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copying" : "moving");
        Scene scene;
        const TreeSnapshot oldTree = snapshotTree(scene.destination, false);
        const TreeSnapshot newTree = snapshotTree(scene.source, false);
        std::map<QString, int> endings;

        const auto result = runCrashSweep(
            [&] { FileReplacement::replace(url(scene.source), url(scene.destination), copying, {}, scene.journal); },
            [&](long n, CrashOutcome outcome) {
                SCOPED_TRACE("stopped before change " + std::to_string(n));
                FileReplacement::recoverInterrupted(scene.journal);
                const auto records = scene.records();
                ASSERT_LE(records.size(), 1u);
                // With no record, the run was stopped before the journal was written, or the
                // record was removed again. It gets the name none so that it can be counted along
                // with the real states.
                const QString state = records.empty() ? QStringLiteral("none") : records[0].state;
                ++endings[state];
                // After recovery, Doc has to exist under its own name and nothing else may be
                // visible beside it. Staging folders have names starting with a dot and so are not
                // part of this comparison.
                ASSERT_EQ(visibleNames(scene.dir / "dst"), std::set<std::string>{"Doc"}) << state.toStdString();
                if (state == Journal::State::completed) {
                    ASSERT_EQ(snapshotTree(scene.destination, false), newTree);
                    ASSERT_TRUE(records[0].displaced && records[0].displacedSnapshot);
                    ASSERT_EQ(snapshotTree(records[0].displaced->path(), false), oldTree);
                    ASSERT_TRUE(FileSnapshot::capture(*records[0].displaced, 20000)
                                    .matches(*records[0].displacedSnapshot, true));
                    ASSERT_EQ(scene.trash.items().size(), 1u);
                    // The source of a finished move is gone, and the snapshot of a missing item is
                    // expected to equal an empty one.
                    ASSERT_EQ(snapshotTree(scene.source, false), copying ? newTree : TreeSnapshot{});
                } else {
                    ASSERT_TRUE(state == "none" || state == Journal::State::rolledBack) << state.toStdString();
                    // A run that was not stopped has to end as completed, so these two states are
                    // acceptable only after a crash.
                    ASSERT_NE(outcome, CrashOutcome::completed);
                    ASSERT_EQ(snapshotTree(scene.destination, false), oldTree);
                    ASSERT_TRUE(scene.trash.items().empty());
                    ASSERT_EQ(snapshotTree(scene.source, false), newTree);
                }
                scene.reset();
            });
        EXPECT_TRUE(result.problem.empty()) << result.problem;
        EXPECT_EQ(result.last, CrashOutcome::completed);
        // Crashes fell before the record, between record and publish, and after the publish.
        EXPECT_GT(endings["none"], 0);
        EXPECT_GT(endings[Journal::State::rolledBack], 0);
        // More than one, because the run that was not stopped ends as completed too. At least one
        // more has to come from a run that was stopped after publishing and then finished by the
        // recovery.
        EXPECT_GT(endings[Journal::State::completed], 1);
    }
}

// Writes five records by hand, without doing the replacements they describe, and runs the recovery
// over them twice. Three need settling but cannot be restored, and two are already in a final
// state and have to stay as they are.
TEST(FileReplacement, RecoveryLeavesFinishedRecordsAloneAndReportsWhatItCannotRestore)
{
    Scene scene;
    const auto record = [&](const QString& state, const std::string& destination,
                            std::optional<std::string> displaced) {
        Journal::Record r;
        r.id = QUuid::createUuid();
        r.date = StagingFolders::now();
        r.source = url(scene.source);
        r.destination = url(destination);
        r.copying = true;
        r.state = state;
        if (displaced)
            r.displaced = url(*displaced);
        Journal::save(r, scene.journal);
        return r.id;
    };
    // This record names a place in the Trash, but nothing is there. The next one names no place at
    // all, so the old item would have to be found by the path it came from.
    const QUuid emptied = record(Journal::State::backedUp, scene.dir / "dst/emptied", scene.trash.files() + "/gone");
    const QUuid lost = record(Journal::State::preparing, scene.dir / "dst/lost", std::nullopt);
    // Its destination does not exist, yet a completed record is not checked against the disk
    // again.
    const QUuid finished = record(Journal::State::completed, scene.dir / "dst/nothing-here", std::nullopt);
    const QUuid needed = record(Journal::State::recoveryNeeded, scene.dir / "dst/other", std::nullopt);
    // Its destination went missing an hour ago; what the user trashed from that path since is
    // another item.
    const QUuid older = record(Journal::State::preparing, scene.destination, std::nullopt);
    {
        std::vector<Journal::Record> records = scene.records();
        auto it = std::find_if(records.begin(), records.end(), [&](const Journal::Record& r) { return r.id == older; });
        // The helper stamps the present time, so the hour, 3600 seconds, is taken off afterwards
        // and the record is saved again under the same id.
        it->date -= 3600;
        Journal::save(*it, scene.journal);
    }
    // Puts an item from the very path of the older record into the Trash, but an hour after that
    // record's date. Matching by path alone would restore it wrongly; it has to stay in the Trash,
    // which the checks for a missing destination and a count of 1 confirm.
    ASSERT_TRUE(Trash::current().trashItem(url(scene.destination)));

    const auto changed = FileReplacement::recoverInterrupted(scene.journal);
    std::set<QUuid> changedIds;
    for (const Journal::Record& r : changed)
        changedIds.insert(r.id);
    // Only records whose state was altered are returned, so finished and needed are not among
    // them.
    EXPECT_EQ(changedIds, (std::set<QUuid>{emptied, lost, older}));
    std::map<QUuid, Journal::Record> byId;
    for (const Journal::Record& r : scene.records())
        byId[r.id] = r;
    // Emptied from the Trash meanwhile, nowhere to be found, or only a later item there: each
    // is settled once, with a note for the replacement history.
    for (const QUuid& id : {emptied, lost, older}) {
        EXPECT_EQ(byId[id].state, Journal::State::recoveryNeeded);
        EXPECT_TRUE(byId[id].note);
    }
    EXPECT_EQ(*byId[lost].note, "The replacement was interrupted, and the previous version was not found in the Trash.");
    EXPECT_EQ(byId[finished].state, Journal::State::completed);
    EXPECT_EQ(byId[needed].state, Journal::State::recoveryNeeded);
    // It was recoveryNeeded from the start, so the recovery adds no note, unlike for the three it
    // settled itself.
    EXPECT_FALSE(byId[needed].note);
    EXPECT_FALSE(exists(scene.destination));
    EXPECT_EQ(scene.trash.count(), 1u);

    // The five records are now either completed or recoveryNeeded, so a second run finds nothing
    // to do. The last check below shows that a journal folder which does not exist counts as empty
    // and is no error.
    EXPECT_TRUE(FileReplacement::recoverInterrupted(scene.journal).empty()); // the next launch
    EXPECT_FALSE(exists(scene.destination));
    EXPECT_TRUE(FileReplacement::recoverInterrupted(url(scene.dir / "no-journal", true)).empty());
}

// Holds back replacements as a launch does while recovery is pending, and shows that one started
// meanwhile waits, can be cancelled, and goes through once the hold is released.
TEST(FileReplacement, AReplacementStartedWhileLaunchRecoveryRunsWaitsAndSucceeds)
{
    Scene scene;
    const TreeSnapshot newTree = snapshotTree(scene.source, false);
    // An earlier run stopped right after it moved the destination to the Trash: until the
    // recovery brings it back, there is nothing to replace.
    Journal::Record interrupted;
    interrupted.id = QUuid::createUuid();
    interrupted.date = StagingFolders::now();
    interrupted.source = url(scene.dir / "elsewhere/Doc");
    interrupted.destination = url(scene.destination);
    interrupted.copying = true;
    interrupted.state = Journal::State::preparing;
    Journal::save(interrupted, scene.journal);
    // Creates on disk what the record describes. Here the record and the trashing are only moments
    // apart, so the recovery accepts the item as the one displaced, in contrast to the hour's gap
    // in the test above.
    ASSERT_TRUE(Trash::current().trashItem(url(scene.destination)));

    // While this object holds, replace does not start its work but keeps asking its cancellation
    // callback.
    auto recovery = std::make_unique<FileReplacement::RecoveryHold>();
    EXPECT_THROW(FileReplacement::replace(url(scene.source), url(scene.destination), true, {}, scene.journal,
                                          [] { return true; }),
                 CancellationError); // a task cancelled while it waits ends there

    // Set by the replacement's thread when it first asks whether it was cancelled, which shows
    // that it has reached the wait.
    std::atomic<bool> waiting = false;
    std::exception_ptr failure;
    // Exceptions are caught inside the thread and carried out through failure, because one that
    // leaves a thread's function ends the whole process.
    std::thread replacement([&] {
        try {
            FileReplacement::replace(url(scene.source), url(scene.destination), true, {}, scene.journal, [&] {
                waiting = true;
                return false;
            });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Limits the polling to 20 seconds, so a replacement that never asks gives a failed
    // expectation instead of an endless loop.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!waiting && !failure && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // polls the replacement's first question
    EXPECT_TRUE(waiting);
    // The one record is the interrupted one. The waiting replacement has neither written its own
    // nor staged a copy.
    EXPECT_EQ(scene.records().size(), 1u);
    EXPECT_EQ(stagingCount(scene.dir / "dst"), 0u);

    // Has to come before the release: it brings the old Doc back from the Trash, and without that
    // the replacement would find no destination to replace.
    FileReplacement::recoverInterrupted(scene.journal);
    recovery->release();
    replacement.join();

    ASSERT_FALSE(failure) << OperationErrors::localizedDescription(failure).toStdString();
    EXPECT_EQ(snapshotTree(scene.destination, false), newTree);
    // The recovery takes one item out and the replacement puts one in, so the count goes from 1 to
    // 0 and back to 1.
    EXPECT_EQ(scene.trash.count(), 1u);
    std::set<QString> states;
    for (const Journal::Record& r : scene.records())
        states.insert(r.state);
    EXPECT_EQ(states, (std::set<QString>{Journal::State::rolledBack, Journal::State::completed}));
}

// Records the order of syncs and journal writes during a replacement, then checks that the new
// data was flushed before the last record was written. Otherwise a power loss could leave a
// completed record for a copy that never reached the disk.
TEST(FileReplacement, TheCopyIsOnDiskBeforeTheRecordSaysCompleted)
{
    // Notes every sync by the path it reached, and every write of a journal record.
    struct Recording : FaultyFileSystem {
        std::string journal;
        std::vector<std::string> events;
        // Asks Linux which path a descriptor stands for. readlink does not end its result with a
        // null byte, so the returned length sets the string's size; a failure gives an empty path.
        std::string pathOf(int fd)
        {
            char target[4096];
            const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
            return length < 0 ? std::string() : std::string(target, size_t(length));
        }
        // The event is noted before the call is passed on, so the list keeps the order in which
        // the calls were made.
        int fsync(int fd) override
        {
            events.push_back("sync " + pathOf(fd));
            return FaultyFileSystem::fsync(fd);
        }
        int syncFileSystem(int fd) override
        {
            events.push_back("sync all " + pathOf(fd));
            return FaultyFileSystem::syncFileSystem(fd);
        }
        int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags) override
        {
            // Searching backwards from position 0 can only match at the start, so this tests
            // whether the new path begins with the journal folder. An empty journal would match
            // every rename, so it has to be set before the object is installed.
            if (std::string(newPath).rfind(journal, 0) == 0)
                events.push_back("record");
            return FaultyFileSystem::renameAt(oldDirFd, oldPath, newDirFd, newPath, flags);
        }
    };
    Scene scene;
    std::filesystem::remove_all(scene.source);
    scene.dir.write("src/Doc/a.txt", "a");
    scene.dir.write("src/Doc/sub/b.txt", "b");
    Recording fs;
    fs.journal = scene.journal.path();
    {
        ScopedFileSystem installed(fs);
        FileReplacement::replace(url(scene.source), url(scene.destination), true, {}, scene.journal);
    }
    // Searches from the end, so it finds the last journal write, the one that marks the
    // replacement completed.
    const auto completed = std::find(fs.events.rbegin(), fs.events.rend(), "record");
    ASSERT_NE(completed, fs.events.rend());
    // Reverse iterators run backwards, so the range from the one after completed up to rend holds
    // the events that came before it. For sync a, record, sync b, record, that is sync b, record,
    // sync a.
    const std::set<std::string> before(completed + 1, fs.events.rend());
    // The copy was synced where it was prepared: inside a staging folder beside the destination.
    const std::string staged = "sync " + scene.dir.path() + "/dst/.quillstack-operation-";
    for (const std::string item : {"", "/a.txt", "/sub", "/sub/b.txt"}) {
        const std::string suffix = "/replacement" + item;
        const bool synced = std::any_of(before.begin(), before.end(), [&](const std::string& event) {
            // The middle of the staging folder's name is not known, so the start and the end of
            // the path are compared separately. The size test comes first because the subtraction
            // below is unsigned and would wrap around for a shorter event.
            return event.rfind(staged, 0) == 0 && event.size() > suffix.size()
                && event.compare(event.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
        EXPECT_TRUE(synced) << "the copy's " << (item.empty() ? "top" : item) << " before the completed record";
    }
    // A new name is stored in its parent folder, so that folder needs a sync of its own, besides
    // those of the items.
    EXPECT_TRUE(before.count("sync " + scene.dir.path() + "/dst")) << "the folder it went into";
    EXPECT_EQ(readFile(scene.destination + "/sub/b.txt"), "b");

    // A tree larger than a sync per item is worth: one sync of its file system, before the record too.
    for (size_t i = 0; i <= StagedCopy::flushEachLimit; ++i)
        scene.dir.write("src/Many/f" + std::to_string(i), "x");
    // The loop above runs from 0 up to and including the limit, which makes limit + 1 files, just
    // enough to pass it.
    scene.dir.mkdir("dst/Many");
    // Without this, the first replacement's events would count in the checks below.
    fs.events.clear();
    {
        ScopedFileSystem installed(fs);
        FileReplacement::replace(url(scene.dir / "src/Many"), url(scene.dir / "dst/Many"), true, {}, scene.journal);
    }
    const auto wholeSync = std::find_if(fs.events.begin(), fs.events.end(),
                                        [](const std::string& event) { return event.rfind("sync all ", 0) == 0; });
    ASSERT_NE(wholeSync, fs.events.end());
    EXPECT_EQ(std::count_if(wholeSync, fs.events.end(), [](const std::string& e) { return e.rfind("sync all", 0) == 0; }), 1);
    // The search starts at the whole sync, so a record written earlier in the replacement does not
    // satisfy it.
    EXPECT_TRUE(std::find(wholeSync, fs.events.end(), "record") != fs.events.end());
}
