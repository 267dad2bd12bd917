/*
 * Queues closures under one mutex and runs them on a single worker thread, which sleeps on wake_
 * until a job or the stop flag appears. The lock is dropped while a job runs, so a job may queue
 * further ones. The destructor joins the worker only after the queue has drained.
 */
#include "platform/foundation/SerialQueue.h"

#include <QDebug>

#include <exception>

namespace qs {

SerialQueue::SerialQueue() : worker_([this] { workLoop(); }) { }

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::async(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    // running_ covers the job already popped, which an empty jobs_ alone would miss.
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void SerialQueue::workLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) // stopping and drained
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            qWarning("Serial queue job failed: %s", error.what());
        } catch (...) {
            qWarning("Serial queue job failed");
        }
        lock.lock();
        running_ = false;
        if (jobs_.empty())
            idle_.notify_all();
    }
}

} // namespace qs
