/*
 * Runs work later on the main thread and lets callers cancel it. after() wraps the function in a
 * state shared with the returned WorkItem and passes it to schedule(), which differs by queue: the
 * real one starts a Qt timer, the fake one stores an entry that advance() runs by a clock of its
 * own. Both end in perform(), which runs the work at most once.
 */
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qs {

void WorkItem::cancel() const
{
    if (state_) {
        state_->cancelled = true;
        state_->fn = nullptr; // let go of what the work captured
    }
}

bool WorkItem::isCancelled() const
{
    return state_ && state_->cancelled;
}

bool WorkItem::isPending() const
{
    return state_ && !state_->cancelled && !state_->done;
}

void WorkItem::perform(const std::shared_ptr<State>& state)
{
    if (state->cancelled || state->done)
        return;
    // Marked done and moved out before the call, so the work sees itself as no longer pending and
    // may cancel its own item without destroying the function being run.
    state->done = true;
    std::function<void()> fn = std::move(state->fn);
    state->fn = nullptr;
    fn();
}

WorkItem MainQueue::after(double seconds, std::function<void()> fn)
{
    auto state = std::make_shared<WorkItem::State>();
    state->fn = std::move(fn);
    schedule(std::max(0.0, seconds), state);
    return WorkItem(state);
}

namespace {

// The real main queue: Qt single-shot timers on the application object.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue() { clock_.start(); }

    double now() const override { return clock_.nsecsElapsed() / 1e9; }

protected:
    void schedule(double seconds, std::shared_ptr<WorkItem::State> state) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Rounded up so that the timer is not set shorter than asked: 0.0004 seconds becomes 1
        // millisecond, not 0.
        const int milliseconds = int(std::ceil(seconds * 1000));
        auto start = [milliseconds, state, app] {
            QTimer::singleShot(milliseconds, Qt::PreciseTimer, app, [state] { perform(state); });
        };
        if (QThread::currentThread() == app->thread())
            start();
        else // a timer must be started on the thread that owns it
            QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
    }

private:
    QElapsedTimer clock_;
};

} // namespace

MainQueue& MainQueue::main()
{
    static QtMainQueue queue;
    return queue;
}

void FakeMainQueue::schedule(double seconds, std::shared_ptr<WorkItem::State> state)
{
    // The sequence number keeps entries with the same due time in the order they were scheduled.
    entries_.push_back({nowNanoseconds_ + std::llround(seconds * 1e9), nextSequence_++, std::move(state)});
}

void FakeMainQueue::advance(double seconds)
{
    const long long target = nowNanoseconds_ + std::llround(std::max(0.0, seconds) * 1e9);
    // The search starts afresh each round because work may schedule more. From time 0, if work due
    // at 1 second asks for another second, advance(2) runs both.
    for (;;) {
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == entries_.end() || next->due > target)
            break;
        // Copied and erased before it runs, since work that schedules would invalidate the
        // iterator.
        const Entry entry = *next;
        entries_.erase(next);
        nowNanoseconds_ = std::max(nowNanoseconds_, entry.due);
        perform(entry.state);
    }
    nowNanoseconds_ = target;
}

int FakeMainQueue::pendingCount() const
{
    // Cancelled entries stay in the list until their time comes, so they are left out here.
    return int(std::count_if(entries_.begin(), entries_.end(),
        [](const Entry& e) { return !e.state->cancelled && !e.state->done; }));
}

} // namespace qs
