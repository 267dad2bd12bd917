#include "platform/foundation/LatestTask.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qs;

namespace {

void drainMainQueue()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A task that holds its pool thread until released, so that later tasks wait in the queue.
struct Gate {
    std::atomic<bool> entered = false;
    std::atomic<bool> open = false;
    void pass()
    {
        entered = true;
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void waitUntilEntered() const
    {
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

TEST(Tasks, ATaskCancelledBeforeItStartsNeverRuns)
{
    Tasks tasks(1);
    QObject context;
    Gate gate;
    tasks.run([&](const CancellationToken&) { gate.pass(); });
    gate.waitUntilEntered();
    std::atomic<bool> ran = false;
    bool delivered = false;
    TaskHandle queued = tasks.run(&context, [&](const CancellationToken&) { ran = true; }, [&] { delivered = true; });
    queued.cancel();
    gate.open = true;
    tasks.waitForDone();
    drainMainQueue();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(delivered);
}

// Requests started one after another: only the newest answers, whether the older ones were
// still queued, running or already finished when it started; its failures arrive the same way.
TEST(LatestTask, OnlyTheNewestRequestAnswers)
{
    Tasks tasks(1);
    QObject context;
    LatestTask latest(QStringLiteral("test request"), &platformTrace, tasks);
    std::vector<int> answers;
    std::vector<std::string> failures;
    std::vector<CancellationToken> tokens;
    const auto request = [&](int value) {
        latest.run(
            &context,
            [&tokens, value](const CancellationToken& token) {
                tokens.push_back(token);
                if (value < 0)
                    throw std::runtime_error("failed " + std::to_string(value));
                return value;
            },
            [&](int answer) { answers.push_back(answer); },
            [&](std::exception_ptr failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    failures.emplace_back(error.what());
                }
            });
    };

    request(1); // finished before the next starts
    tasks.waitForDone();
    request(2);
    request(3);
    EXPECT_TRUE(latest.isRunning());
    tasks.waitForDone();
    drainMainQueue();
    EXPECT_EQ(answers, std::vector<int>{3});
    EXPECT_FALSE(latest.isRunning());
    ASSERT_FALSE(tokens.empty());
    EXPECT_TRUE(tokens.front().isCancelled());

    request(-1);
    request(-2);
    tasks.waitForDone();
    drainMainQueue();
    EXPECT_EQ(failures, std::vector<std::string>{"failed -2"});
    EXPECT_EQ(answers, std::vector<int>{3});

    // A failure ends its request even when nobody asked to hear of it.
    latest.run(&context, [](const CancellationToken&) -> int { throw std::runtime_error("unheard"); },
        [&](int answer) { answers.push_back(answer); });
    tasks.waitForDone();
    drainMainQueue();
    EXPECT_FALSE(latest.isRunning());
    EXPECT_EQ(answers, std::vector<int>{3});
}

TEST(LatestTask, CancelDropsTheAnswerAndStopsTheWork)
{
    Tasks tasks(1);
    QObject context;
    Gate gate;
    tasks.run([&](const CancellationToken&) { gate.pass(); });
    gate.waitUntilEntered();
    LatestTask latest(QStringLiteral("test request"), &platformTrace, tasks);
    std::atomic<bool> ran = false;
    bool delivered = false;
    latest.run(&context, [&](const CancellationToken&) { ran = true; }, [&] { delivered = true; });
    latest.cancel();
    EXPECT_FALSE(latest.isRunning());
    gate.open = true;
    tasks.waitForDone();

    // A request that finished before its cancellation is dropped on the way back too.
    latest.run(&context, [](const CancellationToken&) { return 7; }, [&](int) { delivered = true; });
    tasks.waitForDone();
    latest.cancel();
    drainMainQueue();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(delivered);

    // Its owner gone, a request's answer is dropped.
    auto owned = std::make_unique<LatestTask>(QStringLiteral("owned request"), &platformTrace, tasks);
    owned->run(&context, [](const CancellationToken&) { return 8; }, [&](int) { delivered = true; });
    tasks.waitForDone();
    owned.reset();
    drainMainQueue();
    EXPECT_FALSE(delivered);
}

TEST(WeakCallback, CallsTheMemberOnlyWhileTheObjectLives)
{
    struct Target : QObject {
        int calls = 0;
        void touch() { ++calls; }
        int twice(int value) { return 2 * value; }
    };
    auto target = std::make_unique<Target>();
    auto touch = whileAlive(target.get(), &Target::touch);
    auto twice = whileAlive(target.get(), &Target::twice);
    // A signal's argument the member does not take is left off.
    auto touchFromSignal = whileAlive(target.get(), [](Target& object) { object.touch(); });
    touch();
    touchFromSignal(QStringLiteral("ignored"));
    EXPECT_EQ(target->calls, 2);
    EXPECT_EQ(twice(21), 42);

    target.reset();
    touch();
    touchFromSignal(QStringLiteral("ignored"));
    EXPECT_EQ(twice(21), 0);
}
