/*
 * Measures real files and folders with FolderSize::measure and compares the totals with lstat,
 * with du and with sums worked out by hand. Function arguments let a test take over the opening of
 * directories, receive the running reports and cancel the walk, and a counting file system shows
 * how soon a cancelled walk stops. The same totals then go through FolderSize::describe, whose
 * wording depends on whether the figures are final, partial or still growing.
 */
#include "model/FolderSize.h"

#include "platform/foundation/ByteCountFormatter.h"
#include "support/FaultyFileSystem.h"
#include "support/SampleTrees.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {
namespace {

using FolderSize::Total;
using test::TempDir;

// Uses lstat, so a link is measured itself and not what it points to. st_blocks counts units of
// 512 bytes whatever the block size of the file system. If the call fails, the zeroed struct makes
// the result 0 and the test is marked as failed.
std::int64_t allocatedSize(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return std::int64_t(status.st_blocks) * 512;
}

TEST(FolderSize, OneSmallFileInOneFolder)
{
    TempDir dir;
    const std::string file = dir.write("box/ten.txt", "0123456789");
    const Total total = FolderSize::measure({FileURL::fromPath(dir / "box", true)});
    // The folder's own blocks belong to the size on disk, while its logical size does not: only
    // the 10 bytes of the file appear in the next figure.
    const std::int64_t onDisk = allocatedSize(file) + allocatedSize(dir / "box");
    // The values are files, folders, bytes on disk, logical bytes, unreadable items and the
    // cancelled flag.
    EXPECT_EQ(total, (Total {1, 1, onDisk, 10, 0, false}));
    EXPECT_EQ(FolderSize::describe(total, true),
        ByteCountFormatter::fileString(onDisk) + " on disk (10 bytes), 1 file in 1 folder");
}

TEST(FolderSize, HardLinksCountOnceAndLinksAreNeverFollowed)
{
    TempDir dir;
    // This file ends up with three names in two folders, so counting by path would give 15000
    // bytes instead of 5000.
    const std::string shared = dir.write("root/a/shared.bin", std::string(5000, 'x'));
    ASSERT_EQ(::link(shared.c_str(), (dir / "root/b-link.bin").c_str()), 0);
    ASSERT_EQ(::link(shared.c_str(), (dir / "root/a/again.bin").c_str()), 0);
    const std::string single = dir.write("root/single.txt", "abc");
    // A link to a big folder counts as one small file; the folder behind it is not entered.
    dir.write("big/huge.bin", std::string(100000, 'y'));
    ASSERT_EQ(::symlink((dir / "big").c_str(), (dir / "root/to-big").c_str()), 0);
    struct stat linkStatus {};
    // The logical size of a link is the length of the target path it stores, which varies with the
    // temporary folder, so it is read here rather than written as a number.
    ASSERT_EQ(::lstat((dir / "root/to-big").c_str(), &linkStatus), 0);

    const Total total = FolderSize::measure({FileURL::fromPath(dir / "root", true)});
    EXPECT_EQ(total.files, 3);  // shared (once), single, to-big
    EXPECT_EQ(total.folders, 2); // root, a
    EXPECT_EQ(total.logicalBytes, 5000 + 3 + linkStatus.st_size);
    EXPECT_EQ(total.allocatedBytes, allocatedSize(shared) + allocatedSize(single) + linkStatus.st_blocks * 512
                                        + allocatedSize(dir / "root") + allocatedSize(dir / "root/a"));
    EXPECT_EQ(total.unreadable, 0);

    // The same file given twice as a root, under two names, is still one file.
    const Total twice = FolderSize::measure(
        {FileURL::fromPath(shared), FileURL::fromPath(dir / "root/b-link.bin"), FileURL::fromPath(single)});
    // Roots that are files add no folders. The logical size is 5000 + 3, with the shared file
    // counted once.
    EXPECT_EQ(twice, (Total {2, 0, allocatedSize(shared) + allocatedSize(single), 5003, 0, false}));
}

// What a folder takes on disk is what du says: the blocks of every file and folder, a file with
// several names once, a sparse file by its blocks alone.
TEST(FolderSize, OnDiskIsWhatDuSays)
{
    // make fills the "root" folder of a fresh TempDir, which is then measured both by du and by
    // the code under test.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
    };
    const std::vector<Case> cases = {
        {"empty files", [](const TempDir& dir) {
             // Enough entries that the folder itself takes several blocks.
             for (int i = 0; i < 3000; ++i)
                 dir.write("root/empty-" + std::to_string(i));
         }},
        {"small files", [](const TempDir& dir) {
             // Sizes run from 1 byte to 49 * 37 + 1 = 1814 bytes, so no file is empty and their
             // sizes on disk differ from their logical sizes.
             for (int i = 0; i < 50; ++i)
                 dir.write("root/sub/small-" + std::to_string(i), std::string(size_t(i * 37 + 1), 's'));
         }},
        {"a sparse file", [](const TempDir& dir) {
             dir.mkdir("root");
             test::writeSparseFile(dir / "root/sparse.img");
         }},
        {"a hard link", [](const TempDir& dir) {
             // The second name lies in another folder than the first, so the walk has to remember
             // files across folders, not only within one.
             const std::string shared = dir.write("root/a/shared.bin", std::string(20000, 'h'));
             ASSERT_EQ(::link(shared.c_str(), (dir / "root/shared-again.bin").c_str()), 0);
             dir.mkdir("root/empty folder");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        QProcess du;
        // -s prints one line for the whole tree, and a block size of 1 makes the figure plain
        // bytes, with no rounding to kilobytes.
        du.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("--block-size=1"), QString::fromStdString(dir / "root")});
        ASSERT_TRUE(du.waitForFinished(20000));
        // The line is the number, a tab and the path. If du printed nothing usable, the conversion
        // gives 0, which the next check catches.
        const qint64 duBytes = du.readAllStandardOutput().split('\t').front().toLongLong();
        ASSERT_GT(duBytes, 0);
        EXPECT_EQ(FolderSize::measure({FileURL::fromPath(dir / "root", true)}).allocatedBytes, duBytes);
    }
}

