#pragma once

#include "platform/foundation/Error.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qs {

// A cancellation flag shared between whoever starts a piece of background work and the work
// itself. Copies share one flag. A default token can be cancelled like any other; work that
// is never cancelled may take `CancellationToken::none()`. The background-task service hands
// one to each task; code that only polls takes a token by value.
class CancellationToken {
public:
    CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) { }
    // A token that follows someone else's notion of "cancelled" (a task handle, a test).
    explicit CancellationToken(std::function<bool()> isCancelled)
        : flag_(std::make_shared<std::atomic<bool>>(false)), external_(std::move(isCancelled))
    {
    }

    static CancellationToken none() { return CancellationToken(); }

    void cancel() const { flag_->store(true, std::memory_order_relaxed); }
    bool isCancelled() const
    {
        return flag_->load(std::memory_order_relaxed) || (external_ && external_());
    }
    // Throws CancellationError once the token is cancelled.
    void checkCancellation() const
    {
        if (isCancelled())
            throw CancellationError();
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
    std::function<bool()> external_;
};

} // namespace qs
