/*
 * Tests the queue of delayed work in two forms: a fake whose clock moves only when advance is
 * called, and the real one driven by the event loop. The fake lets order and timing be compared
 * exactly, without waiting. Work items returned by after can cancel their work before it is due.
 */
#include "platform/foundation/MainQueue.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qs;

TEST(FakeMainQueue, RunsItemsInDueOrderWithTheClockAtTheirDueTime)
{
    FakeMainQueue queue;
    std::vector<std::pair<std::string, double>> runs;
    // The name is copied into the returned closure because the parameter is gone by the time the
    // queue runs it; runs and queue outlive it and are held by reference.
    auto record = [&](std::string name) { return [&, name] { runs.emplace_back(name, queue.now()); }; };
    queue.after(0.3, record("a"));
    queue.after(0.1, record("b"));
    queue.after(0.2, record("c"));
    queue.async(record("d"));
    queue.after(0.1, record("e")); // same moment as b, queued later
    queue.after(0.6, record("late"));

    queue.advance(0.5);
    const std::vector<std::pair<std::string, double>> expected = {
        {"d", 0.0}, {"b", 0.1}, {"e", 0.1}, {"c", 0.2}, {"a", 0.3}};
    EXPECT_EQ(runs, expected);
    EXPECT_DOUBLE_EQ(queue.now(), 0.5);
    // Only "late", due at 0.6, remains. The next step of 0.1 reaches exactly that moment, which is
    // enough to run it.
    EXPECT_EQ(queue.pendingCount(), 1);
    queue.advance(0.1);
    EXPECT_EQ(runs.back().first, "late");
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(FakeMainQueue, CancelledItemsNeverRunAndItemsMayQueueMore)
{
    FakeMainQueue queue;
    std::vector<std::string> runs;
    WorkItem cancelled = queue.after(0.2, [&] { runs.push_back("cancelled"); });
    WorkItem kept = queue.after(0.2, [&] {
        runs.push_back("kept");
        // Delays count from the moment this item runs, so the follow-up is due 0.1 after 0.2 and
        // "too late" at 1.2.
        queue.after(0.1, [&] { runs.push_back("follow-up"); });
        queue.after(1.0, [&] { runs.push_back("too late"); });
    });
    EXPECT_TRUE(cancelled.isPending());
    cancelled.cancel();
    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_FALSE(cancelled.isPending());

    queue.advance(0.2);
    EXPECT_EQ(runs, std::vector<std::string>({"kept"}));
    EXPECT_FALSE(kept.isPending());
    queue.advance(0.1);
    EXPECT_EQ(runs, std::vector<std::string>({"kept", "follow-up"}));
    kept.cancel(); // cancelling what already ran changes nothing
    WorkItem().cancel(); // nor does an empty handle
    EXPECT_EQ(queue.pendingCount(), 1);
}

TEST(MainQueue, RealQueueRunsOnTheEventLoopAndHonoursCancel)
{
    MainQueue& queue = MainQueue::main();
    bool soon = false, later = false, cancelled = false;
    queue.async([&] { soon = true; });
    queue.after(0.02, [&] { later = true; });
    WorkItem item = queue.after(0.01, [&] { cancelled = true; });
    item.cancel();
    // Checked before the event loop has had a turn.
    EXPECT_FALSE(soon) << "async never runs inline";
    EXPECT_TRUE(QTest::qWaitFor([&] { return soon && later; }, 5000));
    // Leaves extra time in which a cancelled item would show itself.
    QTest::qWait(20);
    EXPECT_FALSE(cancelled);
}
