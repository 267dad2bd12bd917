#pragma once

#include "platform/foundation/CancellationToken.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace qs {

// What the running background task can ask about itself without being handed its token:
// each pool thread knows the token of the task it runs.
namespace Task {

// Throws CancellationError when the task running on this thread has been cancelled.
void checkCancellation();
bool isCancelled();
// The token of the task running on this thread; a never-cancelled token elsewhere.
CancellationToken currentToken();

} // namespace Task

// The caller's handle on one background task: cancel it, ask whether it was cancelled.
// Copies refer to the same task.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(CancellationToken token) : token_(std::move(token)) { }

    void cancel() const { token_.cancel(); }
    bool isCancelled() const { return token_.isCancelled(); }
    const CancellationToken& token() const { return token_; }

private:
    CancellationToken token_;
};

// The background-task service: runs functions on a thread pool, each with its own cancellation
// token, and hands results back on the main thread only while a context object (the pane that
// asked) is still alive and the task was not cancelled. A task cancelled before a thread takes
// it never runs. No exception leaves a task: a cancellation ends it quietly, any other failure
// goes to the error handler, if one is given.
class Tasks {
public:
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    // The process-wide service on a pool sized to the machine.
    static Tasks& shared();

    // maxThreads <= 0 sizes the pool to the number of cores, and at least 8 threads.
    explicit Tasks(int maxThreads = 0);
    // Cancels nothing but waits for the running tasks to end; their results are dropped
    // unless the main loop runs again.
    ~Tasks();
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;

    // Runs work(token) in the background; the result is dropped.
    TaskHandle run(std::function<void(const CancellationToken&)> work);

    // Runs work(token) in the background and calls onResult(result) on the main thread,
    // provided context still exists and the task was not cancelled by then. onError gets
    // every failure but cancellation, under the same conditions.
    template <typename Work, typename OnResult>
    TaskHandle run(QObject* context, Work work, OnResult onResult, ErrorHandler onError = {})
    {
        using Result = std::invoke_result_t<Work, const CancellationToken&>;
        CancellationToken token;
        QPointer<QObject> guard(context);
        auto body = [guard, token, work = std::move(work), onResult = std::move(onResult),
                        onError = std::move(onError)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work(token);
                    deliver(guard, token, [onResult = std::move(onResult)]() mutable { onResult(); });
                } else {
                    auto result = std::make_shared<Result>(work(token));
                    deliver(guard, token,
                        [onResult = std::move(onResult), result]() mutable { onResult(std::move(*result)); });
                }
            } catch (const CancellationError&) {
                // A cancelled task has nobody waiting for its answer.
            } catch (...) {
                if (onError)
                    deliver(guard, token,
                        [onError = std::move(onError), failure = std::current_exception()] { onError(failure); });
            }
        };
        start(token, std::move(body));
        return TaskHandle(token);
    }

    // Blocks until every task started so far has ended (tests and shutdown).
    void waitForDone();

    // The end of the program: cancels every task of every pool, running or waiting, and waits
    // for them to end, but no longer than `patience`. Answers whether they all ended; a task
    // blocked in a call to a mount that does not answer does not, and the caller must then
    // leave the objects such a task uses in place (end the process without destroying them).
    static bool cancelAll(std::chrono::milliseconds patience);

    // A running task that waits on something outside the program (a mount that does not
    // answer) lends its place in the pool, so one more task may run meanwhile; it takes the
    // place back when it ends. Callable from any thread; each lend is paired with one take.
    void lendPlace();
    void takeBackPlace();

private:
    void start(const CancellationToken& token, std::function<void()> body);
    // Queues fn to the main thread, where it runs only if context is alive and the task
    // is not cancelled at that moment.
    static void deliver(const QPointer<QObject>& context, const CancellationToken& token, std::function<void()> fn);

    std::unique_ptr<QThreadPool> pool_;
    // The tokens of the tasks started and not yet ended, for cancelAll.
    std::mutex liveMutex_;
    std::list<CancellationToken> live_;
};

} // namespace qs
