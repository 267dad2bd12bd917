#pragma once

#include "platform/foundation/PlatformTrace.h"
#include "platform/foundation/Tasks.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace qs {

// The newest of a series of background requests of one kind (a folder's listing, the opening
// of many folders at once): starting a request cancels the one before, and an answer is handed
// back only while its request is still the newest and was not cancelled. This takes the place
// of a task handle and a request token kept side by side, which every caller had to compare by
// hand. Arrivals and drops are traced under the category given, with the request's name.
// Main thread only.
class LatestTask {
public:
    using Category = const QLoggingCategory& (*)();

    explicit LatestTask(QString name, Category category = &platformTrace, Tasks& tasks = Tasks::shared());
    // Cancels the running request: nothing of it arrives after its owner has gone.
    ~LatestTask();
    LatestTask(const LatestTask&) = delete;
    LatestTask& operator=(const LatestTask&) = delete;

    // Cancels the running request and starts this one: work(token) in the background, then
    // onResult(result) on the main thread, or onError(failure) for any failure but
    // cancellation, provided context is alive, the request was not cancelled and no newer one
    // was started meanwhile. A failure ends the request even without onError.
    template <typename Work, typename OnResult>
    void run(QObject* context, Work work, OnResult onResult, Tasks::ErrorHandler onError = {})
    {
        cancel();
        const uint64_t request = ++state_->newest;
        state_->running = true;
        Tasks::ErrorHandler failed
            = [state = state_, request, onError = std::move(onError)](std::exception_ptr failure) {
                  if (state->arrives(request, "failure") && onError)
                      onError(failure);
              };
        handle_ = tasks_.run(
            context, std::move(work),
            [state = state_, request, onResult = std::move(onResult)](auto&&... result) mutable {
                if (state->arrives(request, "result"))
                    onResult(std::forward<decltype(result)>(result)...);
            },
            std::move(failed));
    }

    // Cancels the running request, if any: its work stops at its next check (or never starts)
    // and its answer is dropped.
    void cancel();
    // A request was started and has neither answered nor been cancelled.
    bool isRunning() const { return state_->running; }

private:
    // Shared with the callbacks of the requests, which may outlive this object.
    struct State {
        QString name;
        Category category;
        uint64_t newest = 0;
        bool running = false;
        // Whether the answer of the request may be delivered now; traces either way.
        bool arrives(uint64_t request, const char* what);
    };

    std::shared_ptr<State> state_;
    Tasks& tasks_;
    std::optional<TaskHandle> handle_;
};

} // namespace qs
