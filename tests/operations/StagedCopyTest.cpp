/*
 * Checks copying by way of a hidden staging folder beside the destination: the item is written
 * there as a payload and gets its final name only when complete. The tests run real copies in a
 * temporary folder, some with a file system installed that fails chosen calls or raises a cancel
 * flag midway, others stopped at one call after another as if by a crash. Afterwards they look at
 * what is visible, how many staging folders remain and which are still registered as active. The
 * sweep of old staging folders, tested here too, goes by that same registry.
 */
#include "operations/OperationError.h"
#include "operations/StagedCopy.h"
#include "operations/StagingFolders.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/SampleTrees.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using namespace qs;
using namespace qs::test;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

} // namespace

TEST(StagedCopy, CopiesATreeWithItsMetadataAndLeavesNoStagingFolder)
{
    TempDir dir;
    makeSampleTree(dir / "src");
    StagedCopy::copy(url(dir / "src"), url(dir / "dst"));
    EXPECT_EQ(snapshotTree(dir / "dst"), snapshotTree(dir / "src"));
    EXPECT_EQ(stagingCount(dir.path()), 0u);
    // A folder still registered would be passed over by the sweep, so the entry has to go along
    // with the folder.
    EXPECT_TRUE(StagingFolders::active().empty());
}

TEST(StagedCopy, NeverReplacesAnExistingDestination)
{
    TempDir dir;
    dir.write("src.txt", "new");
    dir.write("dst.txt", "old");
    try {
        StagedCopy::copy(url(dir / "src.txt"), url(dir / "dst.txt"));
        FAIL() << "copied onto an existing item";
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EEXIST);
    }
    EXPECT_EQ(readFile(dir / "dst.txt"), "old");
    EXPECT_EQ(stagingCount(dir.path()), 0u);
}

TEST(StagedCopy, InjectedFailuresStopTheCopyAndLeaveNothing)
{
    struct Case {
        const char* what;
        FileCall kind;
        // Counts calls of this kind over the whole copy, so the numbers fit the sample tree and
        // the order in which the copy makes its calls. A change to either moves the failure to
        // another step.
        int nth;
        int errnum;
    };
    const Case cases[] = {
        {"no space in the middle of a file", FileCall::write, 2, ENOSPC},
        {"write error in the middle of a file", FileCall::write, 3, EIO},
        {"read error deep inside the tree", FileCall::open, 4, EIO},
        {"folder creation", FileCall::mkdir, 3, ENOSPC},
        // after the volume's probe (set and remove in the staging folder)
        {"extended attribute the target could hold", FileCall::setxattr, 3, ENOSPC},
        {"times of a folder", FileCall::metadata, 12, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeSampleTree(dir / "src");
        const TreeSnapshot before = snapshotTree(dir / "src");
        FaultyFileSystem fs;
        fs.fail(c.kind, c.nth, c.errnum);
        {
            ScopedFileSystem installed(fs);
            try {
                StagedCopy::copy(url(dir / "src"), url(dir / "dst"));
                ADD_FAILURE() << "the copy succeeded";
            } catch (const Error& error) {
                EXPECT_EQ(error.posixCode(), c.errnum) << error.message().toStdString();
            }
        }
        EXPECT_EQ(fs.injected(), 1);
        EXPECT_EQ(snapshotTree(dir / "src"), before);
        EXPECT_EQ(visibleNames(dir.path()), std::set<std::string>{"src"});
        EXPECT_EQ(stagingCount(dir.path()), 0u);
        EXPECT_TRUE(StagingFolders::active().empty());
    }
}

TEST(StagedCopy, ReadFallbackFailureIsReported)
{
    // copy_file_range refused (as between two file systems), then the read fails.
    TempDir dir;
    writeLargeFile(dir / "big", 3 << 20);
    FaultyFileSystem fs;
    // copy_file_range is counted as a write, so failing the first one with EXDEV makes the copy
    // fall back to reading and writing. The second read then fails, after one has already
    // succeeded.
    fs.fail(FileCall::write, 1, EXDEV);
    fs.fail(FileCall::read, 2, EIO);
    ScopedFileSystem installed(fs);
    try {
        StagedCopy::copy(url(dir / "big"), url(dir / "copy"));
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.posixCode(), EIO);
        EXPECT_EQ(error.path(), dir / "big");
    }
    EXPECT_EQ(visibleNames(dir.path()), std::set<std::string>{"big"});
    EXPECT_EQ(stagingCount(dir.path()), 0u);
}

