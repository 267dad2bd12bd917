#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qs::test {

// A gate a background step waits at until the test opens it, or until the patience runs out.
class StepGate {
public:
    explicit StepGate(std::chrono::milliseconds patience) : m_patience(patience) { }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_opened.wait_for(lock, m_patience, [this] { return m_open; });
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    bool reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }

private:
    std::chrono::milliseconds m_patience;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace qs::test
