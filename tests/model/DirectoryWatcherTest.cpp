#include "model/DirectoryWatcher.h"

#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>

namespace qs {
namespace {

using test::TempDir;

// Real kernel events on a service of the test's own, read when the test says so, and a clock
// that moves only when the test moves it.
class DirectoryWatcherTest : public ::testing::Test {
protected:
    void touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Reads the kernel's events, then moves the clock; the watches asked for before and by
    // the callbacks are in place before and after.
    void deliverAndAdvance(double seconds)
    {
        events.settle();
        events.readEvents();
        queue.advance(seconds);
        events.settle();
    }

    TempDir dir;
    FakeMainQueue queue;
    InotifyService events;
};

TEST_F(DirectoryWatcherTest, ABurstOfCreationsGivesOneCallbackAfterTheLast)
{
    ASSERT_TRUE(events.isAvailable());
    DirectoryWatcher watcher(queue, events);
    int calls = 0;
    double calledAt = -1;
    watcher.onChange = [&] {
        ++calls;
        calledAt = queue.now();
    };
    watcher.start(dir.url());
    events.settle();
    ASSERT_TRUE(watcher.isWatching());

    for (int i = 0; i < 10; ++i) {
        touch(dir / ("file" + std::to_string(i)));
        deliverAndAdvance(0.1);
    }
    EXPECT_EQ(calls, 0);
    // The last creation came at 0.9 s; its callback is due 0.4 s later.
    queue.advance(0.299);
    EXPECT_EQ(calls, 0);
    queue.advance(0.001);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(calledAt, 1.3, 1e-9);
    queue.advance(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(DirectoryWatcherTest, AFileWrittenWithoutPauseStillGivesACallbackEveryLongestBurst)
{
    ASSERT_TRUE(events.isAvailable());
    DirectoryWatcher watcher(queue, events);
    std::vector<double> calledAt;
    watcher.onChange = [&] { calledAt.push_back(queue.now()); };
    watcher.start(dir.url());
    events.settle();
    ASSERT_TRUE(watcher.isWatching());

    // A write every 0.1 s for 4.5 s, as a download or a log does.
    std::ofstream growing(dir / "download.part");
    for (int i = 0; i < 45; ++i) {
        growing << "more" << std::flush;
        deliverAndAdvance(0.1);
    }
    ASSERT_EQ(calledAt.size(), 2u);
    EXPECT_NEAR(calledAt[0], DirectoryWatcher::longestBurst, 0.11);
    EXPECT_NEAR(calledAt[1], 2 * DirectoryWatcher::longestBurst, 0.21);
}

TEST_F(DirectoryWatcherTest, StopOrDestructionBeforeTheDelaySuppressesTheCallback)
{
    int calls = 0;
    DirectoryWatcher watcher(queue, events);
    watcher.onChange = [&] { ++calls; };
    watcher.start(dir.url());
    events.settle();
    touch(dir / "a");
    deliverAndAdvance(0.2);
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.fileDescriptor(), -1);
    queue.advance(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(events.kernelWatchCount(), 0);
    watcher.stop(); // idle: nothing happens

    {
        DirectoryWatcher shortLived(queue, events);
        shortLived.onChange = [&] { ++calls; };
        shortLived.start(dir.url());
        events.settle();
        touch(dir / "b");
        events.readEvents();
    }
    queue.advance(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(DirectoryWatcherTest, StartingAgainKeepsOrReplacesTheWatch)
{
    const std::string other = dir.mkdir("other");
    DirectoryWatcher watcher(queue, events);
    watcher.start(dir.url());
    events.settle();
    const int first = watcher.fileDescriptor();
    ASSERT_GE(first, 0);
    watcher.start(dir.url());
    events.settle();
    EXPECT_EQ(watcher.fileDescriptor(), first);
    EXPECT_EQ(events.kernelWatchCount(), 1);

    watcher.start(FileURL::fromPath(other, true));

    events.settle();
    EXPECT_NE(watcher.fileDescriptor(), first);
    EXPECT_EQ(watcher.watchedURL(), FileURL::fromPath(other, true));
    EXPECT_EQ(events.kernelWatchCount(), 1); // the first folder's watch is gone

    watcher.start(FileURL::fromPath(dir / "missing", true));

    events.settle();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.fileDescriptor(), -1);
    EXPECT_EQ(events.kernelWatchCount(), 0);
}

TEST_F(DirectoryWatcherTest, TwoWatchersOfOneFolderShareTheKernelWatch)
{
    DirectoryWatcher left(queue, events);
    DirectoryWatcher right(queue, events);
    int leftCalls = 0;
    int rightCalls = 0;
    left.onChange = [&] { ++leftCalls; };
    right.onChange = [&] { ++rightCalls; };
    left.start(dir.url());
    events.settle();
    right.start(dir.url());
    events.settle();
    EXPECT_EQ(events.kernelWatchCount(), 1);
    EXPECT_EQ(left.fileDescriptor(), right.fileDescriptor());

    touch(dir / "one");
    deliverAndAdvance(0.5);
    EXPECT_EQ(leftCalls, 1);
    EXPECT_EQ(rightCalls, 1);

    // Stopping one pane's watcher must not silence the other.
    left.stop();
    EXPECT_EQ(events.kernelWatchCount(), 1);
    touch(dir / "two");
    deliverAndAdvance(0.5);
    EXPECT_EQ(leftCalls, 1);
    EXPECT_EQ(rightCalls, 2);

    right.stop();
    EXPECT_EQ(events.kernelWatchCount(), 0);
}

TEST_F(DirectoryWatcherTest, DeletingOrRenamingTheWatchedFolderIsAChange)
{
    const std::string renamed = dir.mkdir("renamed");
    const std::string deleted = dir.mkdir("deleted");
    DirectoryWatcher renameWatcher(queue, events);
    DirectoryWatcher deleteWatcher(queue, events);
    int renames = 0;
    int deletes = 0;
    renameWatcher.onChange = [&] { ++renames; };
    deleteWatcher.onChange = [&] { ++deletes; };
    renameWatcher.start(FileURL::fromPath(renamed, true));
    events.settle();
    deleteWatcher.start(FileURL::fromPath(deleted, true));
    events.settle();

    ASSERT_EQ(std::rename(renamed.c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::rmdir(deleted.c_str()), 0);
    deliverAndAdvance(0.5);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(deletes, 1);

    // The stand-alone watcher keeps following the renamed folder until its owner restarts it.
    EXPECT_TRUE(renameWatcher.isWatching());
    touch(dir / "moved/inside");
    deliverAndAdvance(0.5);
    EXPECT_EQ(renames, 2);
    // The deleted folder's watch is gone in the kernel; the watcher stays until stopped.
    EXPECT_TRUE(deleteWatcher.isWatching());
    EXPECT_EQ(events.kernelWatchCount(), 1);
    deleteWatcher.stop();
    EXPECT_EQ(events.kernelWatchCount(), 1);
}

TEST_F(DirectoryWatcherTest, LostEventsCountAsAChangeOfEveryFolder)
{
    const std::string busy = dir.mkdir("busy");
    const std::string quiet = dir.mkdir("quiet");
    DirectoryWatcher busyWatcher(queue, events);
    DirectoryWatcher quietWatcher(queue, events);
    int quietCalls = 0;
    int busyCalls = 0;
    busyWatcher.onChange = [&] { ++busyCalls; };
    quietWatcher.onChange = [&] { ++quietCalls; };
    busyWatcher.start(FileURL::fromPath(busy, true));
    events.settle();
    quietWatcher.start(FileURL::fromPath(quiet, true));
    events.settle();

    // More events than the kernel queues (16,384 by default) without reading any of them.
    int limit = 16384;
    if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(file, "%d", &limit) != 1)
            limit = 16384;
        std::fclose(file);
    }
    if (limit > 100000)
        GTEST_SKIP() << "the kernel queues too many events to overflow in a test";
    for (int i = 0; i <= limit; ++i)
        touch(busy + "/f" + std::to_string(i));
    deliverAndAdvance(0.5);
    EXPECT_EQ(busyCalls, 1);
    EXPECT_EQ(quietCalls, 1);
}

TEST_F(DirectoryWatcherTest, AHeldWatchNeverHoldsTheCallerAndStartsWatchingWhenItLands)
{
    const std::string kept = dir.mkdir("kept");
    const std::string dropped = dir.mkdir("dropped");
    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    slow.hold({FileCall::stat}, std::chrono::milliseconds(5000));
    DirectoryWatcher keptWatcher(queue, events);
    DirectoryWatcher droppedWatcher(queue, events);
    int keptCalls = 0;
    int droppedCalls = 0;
    keptWatcher.onChange = [&] { ++keptCalls; };
    droppedWatcher.onChange = [&] { ++droppedCalls; };
    keptWatcher.start(FileURL::fromPath(kept, true));
    droppedWatcher.start(FileURL::fromPath(dropped, true));
    EXPECT_TRUE(keptWatcher.isWatching());
    EXPECT_EQ(keptWatcher.fileDescriptor(), -1);
    while (slow.heldCalls() == 0)
        std::this_thread::yield();
    // The one held add holds back the next: the caller goes on meanwhile.
    droppedWatcher.stop();
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    slow.release();
    events.settle();
    EXPECT_GE(keptWatcher.fileDescriptor(), 0);
    EXPECT_EQ(events.kernelWatchCount(), 1); // the stopped watcher's watch went with it
    touch(kept + "/new");
    touch(dropped + "/new");
    deliverAndAdvance(0.5);
    EXPECT_EQ(keptCalls, 1);
    EXPECT_EQ(droppedCalls, 0);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
}

// Adds the kernel watch, then changes the folder and waits while the test reads the events,
// before the add answers: the change is read before its watch is known.
class ChangingAfterAdd : public FileSystem {
public:
    explicit ChangingAfterAdd(std::string file) : file_(std::move(file)) { }
    int inotifyAddWatch(int inotifyFd, const char* path, std::uint32_t mask) override
    {
        const int watchDescriptor = FileSystem::inotifyAddWatch(inotifyFd, path, mask);
        std::ofstream(file_) << "x";
        changed.set_value();
        eventsRead.get_future().wait();
        return watchDescriptor;
    }
    std::promise<void> changed;
    std::promise<void> eventsRead;

private:
    std::string file_;
};

TEST_F(DirectoryWatcherTest, AChangeReadBeforeTheAnswerIsReportedOnceTheWatchIsInPlace)
{
    ChangingAfterAdd racing(dir / "early.txt");
    test::ScopedFileSystem installed(racing);
    DirectoryWatcher watcher(queue, events);
    int calls = 0;
    watcher.onChange = [&] { ++calls; };
    watcher.start(dir.url());
    racing.changed.get_future().wait();
    events.readEvents();
    racing.eventsRead.set_value();
    deliverAndAdvance(0.5);
    EXPECT_GE(watcher.fileDescriptor(), 0);
    EXPECT_EQ(calls, 1);
}

TEST(DirectoryWatcher, DeliversThroughTheEventLoopOnTheSharedService)
{
    TempDir dir;
    DirectoryWatcher watcher;
    int calls = 0;
    watcher.onChange = [&] { ++calls; };
    watcher.start(dir.url());
    // The kernel's answer arrives through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.fileDescriptor() >= 0; }, 5000));
    std::ofstream(dir / "new.txt") << "hello";
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
}

} // namespace
} // namespace qs