TEST(StagedCopy, UnremovableStagingFolderIsNamedInTheError)
{
    TempDir dir;
    makeSampleTree(dir / "src");
    FaultyFileSystem fs;
    fs.fail(FileCall::write, 2, ENOSPC);
    // The write failure stops the copy; the unlink failure repeats, so the clean-up that follows
    // cannot succeed by trying again.
    fs.fail(FileCall::unlink, 1, EBUSY, true);
    {
        ScopedFileSystem installed(fs);
        try {
            StagedCopy::copy(url(dir / "src"), url(dir / "dst"));
            FAIL();
        } catch (const Error& error) {
            EXPECT_TRUE(OperationErrors::isOperationError(error, OperationErrorCode::stagingLeftBehind));
            const std::string text = error.message().toStdString();
            // rfind with position 0 tests for a prefix. The message must begin with what stopped
            // the copy (ENOSPC), then name the staging folder; what kept that folder from being
            // removed (EBUSY) comes later.
            EXPECT_EQ(text.rfind(std::strerror(ENOSPC) + std::string("\nTemporary output could not be removed at ")
                                     + dir.path() + "/.quillstack-operation-", 0), 0u) << text;
            EXPECT_NE(text.find(std::string(": ") + std::strerror(EBUSY)), std::string::npos) << text;
        }
    }
    EXPECT_EQ(stagingCount(dir.path()), 1u);   // left for the sweep...
    EXPECT_TRUE(StagingFolders::active().empty()); // ...which may take it
}

