/*
 * Exercises FileUndo against real files in temporary folders. A transaction is a list of steps,
 * each with a source, an optional destination (none means the Trash) and the snapshot the source
 * is expected to match. The snapshot is captured first, and a test that needs a mismatch alters
 * the disk afterwards. The outcome of execute sorts the work into transactions held back as
 * changed, failure messages and inverse transactions. Held-back transactions and inverses have the
 * same form as the input, so the tests feed them straight into another execute, to accept the
 * changes or to reverse the run.
 */
#include "operations/FileUndo.h"
#include "operations/OperationError.h"
#include "platform/files/Trash.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

FileSnapshot capture(const std::string& path)
{
    return FileSnapshot::capture(url(path), FileSnapshot::standardMaximumEntries);
}

// Sets the modification time alone, and on the link itself when path is a symbolic link. The
// ASSERT returns from this helper only, so after a failure the calling test still runs on.
void setModificationTime(const std::string& path, const struct timespec& time)
{
    // utimensat takes the access time first and the modification time second; UTIME_OMIT leaves
    // the access time as it is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct timespec modificationTime(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mtim;
}

} // namespace

TEST(FileUndo, AnItemChangedSinceTheOperationIsLeftUntouchedUntilTheChangesAreAccepted)
{
    struct Case {
        const char* what;
        bool folder;
        std::function<void(const std::string& item)> change;
    };
    const std::vector<Case> cases = {
        {"a byte appended", false, [](const std::string& item) { std::ofstream(item, std::ios::app) << "!"; }},
        {"modification time moved by 1 us", false,
         [](const std::string& item) {
             // The nanoseconds must stay below one second or utimensat rejects the value, hence
             // the carry: 999999500 + 1000 gives 1000000500, which becomes 500 ns and one more
             // second.
             struct timespec time = modificationTime(item);
             time.tv_nsec += 1000;
             if (time.tv_nsec >= 1000000000) {
                 time.tv_nsec -= 1000000000;
                 ++time.tv_sec;
             }
             setModificationTime(item, time);
         }},
        {"permissions changed", false, [](const std::string& item) { ::chmod(item.c_str(), 0600); }},
        {"hidden file added two levels down", true,
         [](const std::string& item) { std::ofstream(item + "/a/b/.hidden") << "h"; }},
        {"replaced by a new inode with the same bytes", false,
         [](const std::string& item) {
             // The twin exists beside the item until the rename, so the two are sure to have
             // different inodes.
             const std::string twin = item + ".twin";
             std::filesystem::copy_file(item, twin);
             ::chmod(twin.c_str(), 0644);
             // A copy gets a fresh modification time. Giving it the item's time, after the same
             // mode 0644, leaves the identity of the file as the difference to be noticed, not its
             // bytes, mode or time.
             setModificationTime(twin, modificationTime(item));
             ASSERT_EQ(::rename(twin.c_str(), item.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Trash and folder are new for each case, so the name "Item" is free in the Trash every
        // time and the path expected below holds.
        TestTrash trash;
        TempDir dir;
        const std::string item = c.folder ? dir.mkdir("Item") : dir.write("Item", "contents");
        // The fixed mode makes the later chmod to 0600 a real change whatever the umask is, and
        // gives the twin a mode to match.
        if (c.folder)
            dir.write("Item/a/b/file", "deep");
        else
            ::chmod(item.c_str(), 0644);
        // The snapshot has to be captured before c.change runs; taken afterwards it would match
        // the altered item and nothing would be refused.
        const FileUndo::Transaction transaction{{url(item), std::nullopt, capture(item)}};
        c.change(item);
        const TreeSnapshot changed = snapshotTree(item);
        // Two records of the altered item: the full one is compared while it is still in place,
        // this one after it has moved to the Trash.
        const TreeSnapshot changedContents = snapshotTree(item, false);

        const FileUndo::Outcome refused = FileUndo::execute({transaction}, false);
        // The refused transaction comes back unaltered, which lets the second call below run it
        // again with the changes accepted. A refusal is not a failure and yields no inverse.
        EXPECT_EQ(refused.changed, std::vector<FileUndo::Transaction>{transaction});
        EXPECT_TRUE(refused.failures.isEmpty()) << refused.failures.join("\n").toStdString();
        EXPECT_TRUE(refused.inverse.empty());
        EXPECT_EQ(snapshotTree(item), changed);
        EXPECT_EQ(trash.count(), 0u);

        const FileUndo::Outcome accepted = FileUndo::execute(refused.changed, true);
        EXPECT_TRUE(accepted.failures.isEmpty()) << accepted.failures.join("\n").toStdString();
        EXPECT_TRUE(accepted.changed.empty());
        EXPECT_FALSE(exists(item));
        ASSERT_EQ(accepted.inverse.size(), 1u);
        ASSERT_EQ(accepted.inverse[0].size(), 1u);
        // The inverse of trashing is a move from the place in the Trash back to the original path.
        const FileUndo::Step& putBack = accepted.inverse[0][0];
        EXPECT_EQ(putBack.source.path(), trash.files() + "/Item");
        EXPECT_EQ(putBack.destination, url(item));
        EXPECT_EQ(snapshotTree(putBack.source.path(), false), changedContents); // nothing deleted
    }
}

namespace {

// Three files a, b, c in dir, and a transaction that moves them into dir/moved.
FileUndo::Transaction threeMoves(const TempDir& dir)
{
    dir.mkdir("moved");
    FileUndo::Transaction transaction;
    for (const char* name : {"a", "b", "c"}) {
        const std::string item = dir.write(name, name);
        // Each file holds its own name as its contents, so a later read shows which file ended up
        // where. The snapshot is taken at the original place, before any move.
        transaction.push_back({url(item), url(dir / "moved/" + name), capture(item)});
    }
    return transaction;
}

} // namespace

// The changed item is the last of three, so a and b have already moved when c is found to differ.
// They must be moved back, and the whole transaction is then reported as changed, not just the
// step for c.
TEST(FileUndo, AChangedItemRollsTheWholeTransactionBack)
{
    TempDir dir;
    const FileUndo::Transaction transaction = threeMoves(dir);
    std::ofstream(dir / "c", std::ios::app) << "changed";

    const FileUndo::Outcome outcome = FileUndo::execute({transaction}, false);
    EXPECT_EQ(outcome.changed, std::vector<FileUndo::Transaction>{transaction});
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
    EXPECT_TRUE(outcome.inverse.empty());
    EXPECT_EQ(readFile(dir / "a"), "a");
    EXPECT_EQ(readFile(dir / "b"), "b");
    EXPECT_TRUE(folderEntries(dir / "moved").empty());
}

TEST(FileUndo, AFailedRollbackIsReportedWithTheItemsPlace)
{
    TempDir dir;
    const FileUndo::Transaction transaction = threeMoves(dir);
    std::ofstream(dir / "c", std::ios::app) << "changed";
    FaultyFileSystem fileSystem;
    // Renames 1 and 2 move a and b; 3 takes b back; 4 would take a back.
    fileSystem.fail(FileCall::rename, 4, EACCES);
    FileUndo::Outcome outcome;
    {
        // The faulty file system is in force only while execute runs; the checks after the block
        // read the real disk.
        ScopedFileSystem scope(fileSystem);
        outcome = FileUndo::execute({transaction}, false);
    }
    // With a left behind in moved, the transaction can no longer be run again as it stands, so it
    // is reported as a failure and not as changed.
    EXPECT_TRUE(outcome.changed.empty());
    EXPECT_TRUE(outcome.inverse.empty());
    ASSERT_EQ(outcome.failures.size(), 1);
    // One failure carries both facts: the first line says why the transaction stopped, the second
    // where the stranded item now lies.
    const QStringList lines = outcome.failures[0].split('\n');
    ASSERT_EQ(lines.size(), 2) << outcome.failures[0].toStdString();
    EXPECT_EQ(lines[0], "c changed since the operation. It was left untouched.");
    EXPECT_EQ(lines[1], QString::fromStdString("Rollback failed; recover the item at " + dir / "moved/a" + ": ")
                            + QString::fromLocal8Bit(std::strerror(EACCES)));
    // Rollback goes backwards, so b is already home when the fourth rename fails, and a alone
    // stays in moved.
    EXPECT_EQ(readFile(dir / "moved/a"), "a");
    EXPECT_EQ(readFile(dir / "b"), "b");
}

TEST(FileUndo, InversesComeLastTransactionFirstAndUndoTheRun)
{
    TempDir dir;
    const FileUndo::Transaction first = threeMoves(dir);
    const std::string d = dir.write("d", "d");
    const FileUndo::Transaction second{{url(d), url(dir / "moved/d"), capture(d)}};

    // Input {first, second, {}} gives inverses in the order {}, second, first. The empty
    // transaction keeps a slot of its own, so the counts of input and output agree.
    const FileUndo::Outcome outcome = FileUndo::execute({first, second, {}}, false);
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
    ASSERT_EQ(outcome.inverse.size(), 3u);
    EXPECT_TRUE(outcome.inverse[0].empty()); // the empty transaction's inverse
    ASSERT_EQ(outcome.inverse[1].size(), 1u);
    EXPECT_EQ(outcome.inverse[1][0].source, url(dir / "moved/d"));
    ASSERT_EQ(outcome.inverse[2].size(), 3u);
    EXPECT_EQ(outcome.inverse[2][0].source, url(dir / "moved/c")); // reverse order of execution
    EXPECT_EQ(outcome.inverse[2][2].destination, url(dir / "a"));

    // The inverses are run without accepting changes, so their snapshots must match the items as
    // the first run left them.
    const FileUndo::Outcome undone = FileUndo::execute(outcome.inverse, false);
    EXPECT_TRUE(undone.failures.isEmpty()) << undone.failures.join("\n").toStdString();
    EXPECT_TRUE(folderEntries(dir / "moved").empty());
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_EQ(readFile(dir / name), name);
    ASSERT_EQ(undone.inverse.size(), 3u);
    // Reversing three transactions leaves the middle one in the middle, so index 1 is again the
    // move of d, now from its original place: a redo.
    ASSERT_EQ(undone.inverse[1].size(), 1u);
    EXPECT_EQ(undone.inverse[1][0].source, url(dir / "d"));
}

TEST(FileUndo, ATakenDestinationOrAVanishedItemIsAFailureNotAChange)
{
    TempDir dir;
    const std::string item = dir.write("item", "x");
    // This one snapshot serves all the calls below, including those made after the item is gone.
    const FileSnapshot expected = capture(item);
    ::symlink("nowhere", (dir / "taken").c_str()); // a dangling link still takes the name
    const FileUndo::Outcome taken = FileUndo::execute({{{url(item), url(dir / "taken"), expected}}}, false);
    ASSERT_EQ(taken.failures.size(), 1);
    EXPECT_EQ(taken.failures[0], QString::fromUtf8("The file \u201Ctaken\u201D couldn\u2019t be saved in the folder \u201C")
                                     + QString::fromStdString(url(dir.path()).lastPathComponent())
                                     + QString::fromUtf8("\u201D because a file with the same name already exists."));
    EXPECT_EQ(readFile(item), "x");

    std::filesystem::remove(item);
    // Accepting changes covers an item that differs, not one that is missing: both calls must give
    // the same failure.
    for (const bool accepting : {false, true}) {
        const FileUndo::Outcome gone = FileUndo::execute({{{url(item), url(dir / "elsewhere"), expected}}}, accepting);
        EXPECT_TRUE(gone.changed.empty());
        ASSERT_EQ(gone.failures.size(), 1);
        // The system's text alone would not say which item it was.
        EXPECT_EQ(gone.failures[0], QString::fromUtf8("\u201Citem\u201D could not be moved to \u201C")
                                        + QString::fromStdString(url(dir.path()).lastPathComponent())
                                        + QString::fromUtf8("\u201D: ") + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
}

TEST(FileUndo, TrashingAndPuttingBackLeavesNoRecordInTheTrash)
{
    TestTrash trash;
    TempDir dir;
    const std::string item = dir.write("Folder/inside.txt", "in");
    const FileUndo::Outcome trashed = FileUndo::execute({{{url(dir / "Folder"), std::nullopt, capture(dir / "Folder")}}}, false);
    ASSERT_TRUE(trashed.failures.isEmpty()) << trashed.failures.join("\n").toStdString();
    EXPECT_EQ(folderEntries(trash.info()).size(), 1u);

    // The inverse has to take the item out of the Trash and also remove its record from the info
    // folder; a plain rename would leave that record behind.
    const FileUndo::Outcome putBack = FileUndo::execute(trashed.inverse, false);
    ASSERT_TRUE(putBack.failures.isEmpty()) << putBack.failures.join("\n").toStdString();
    EXPECT_EQ(readFile(item), "in");
    EXPECT_EQ(trash.count(), 0u);
    EXPECT_TRUE(folderEntries(trash.info()).empty());
}

TEST(FileUndo, ATrashWithoutAResultingLocationIsCode7)
{
    struct SilentTrash : Trash {
        // Stands for a Trash that reports success but not where the item went. Without that place
        // no inverse step could be built, so perform has to throw.
        SilentTrash() : Trash(TrashLocations::standard()) {}
        std::optional<FileURL> trashItem(const FileURL&, const std::optional<FileURL>&, const Reserving&) override { return std::nullopt; }
    } silent;
    // silent lives in this stack frame, so the former Trash is kept here and installed again
    // before the test ends.
    Trash* previous = Trash::install(&silent);
    TempDir dir;
    const std::string item = dir.write("x", "x");
    QStringList warnings;
    try {
        FileUndo::perform({url(item), std::nullopt, capture(item)}, false, warnings);
        // Reached only if perform returns normally, which would otherwise let the test pass
        // without checking any error.
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(OperationErrors::isOperationError(error, OperationErrorCode::trashPathMissing));
        EXPECT_EQ(error.message(), "The item was moved to Trash but its recovery path was not returned.");
    }
    Trash::install(previous);
}

TEST(FileUndo, AStoredShallowFalseIsAChangeForAStep)
{
    TestTrash trash;
    TempDir dir;
    const std::string item = dir.write("item", "x");
    FileSnapshot expected = capture(item);
    expected.shallow = false;
    // Shows that the item itself still matches, so the refusal below comes from the stored shallow
    // value and not from a change on disk.
    ASSERT_TRUE(capture(item).matches(expected, true));
    const FileUndo::Transaction transaction{{url(item), url(dir / "moved"), expected}};
    EXPECT_EQ(FileUndo::execute({transaction}, false).changed.size(), 1u);
    EXPECT_TRUE(exists(item));
    // The same transaction goes through once changes are accepted; the stored value holds a step
    // back but does not make it invalid.
    EXPECT_TRUE(FileUndo::execute({transaction}, true).failures.isEmpty());
    EXPECT_EQ(readFile(dir / "moved"), "x");
}
