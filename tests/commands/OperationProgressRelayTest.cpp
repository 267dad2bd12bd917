/*
 * Checks how progress reported on an engine's thread reaches a pane on the main queue. The relay
 * keeps the newest report of each kind and queues one event for them; when that event runs it
 * hands them to the sink, provided the pane still runs the relay's operation.
 */
#include "commands/OperationProgressRelay.h"

#include <gtest/gtest.h>

#include <thread>
#include <variant>
#include <vector>

namespace qs {
namespace {

using Items = OperationProgressRelay::Items;
using Bytes = OperationProgressRelay::Bytes;

// A pane's side of the relay: its current operation and what it was shown, in order.
struct Pane {
    // Starts as the running operation; the tests reset or replace it to end that operation.
    std::optional<QUuid> operationID = QUuid::createUuid();
    std::vector<std::variant<Items, Bytes>> shown;

    // The callbacks hold `this`, so the Pane must stay where it is while a relay can call them.
    // The tests declare it before the relay, which therefore goes first.
    OperationProgressRelay::Sink sink()
    {
        return {
            [this] { return operationID; },
            [this](const Items& items) { shown.emplace_back(items); },
            [this](const Bytes& bytes) { shown.emplace_back(bytes); },
        };
    }
};

TEST(OperationProgressRelay, AFloodOfReportsQueuesOneEventWithTheNewestOfEachKind)
{
    FakeMainQueue queue;
    Pane pane;
    const OperationProgressRelay relay(*pane.operationID, pane.sink(), queue);
    constexpr int count = 100000;
    std::thread engine([items = relay.itemProgress(), bytes = relay.byteProgress()] {
        for (int i = 1; i <= count; ++i) {
            bytes(QStringLiteral("big.iso"), int64_t(i) * 4096);
            items(i, count);
        }
    });
    // After the join all 200000 reports are in and nothing else touches the queue, so exactly one
    // pending event can be expected.
    engine.join();
    EXPECT_EQ(queue.pendingCount(), 1);

    queue.runDue();
    // Each turn of the loop reports bytes before items, so the items came last and are handed over
    // last.
    const std::vector<std::variant<Items, Bytes>> expected = {
        Bytes{QStringLiteral("big.iso"), int64_t(count) * 4096},
        Items{count, count},
    };
    EXPECT_EQ(pane.shown, expected);
}

TEST(OperationProgressRelay, HandsOverTheKindsInTheOrderTheyCameLast)
{
    FakeMainQueue queue;
    Pane pane;
    const OperationProgressRelay relay(*pane.operationID, pane.sink(), queue);
    relay.reportItems(1, 5);
    relay.reportBytes(QStringLiteral("a"), 10);
    relay.reportItems(2, 5); // replaces the byte text, so it must land after the byte report
    queue.runDue();
    // The earlier event has run, so this report queues a new one, and it brings only the bytes:
    // the items already shown are not repeated.
    relay.reportBytes(QStringLiteral("c"), 30);
    queue.runDue();

    const std::vector<std::variant<Items, Bytes>> expected = {
        Bytes{QStringLiteral("a"), 10},
        Items{2, 5},
        Bytes{QStringLiteral("c"), 30},
    };
    EXPECT_EQ(pane.shown, expected);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(OperationProgressRelay, DropsReportsOnceThePaneRunsAnotherOperationOrNone)
{
    FakeMainQueue queue;
    Pane pane;
    const OperationProgressRelay relay(*pane.operationID, pane.sink(), queue);
    relay.reportItems(1, 2);
    pane.operationID.reset(); // the operation ended before the report arrived
    queue.runDue();
    pane.operationID = QUuid::createUuid(); // the next operation
    relay.reportBytes(QStringLiteral("late"), 1);
    queue.runDue();
    EXPECT_TRUE(pane.shown.empty());
}

} // namespace
} // namespace qs
