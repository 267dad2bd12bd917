#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qs {

// One background worker that runs jobs one after another in the order they were queued.
// Used where writes to one resource must never overlap or reorder (a folder's .DS_Store,
// tag updates). A job's exception is caught and logged; it never stops the queue.
class SerialQueue {
public:
    SerialQueue();
    // Runs the jobs still queued, then stops the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> job);
    // Blocks until every job queued before the call has run.
    void waitUntilIdle();

private:
    void workLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace qs