TEST(StagedCopy, CopiesSharingAStagingFolderKeepItUntilTheLastAndAFailureTakesOnlyItsPayload)
{
    TempDir dir;
    const std::string sources = dir / "src";
    const std::string out = dir / "out";
    std::filesystem::create_directory(sources);
    for (const char* name : {"a", "b", "c"})
        makeSampleTree(sources + "/" + name);
    std::filesystem::create_directory(out);
    const auto copyTo = [&](const char* name, StagedCopy::SharedStaging& shared) {
        StagedCopy::copy(url(sources + "/" + name), url(out + "/" + name), {}, {}, &shared);
    };
    {
        StagedCopy::SharedStaging shared(url(out));
        copyTo("a", shared);
        const std::string staging = shared.folder().path();
        EXPECT_TRUE(StagingFolders::isActive(shared.folder()));
        FaultyFileSystem fs;
        // Installed after "a" was copied, so the count starts with "b": its second write fails.
        // The failure happens once, and "c" goes through.
        fs.fail(FileCall::write, 2, ENOSPC);
        {
            ScopedFileSystem installed(fs);
            try {
                copyTo("b", shared);
                ADD_FAILURE() << "the copy succeeded";
            } catch (const Error& error) {
                EXPECT_EQ(error.posixCode(), ENOSPC) << error.message().toStdString();
            }
            copyTo("c", shared);
        }
        // One folder for all three copies, emptied of the failed one's payload.
        EXPECT_EQ(shared.folder().path(), staging);
        EXPECT_TRUE(folderEntries(staging).empty());
        EXPECT_EQ(stagingCount(out), 1u);
    }
    EXPECT_EQ(visibleNames(out), (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(snapshotTree(out + "/c"), snapshotTree(sources + "/c"));
    EXPECT_EQ(stagingCount(out), 0u);
    EXPECT_TRUE(StagingFolders::active().empty());
}

TEST(StagedCopy, AnUnremovablePayloadOfASharedStagingFolderIsNamedAndLeftForTheSweep)
{
    TempDir dir;
    makeSampleTree(dir / "src");
    FaultyFileSystem fs;
    fs.fail(FileCall::write, 2, ENOSPC);
    fs.fail(FileCall::unlink, 1, EBUSY, true);
    {
        ScopedFileSystem installed(fs);
        // Declared after the file system, so destroyed before it: an attempt to remove the staging
        // folder at the end still meets the failing unlink, and the folder stays.
        StagedCopy::SharedStaging shared(url(dir.path()));
        try {
            StagedCopy::copy(url(dir / "src"), url(dir / "dst"), {}, {}, &shared);
            FAIL();
        } catch (const Error& error) {
            EXPECT_TRUE(OperationErrors::isOperationError(error, OperationErrorCode::stagingLeftBehind));
            const std::string text = error.message().toStdString();
            EXPECT_NE(text.find("Temporary output could not be removed at " + shared.folder().path()), std::string::npos)
                << text;
        }
    }
    EXPECT_EQ(stagingCount(dir.path()), 1u);
    EXPECT_TRUE(StagingFolders::active().empty());
}

TEST(StagedCopy, CancellationStopsWithinOneChunkAndLeavesNothing)
{
    TempDir dir;
    writeLargeFile(dir / "big", 16 << 20);
    FaultyFileSystem fs;
    bool cancelled = false;
    long writesWhenCancelled = 0;
    // Called from within the copy with the running count for the kind of call. The flag goes up
    // during the fourth write; in steps of 1 MiB a 16 MiB file would take sixteen, so an unheeded
    // flag shows clearly in the count.
    fs.onCall = [&](FileCall kind, long count) {
        if (kind == FileCall::write && count == 4) {
            cancelled = true;
            writesWhenCancelled = count;
        }
    };
    {
        ScopedFileSystem installed(fs);
        EXPECT_THROW(StagedCopy::copy(url(dir / "big"), url(dir / "copy"), {}, [&] { return cancelled; }),
                     CancellationError);
    }
    // The data step in flight when the flag was raised is the last one.
    EXPECT_EQ(fs.calls(FileCall::write), writesWhenCancelled);
    EXPECT_EQ(visibleNames(dir.path()), std::set<std::string>{"big"});
    EXPECT_EQ(stagingCount(dir.path()), 0u);
}

TEST(StagedCopy, CancelledBeforeWritingCreatesNoPayload)
{
    TempDir dir;
    dir.write("a.txt", "x");
    bool writerRan = false;
    // The cancel check says yes from the start, so it must be asked before the writer is called.
    EXPECT_THROW(StagedCopy::publish(url(dir / "a.txt"), url(dir / "b.txt"),
                                     [&](const FileURL&, const FileURL&) { writerRan = true; },
                                     [] { return true; }),
                 CancellationError);
    EXPECT_FALSE(writerRan);
    EXPECT_EQ(stagingCount(dir.path()), 0u);
}

TEST(StagedCopy, ProgressIsThrottledAndTheFirstReportAlwaysComes)
{
    TempDir dir;
    // 8 MiB in steps of 1 MiB gives eight chances to report. The first is taken, at 1048576 bytes,
    // and later ones are dropped when they come too soon.
    writeLargeFile(dir / "big", 8 << 20);
    std::vector<std::pair<QString, int64_t>> reports;
    StagedCopy::copy(url(dir / "big"), url(dir / "copy"),
                     [&](const QString& name, int64_t bytes) { reports.emplace_back(name, bytes); });
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().first, QStringLiteral("big"));
    EXPECT_EQ(reports.front().second, int64_t(1) << 20);
    EXPECT_LT(reports.size(), 8u); // eight steps, far less than 0.1 s apart
}

TEST(StagedCopy, CrashAtEveryCallLeavesTheSourceAndAtMostAStagingFolder)
{
    TempDir dir;
    // 1.5 MiB, or 1572864 bytes: one full step of 1 MiB and a half one, so a crash can fall
    // between them.
    makeSampleTree(dir / "src", (3 << 20) / 2); // still two copy steps, less to compare per run
    const TreeSnapshot source = snapshotTree(dir / "src");
    // Repeats the copy, stopped at a different call each time, and hands the outcome of each run
    // to the second function. Each run needs the folder as it was at the start: a "dst" left over
    // would make the next copy fail with EEXIST.
    const auto result = runCrashSweep(
        [&] { StagedCopy::copy(url(dir / "src"), url(dir / "dst")); },
        [&](long n, CrashOutcome outcome) {
            SCOPED_TRACE("stopped at call " + std::to_string(n));
            ASSERT_EQ(snapshotTree(dir / "src"), source);
            const auto names = visibleNames(dir.path());
            // A run stopped after the item got its final name but before the end also has "dst",
            // so its presence alone doesn't mean that the run completed.
            if (names.count("dst")) {
                ASSERT_EQ(snapshotTree(dir / "dst"), source); // only ever complete
            }
            ASSERT_LE(names.size(), 2u);
            if (outcome == CrashOutcome::completed) {
                EXPECT_TRUE(names.count("dst"));
                EXPECT_EQ(stagingCount(dir.path()), 0u);
            }
            // Put the folder back for the next run.
            for (const auto& [name, isDir] : folderEntries(dir.path()))
                if (name != "src")
                    std::filesystem::remove_all(dir / name);
        });
    EXPECT_TRUE(result.problem.empty()) << result.problem;
    EXPECT_EQ(result.last, CrashOutcome::completed);
    EXPECT_GT(result.runs, 30);
    RecordProperty("runs", int(result.runs));
}

TEST(StagingFoldersSweep, RemovesOnlyAbandonedStagingFolders)
{
    TempDir dir;
    // Whole seconds, because the file times below are set without a fraction. Otherwise the age of
    // exactly 86400 would be off by part of a second.
    const double now = double(int64_t(StagingFolders::now()));
    struct Case {
        std::string name;
        double age;
        bool active;
        bool removed;
    };
    // 86400 seconds is not yet old enough, 90000 is. Past that limit the name and the registry
    // decide: INUSE is registered as active and .hidden-other lacks the prefix, so both stay at
    // 900000, while the bare prefix counts as a staging folder.
    const std::vector<Case> cases = {
        {".quillstack-operation-OLD", 90000, false, true},
        {".quillstack-operation-EXACT", 86400, false, false},
        {".quillstack-operation-", 90000, false, true},
        {".quillstack-operation-INUSE", 900000, true, false},
        {".quillstack-operation-NEW", 10, false, false},
        {".hidden-other", 900000, false, false},
    };
    std::vector<FileURL> entries;
    for (const Case& c : cases) {
        dir.write(c.name + "/payload/inner.txt", "x");
        const FileURL entry = url(dir / c.name);
        // utimensat takes seconds since 1970, and the added constant shifts the scale of
        // StagingFolders::now() to that. The times are set after the file is written, because
        // creating "payload" gives the folder a new modification time.
        const double modified = now - c.age + 978307200;
        const struct timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
        ::utimensat(AT_FDCWD, entry.c_str(), times, 0);
        if (c.active)
            StagingFolders::insert(entry);
        entries.push_back(entry);
    }
    // An entry that isn't on disk must neither fail the sweep nor appear among the removed.
    entries.push_back(url(dir / "missing"));
    const auto removed = StagingFolders::sweep(entries, StagingFolders::abandonedAge, now);
    std::vector<FileURL> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed);
        if (c.removed)
            expected.push_back(url(dir / c.name));
        // The registry is not part of this test's own state, and other tests here expect it to be
        // empty.
        if (c.active)
            StagingFolders::remove(url(dir / c.name));
    }
    EXPECT_EQ(removed, expected);
}

