#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace qs {

// Asked by the engine before each item, between copy steps and in every step of a content
// comparison; true means the running task was cancelled. An empty function never cancels.
// (The background task's token plugs in here.)
using IsCancelled = std::function<bool()>;

// Byte progress of a copy: the item being copied and its bytes copied so far.
using ByteProgress = std::function<void(const QString& name, int64_t bytes)>;

inline bool isCancelled(const IsCancelled& isCancelled)
{
    return isCancelled && isCancelled();
}

inline void checkCancellation(const IsCancelled& cancelled)
{
    if (isCancelled(cancelled))
        throw CancellationError();
}

} // namespace qs
