/*
 * Tests background tasks whose outcome is handed back on the main thread, and a queue that runs
 * jobs one by one. A task's work runs on a worker, and its result or exception is then posted to
 * the main loop, where it is dropped if the context is gone or the handle was cancelled. The tests
 * therefore call waitForDone first and drainMainQueue second, and act between the two to hit the
 * gap between finishing and delivery.
 */
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace qs;

namespace {

// No event loop runs during a test, so posted deliveries wait until this is called. Call it on the
// main thread and after waitForDone, or a result may not have been posted yet.
void drainMainQueue()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(Tasks, DeliversTheResultOnTheMainThreadWhileTheContextLives)
{
    Tasks tasks(2);
    QObject context;
    // Atomic because a worker writes it; the delivery variables are plain because the main thread
    // both writes and reads them.
    std::atomic<bool> ranInBackground = false;
    std::optional<int> delivered;
    QThread* deliveredOn = nullptr;
    tasks.run(
        &context,
        [&](const CancellationToken&) {
            ranInBackground = QThread::currentThread() != QCoreApplication::instance()->thread();
            return 42;
        },
        [&](int result) {
            delivered = result;
            deliveredOn = QThread::currentThread();
        });
    tasks.waitForDone();
    // Were the callback run straight from the worker, the value would already be here.
    EXPECT_FALSE(delivered) << "delivery waits for the main loop";
    drainMainQueue();
    EXPECT_TRUE(ranInBackground);
    EXPECT_EQ(delivered, 42);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(Tasks, DropsTheDeliveryWhenTheContextIsDestroyed)
{
    Tasks tasks(2);
    bool delivered = false;
    bool failed = false;
    // Context gone after the task finished but before the main loop ran.
    auto context = std::make_unique<QObject>();
    tasks.run(context.get(), [](const CancellationToken&) { return 1; }, [&](int) { delivered = true; });
    // The second task throws, so the error handler is covered by the same rule as the result
    // handler.
    tasks.run(
        context.get(), [](const CancellationToken&) -> int { throw std::runtime_error("x"); },
        [&](int) { delivered = true; }, [&](std::exception_ptr) { failed = true; });
    tasks.waitForDone();
    // The order matters: both outcomes are already waiting when the context goes, and only then
    // does the main loop run.
    context.reset();
    drainMainQueue();

    // Context gone while the task still runs.
    std::atomic<bool> release = false;
    context = std::make_unique<QObject>();
    tasks.run(
        context.get(),
        [&](const CancellationToken&) {
            // The task cannot finish until release is set, which happens after the context is
            // destroyed.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 2;
        },
        [&](int) { delivered = true; });
    context.reset();
    release = true;
    tasks.waitForDone();
    drainMainQueue();

    EXPECT_FALSE(delivered);
    EXPECT_FALSE(failed);
}

TEST(Tasks, CancellationThrowsInTheRunningTaskAndNothingIsDelivered)
{
    Tasks tasks(2);
    QObject context;
    std::atomic<bool> started = false;
    std::atomic<bool> sawCancellation = false;
    bool delivered = false;
    bool failed = false;
    TaskHandle handle = tasks.run(
        &context,
        [&](const CancellationToken&) {
            started = true;
            try {
                for (;;) {
                    // Takes no token: the check finds the current task through the thread it runs
                    // on.
                    Task::checkCancellation();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            } catch (const CancellationError&) {
                sawCancellation = true;
                // Passed on so that the task ends as cancelled; swallowing it would let the work
                // return normally.
                throw;
            }
            // Never reached, but it makes the lambda return int, which the delivery callback
            // expects.
            return 0;
        },
        [&](int) { delivered = true; }, [&](std::exception_ptr) { failed = true; });
    // Without this wait the cancellation could come before the work begins, and sawCancellation
    // might stay false.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(handle.isCancelled());
    handle.cancel();
    tasks.waitForDone();
    drainMainQueue();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_TRUE(sawCancellation);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(failed) << "cancellation is not a failure";
}

TEST(Tasks, ResultOfATaskCancelledAfterItFinishedIsDropped)
{
    Tasks tasks(1);
    QObject context;
    bool delivered = false;
    TaskHandle handle = tasks.run(&context, [](const CancellationToken& token) {
        token.checkCancellation();
        return 5;
    }, [&](int) { delivered = true; });
    tasks.waitForDone();
    // The work has returned 5 and its check passed, so only a second look at delivery time can
    // drop the result.
    handle.cancel();
    drainMainQueue();
    EXPECT_FALSE(delivered);
}

TEST(Tasks, FailuresReachTheErrorHandlerAndTaskStateIsPerThread)
{
    Tasks tasks(2);
    QObject context;
    std::string message;
    bool voidDelivered = false;
    // The return type is spelled out because a body that just throws would be deduced as void.
    tasks.run(
        &context, [](const CancellationToken&) -> int { throw std::runtime_error("disk on fire"); }, [](int) {},
        [&](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::runtime_error& error) {
                message = error.what();
            }
        });
    // Work that returns nothing is paired with a callback that takes no argument.
    tasks.run(&context, [](const CancellationToken&) {}, [&] { voidDelivered = true; });
    tasks.waitForDone();
    drainMainQueue();
    EXPECT_EQ(message, "disk on fire");
    EXPECT_TRUE(voidDelivered);
    // Outside any task there is nothing to cancel.
    EXPECT_FALSE(Task::isCancelled());
    EXPECT_NO_THROW(Task::checkCancellation());
}

TEST(SerialQueue, RunsJobsOneAtATimeInOrder)
{
    SerialQueue queue;
    std::vector<int> order; // touched only by the worker until waitUntilIdle returns
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    for (int i = 0; i < 50; ++i) {
        // i is copied because the loop moves on before the job runs; the rest is shared by
        // reference and outlives the wait below.
        queue.async([&, i] {
            if (++running > 1)
                overlapped = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            // Counted down before the throw, or job 3 would leave the count at one and each later
            // job would look like an overlap.
            --running;
            if (i == 3)
                throw std::runtime_error("a failing job does not stop the queue");
            order.push_back(i);
        });
    }
    queue.waitUntilIdle();
    EXPECT_FALSE(overlapped);
    // Job 3 throws before it records itself, so 50 jobs leave 49 entries.
    ASSERT_EQ(order.size(), 49u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(SerialQueue, RunsWhatIsQueuedBeforeItGoesAway)
{
    std::atomic<int> count = 0;
    {
        // The inner scope destroys the queue while jobs are likely still waiting, as twenty of
        // them sleep for at least two milliseconds in total. The count lives outside it, so late
        // jobs still have something to write to.
        SerialQueue queue;
        for (int i = 0; i < 20; ++i)
            queue.async([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++count;
            });
    }
    EXPECT_EQ(count, 20);
}