TEST(StagedCopy, CrashAtEveryCallOfAPublishLeavesNothingHalfWritten)
{
    // A writer of its own that writes one file in three steps.
    TempDir dir;
    dir.write("src.txt", "unused");
    // Ignores the source and writes to the payload path it is given, which must not exist yet
    // because of O_EXCL. It goes through FileSystem::current(), so that the sweep can stop it
    // between its own calls too.
    const auto writer = [](const FileURL&, const FileURL& payload) {
        FileSystem& fs = FileSystem::current();
        const int fd = fs.openAt(AT_FDCWD, payload.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            throw Error::posix(errno);
        for (const char* part : {"one ", "two ", "three"})
            if (fs.write(fd, part, std::strlen(part)) < 0)
                throw Error::posix(errno);
        fs.close(fd);
    };
    const auto result = runCrashSweep(
        [&] { StagedCopy::publish(url(dir / "src.txt"), url(dir / "out.txt"), writer); },
        [&](long n, CrashOutcome outcome) {
            SCOPED_TRACE("stopped at call " + std::to_string(n));
            const auto names = visibleNames(dir.path());
            if (names.count("out.txt")) {
                ASSERT_EQ(readFile(dir / "out.txt"), "one two three");
            }
            if (outcome == CrashOutcome::completed) {
                EXPECT_TRUE(names.count("out.txt"));
                EXPECT_EQ(stagingCount(dir.path()), 0u);
            }
            for (const auto& [name, isDir] : folderEntries(dir.path()))
                if (name != "src.txt")
                    std::filesystem::remove_all(dir / name);
        });
    EXPECT_TRUE(result.problem.empty()) << result.problem;
    EXPECT_EQ(result.last, CrashOutcome::completed);
    // The writer alone makes five calls, an open, three writes and a close, and publishing adds
    // its own; fewer runs would mean that steps were missed.
    EXPECT_GE(result.runs, 7);
}