TEST(FolderSize, SingleFileAndMissingRoot)
{
    TempDir dir;
    const std::string file = dir.write("one.txt", "x");
    const Total total = FolderSize::measure({FileURL::fromPath(file)});
    EXPECT_EQ(total, (Total {1, 0, allocatedSize(file), 1, 0, false}));
    // With no folders counted, the text leaves out the "in ... folders" part.
    EXPECT_EQ(FolderSize::describe(total, true).indexOf(" in "), -1);

    const Total missing = FolderSize::measure({FileURL::fromPath(dir / "gone")});
    // A root that does not exist counts as one unreadable item and adds neither a file nor a
    // folder.
    EXPECT_EQ(missing, (Total {0, 0, 0, 0, 1, false}));
}

TEST(FolderSize, FolderThatRefusesListingIsCountedAndUnreadable)
{
    TempDir dir;
    dir.write("root/ok.txt", "1234");
    dir.write("root/locked/secret.txt", "hidden");
    const std::string locked = dir / "root/locked";
    // Refusing inside the opener works for any user; taking away permissions would not stop a test
    // run by root. The comparison relies on the walk passing the full path as name.
    const FolderSize::OpenDirectory refuseLocked = [&](int parent, const char* name) {
        if (locked == name) {
            // A failing openat reports its reason through errno, so the replacement does the same.
            errno = EACCES;
            return -1;
        }
        return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    std::vector<Total> reports;
    const Total total = FolderSize::measure(
        {FileURL::fromPath(dir / "root", true)}, [&](const Total& t) { reports.push_back(t); }, {}, refuseLocked);
    EXPECT_EQ(total.files, 1);
    // The locked folder is still counted, as its own entry could be read. Only what it holds is
    // missing from the total.
    EXPECT_EQ(total.folders, 2);
    EXPECT_EQ(total.unreadable, 1);
    ASSERT_FALSE(reports.empty());
    // The last report must equal the returned total, so a listener ends up with the final figures.
    EXPECT_EQ(reports.back(), total);
    const QString text = FolderSize::describe(total, true);
    EXPECT_TRUE(text.startsWith("At least ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" in 2 folders — 1 item could not be read")) << text.toStdString();
}

TEST(FolderSize, CancellationDuringTheWalkGivesOneFinalCancelledReport)
{
    TempDir dir;
    dir.write("root/first.txt", "1");
    for (int i = 0; i < 50; ++i)
        dir.write("root/gate/deep/f" + std::to_string(i), "data");
    const std::string gate = dir / "root/gate";

    // The walk waits at the gate folder until the measurement has been cancelled, so the
    // cancellation certainly arrives while the walk is under way: the measurement counts as
    // cancelled from the moment the walk reaches the gate. What the root held before the
    // gate is counted.
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex, because the opener and the cancellation check may run
    // on different threads.
    bool atGate = false;
    bool cancelled = false;
    const FolderSize::OpenDirectory waitAtGate = [&](int parent, const char* name) {
        if (gate == name) {
            std::unique_lock lock(mutex);
            atGate = true;
            // Waiting releases the mutex, so the check below can take it and set the flag. The
            // walk goes on only after some call of isCancelled has returned true, so that check
            // has to be made while this opener is blocked.
            changed.wait(lock, [&] { return cancelled; });
        }
        return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    const FolderSize::CancellationCheck isCancelled = [&] {
        std::lock_guard lock(mutex);
        // Before the gate is reached the check answers false, so the walk cannot stop earlier and
        // first.txt gets counted.
        if (!atGate)
            return false;
        cancelled = true;
        changed.notify_all();
        return true;
    };
    std::vector<Total> reports;
    const Total total = FolderSize::measure(
        {FileURL::fromPath(dir / "root", true)}, [&](const Total& t) { reports.push_back(t); }, isCancelled, waitAtGate);

    EXPECT_TRUE(total.cancelled);
    EXPECT_GE(total.files, 1);
    // The one report is the final one, and it carries the cancelled flag like the returned total.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), total);
    const QString text = FolderSize::describe(total, true);
    EXPECT_TRUE(text.startsWith("At least ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" — stopped before it finished")) << text.toStdString();
}

TEST(FolderSize, ACancelledMeasurementLooksAtNoFurtherEntry)
{
    // One folder of more entries than one directory read returns: the walk must stop inside
    // a read, not after it.
    TempDir dir;
    for (int i = 0; i < 4000; ++i)
        dir.write("root/f" + std::to_string(i));
    constexpr long cancelAt = 20;
    // Atomic because the walking threads make stat calls at the same time.
    std::atomic<long> statCalls = 0;
    std::atomic<bool> cancelled = false;
    test::FaultyFileSystem counting;
    counting.onCall = [&](FileCall kind, long) {
        // The increment and the comparison use one value, so exactly one call sees 20 and raises
        // the flag.
        if (kind == FileCall::stat && ++statCalls == cancelAt)
            cancelled = true;
    };
    // Installed after the files are written, so creating them adds nothing to the count. It is
    // declared after the counting file system and is therefore destroyed before it.
    const test::ScopedFileSystem installed(counting);
    const Total total = FolderSize::measure({FileURL::fromPath(dir / "root", true)}, {}, [&] { return cancelled.load(); });
    EXPECT_TRUE(total.cancelled);
    // Each walking thread may finish the one call it was making when the cancellation came.
    EXPECT_LE(statCalls.load(), cancelAt + long(std::thread::hardware_concurrency()));
    // The 20th stat call is the one that brings the cancellation, so at most 19 files may have
    // been counted.
    EXPECT_LT(total.files, cancelAt);
}

TEST(FolderSize, ManyFilesAcrossWorkersAddUpExactly)
{
    TempDir dir;
    std::int64_t expectedAllocated = 0;
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 40; ++file)
            expectedAllocated += allocatedSize(
                dir.write("root/d" + std::to_string(folder) + "/s/f" + std::to_string(file), std::string(file, 'z')));
    // Folders are measured after all files are in place, because a folder can take more blocks as
    // entries are added to it.
    expectedAllocated += allocatedSize(dir / "root");
    for (int folder = 0; folder < 20; ++folder)
        expectedAllocated += allocatedSize(dir / ("root/d" + std::to_string(folder)))
            + allocatedSize(dir / ("root/d" + std::to_string(folder) + "/s"));
    const Total total = FolderSize::measure({FileURL::fromPath(dir / "root", true)});
    // There are 20 * 40 = 800 files and 1 + 20 + 20 = 41 folders. File n holds n bytes, so one
    // folder has 0 + 1 + ... + 39 = 780 bytes and all twenty have 15600.
    EXPECT_EQ(total, (Total {800, 41, expectedAllocated, 20 * (39 * 40 / 2), 0, false}));
}

TEST(FolderSize, DescribeTexts)
{
    struct Case {
        Total total;
        bool finished;
        QString text;
    };
    // A cancelled total reads "At least" and "stopped before it finished" whatever finished says,
    // and that wording displaces the count of unreadable items. That count shows only in a
    // finished total, so the running one with 7 of them does not mention it. Units are decimal:
    // 2500000 bytes are 2.5 MB.
    const Case cases[] = {
        {{1, 1, 4096, 10, 0, false}, true, "4 KB on disk (10 bytes), 1 file in 1 folder"},
        {{12345, 1000, 2500000, 1500000, 0, false}, true, "2.5 MB on disk (1.5 MB), 12,345 files in 1,000 folders"},
        {{0, 0, 0, 0, 0, false}, true, "Zero KB on disk (Zero KB), 0 files"},
        {{2, 0, 8192, 2, 0, false}, true, "8 KB on disk (2 bytes), 2 files"},
        {{3, 2, 12288, 3, 1, false}, true, "At least 12 KB on disk (3 bytes), 3 files in 2 folders — 1 item could not be read"},
        {{3, 2, 12288, 3, 1234, false}, true,
            "At least 12 KB on disk (3 bytes), 3 files in 2 folders — 1,234 items could not be read"},
        {{3, 2, 12288, 3, 5, true}, true, "At least 12 KB on disk (3 bytes), 3 files in 2 folders — stopped before it finished"},
        {{3, 2, 12288, 3, 0, true}, false, "At least 12 KB on disk (3 bytes), 3 files in 2 folders — stopped before it finished"},
        {{3, 2, 12288, 3, 7, false}, false, "So far 12 KB on disk (3 bytes), 3 files in 2 folders…"},
        {{1, 0, 1, 1, 0, false}, false, "So far 1 byte on disk (1 byte), 1 file…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderSize::describe(c.total, c.finished), c.text);
}

} // namespace
} // namespace qs
