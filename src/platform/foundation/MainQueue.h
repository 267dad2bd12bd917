#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace qs {

// A one-shot piece of work queued on the main thread; the handle cancels it before it runs.
// Copies refer to the same item. A default handle refers to nothing. Used on the main thread.
class WorkItem {
public:
    WorkItem() = default;

    void cancel() const;
    bool isCancelled() const;
    // Queued, not yet run and not cancelled.
    bool isPending() const;

    // What a queue keeps of an item until it runs (main thread only).
    struct State {
        std::function<void()> fn;
        bool cancelled = false;
        bool done = false;
    };

private:
    friend class MainQueue;
    explicit WorkItem(std::shared_ptr<State> state) : state_(std::move(state)) { }
    // Runs the work unless it was cancelled; each item runs at most once.
    static void perform(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

// The main thread's queue of work: run something soon (`async`) or once after a delay
// (`after`). Delays are one-shot and cancellable, never repeating timers. Code that waits
// takes a MainQueue& so that tests can hand it a FakeMainQueue and drive time themselves.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // The queue backed by the Qt event loop; callable from any thread.
    static MainQueue& main();

    // Seconds on a monotonic clock.
    virtual double now() const = 0;

    void async(std::function<void()> fn) { after(0, std::move(fn)); }
    WorkItem after(double seconds, std::function<void()> fn);

protected:
    virtual void schedule(double seconds, std::shared_ptr<WorkItem::State> state) = 0;
    static void perform(const std::shared_ptr<WorkItem::State>& state) { WorkItem::perform(state); }
};

// A main queue on a clock that only moves when the test says so. Items run in the order
// they fall due, items due at the same moment in the order they were queued. The clock counts
// whole nanoseconds so that sums of delays such as 0.1 + 0.3 land exactly where expected.
class FakeMainQueue : public MainQueue {
public:
    double now() const override { return double(nowNanoseconds_) / 1e9; }

    // Moves the clock forward by seconds, running every item that falls due on the way
    // (also items queued by those items), each with the clock set to its due time.
    void advance(double seconds);
    // Runs what is due now (work queued with `async`).
    void runDue() { advance(0); }
    // Items queued, not yet run and not cancelled.
    int pendingCount() const;

protected:
    void schedule(double seconds, std::shared_ptr<WorkItem::State> state) override;

private:
    struct Entry {
        long long due; // nanoseconds
        unsigned long long sequence;
        std::shared_ptr<WorkItem::State> state;
    };
    long long nowNanoseconds_ = 0;
    unsigned long long nextSequence_ = 0;
    std::vector<Entry> entries_;
};

} // namespace qs
