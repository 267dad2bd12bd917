#include "platform/files/CopyCrew.h"

#include <system_error>

namespace qs {

CopyCrew::CopyCrew(unsigned helpers) : helpers_(helpers)
{
}

CopyCrew::~CopyCrew()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    offered_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void CopyCrew::runTogether(const std::function<void()>& work)
{
    try {
        while (threads_.size() < helpers_)
            threads_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
        // No thread to be had: the helpers there are, if any, and the caller do the work.
    }
    {
        const std::lock_guard lock(mutex_);
        work_ = &work;
        ++offers_;
    }
    offered_.notify_all();
    // Whatever the work throws, the offer is withdrawn and no helper runs it any longer once
    // this returns.
    struct Withdrawal {
        CopyCrew& crew;
        ~Withdrawal()
        {
            std::unique_lock lock(crew.mutex_);
            crew.work_ = nullptr;
            crew.finished_.wait(lock, [this] { return crew.running_ == 0; });
        }
    } withdrawal{*this};
    work();
}

void CopyCrew::help()
{
    uint64_t taken = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        offered_.wait(lock, [&] { return stopping_ || (work_ && offers_ != taken); });
        if (stopping_)
            return;
        taken = offers_;
        const std::function<void()>& work = *work_;
        ++running_;
        lock.unlock();
        try {
            work();
        } catch (...) {
            // The work keeps its own failures; one that escapes must not end the crew.
        }
        lock.lock();
        --running_;
        if (running_ == 0)
            finished_.notify_all();
    }
}

} // namespace qs
