#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qs {

// A few threads that help copy the files of one folder after another: kept for as long as the
// copies that share them last, since starting threads for every folder cost a tenth of the time
// of a paste of 100 folders of 100 small files.
//
// runTogether(work) runs work on the calling thread and on every helper that is free to take
// it, and returns once each of those runs has returned. A helper that wakes only after the
// calling thread's run has returned does not run it at all, so the caller never waits for a
// helper to start: work must be safe to run on several threads at once, and complete when run
// on the calling thread alone (it takes its share of a common supply until the supply is out).
// One caller at a time.
class CopyCrew {
public:
    explicit CopyCrew(unsigned helpers);
    ~CopyCrew();
    CopyCrew(const CopyCrew&) = delete;
    CopyCrew& operator=(const CopyCrew&) = delete;

    void runTogether(const std::function<void()>& work);

private:
    void help();

    const unsigned helpers_;
    std::mutex mutex_;
    std::condition_variable offered_;
    std::condition_variable finished_;
    const std::function<void()>* work_ = nullptr; // the work on offer, while the caller runs it
    uint64_t offers_ = 0;                          // counts offers, so a helper takes each once
    unsigned running_ = 0;                         // helpers running the work on offer
    bool stopping_ = false;
    std::vector<std::thread> threads_; // started with the first offer
};

} // namespace qs
