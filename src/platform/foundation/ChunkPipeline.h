#pragma once

#include "platform/foundation/ParallelChunks.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qs {

// Chunks of work taken up while the work is still being found: the caller adds each chunk as
// soon as it has it (a folder's entries, a batch at a time as the directory is read) and
// other threads start on it at once. Threads start only once `parallelAfter` chunks wait, so
// a small job stays on the caller's thread. finish() has the caller join in on what is left
// and gives back every chunk, worked on, in the order added.
//
// `shouldStop` is asked before each chunk; once it says yes no further chunk starts. An
// exception thrown by the work is rethrown by finish() after every thread ended.
template <typename Chunk>
class ChunkPipeline {
public:
    ChunkPipeline(std::function<void(Chunk&)> work, size_t parallelAfter, std::function<bool()> shouldStop = {},
        unsigned threads = defaultParallelThreads())
        : work_(std::move(work))
        , shouldStop_(std::move(shouldStop))
        , parallelAfter_(parallelAfter)
        , threads_(threads)
    {
    }
    // Work not started yet is dropped (the caller left by an exception).
    ~ChunkPipeline()
    {
        stop({});
        endThreads();
    }
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    void add(Chunk chunk)
    {
        size_t waiting = 0;
        {
            std::lock_guard guard(lock_);
            chunks_.push_back(std::move(chunk));
            waiting = chunks_.size() - next_;
        }
        if (helpers_.empty() && waiting >= parallelAfter_ && threads_ > 1) {
            // The caller keeps adding meanwhile and joins in at the end: the helpers are all
            // the other threads.
            for (unsigned i = 1; i < threads_; ++i)
                helpers_.emplace_back([this] { runChunks(); });
        }
        workAdded_.notify_one();
    }

    // Whether other threads have started on the chunks.
    bool parallel() const { return !helpers_.empty(); }

    // Whether the work was stopped (by shouldStop or an exception) before every chunk ran.
    bool stopped() const
    {
        std::lock_guard guard(lock_);
        return stopped_;
    }

    // Runs what no thread has taken yet on the caller's thread, waits for the rest, and gives
    // back the chunks. Rethrows the first exception of the work.
    std::deque<Chunk> finish()
    {
        {
            std::lock_guard guard(lock_);
            finished_ = true;
        }
        workAdded_.notify_all();
        runChunks();
        endThreads();
        if (failure_)
            std::rethrow_exception(failure_);
        return std::move(chunks_);
    }

private:
    void runChunks()
    {
        for (;;) {
            Chunk* chunk = nullptr;
            {
                std::unique_lock guard(lock_);
                workAdded_.wait(guard, [&] { return stopped_ || next_ < chunks_.size() || finished_; });
                if (stopped_ || next_ == chunks_.size())
                    return;
                // A deque keeps its elements in place as it grows, so the chunk may be worked
                // on outside the lock while more are added.
                chunk = &chunks_[next_++];
            }
            if (shouldStop_ && shouldStop_()) {
                stop({});
                return;
            }
            try {
                work_(*chunk);
            } catch (...) {
                stop(std::current_exception());
                return;
            }
        }
    }

    void stop(std::exception_ptr failure)
    {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
            if (failure && !failure_)
                failure_ = failure;
        }
        workAdded_.notify_all();
    }

    void endThreads()
    {
        if (helpers_.empty())
            return;
        {
            std::lock_guard guard(lock_);
            finished_ = true;
        }
        workAdded_.notify_all();
        for (std::thread& helper : helpers_)
            helper.join();
        helpers_.clear();
    }

    std::function<void(Chunk&)> work_;
    std::function<bool()> shouldStop_;
    size_t parallelAfter_;
    unsigned threads_;
    mutable std::mutex lock_;
    std::condition_variable workAdded_;
    std::deque<Chunk> chunks_;
    size_t next_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> helpers_;
};

} // namespace qs
