/*
 * Spreads numbered chunks over threads that pull the next number from a shared atomic counter, so
 * a slow chunk holds up only its own thread. The caller works alongside the helpers, then joins
 * them before it reads the failure and the stop flag.
 */
#include "platform/foundation/ParallelChunks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qs {

namespace {

constexpr unsigned maximumParallelThreads = 8;

} // namespace

unsigned defaultParallelThreads()
{
    // The count may be 0 when the machine's cores are unknown; the clamp then gives one thread.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, maximumParallelThreads);
}

bool runInParallelChunks(size_t count, size_t chunkSize, const std::function<void(size_t chunk)>& work,
    const std::function<bool()>& shouldStop, unsigned threads)
{
    if (chunkSize == 0)
        chunkSize = 1;
    // Rounds up: 10 items in chunks of 4 give (10 + 3) / 4 = 3 chunks, the last holding 2.
    const size_t chunks = (count + chunkSize - 1) / chunkSize;
    if (threads == 0)
        threads = defaultParallelThreads();
    const size_t threadCount = std::max<size_t>(1, std::min<size_t>(threads, chunks));

    std::atomic<size_t> nextChunk {0};
    std::atomic<bool> stopped {false};
    std::exception_ptr failure;
    std::mutex failureMutex;

    auto runChunks = [&] {
        for (;;) {
            if (stopped.load(std::memory_order_relaxed))
                return;
            const size_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks)
                return;
            // Asked only after a chunk is taken, so a yes leaves that chunk undone and the result
            // is false. Several threads may call it at the same time.
            if (shouldStop && shouldStop()) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            try {
                work(chunk);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(threadCount - 1);
    for (size_t i = 1; i < threadCount; ++i)
        helpers.emplace_back(runChunks);
    runChunks();
    for (auto& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    return !stopped.load();
}

} // namespace qs
