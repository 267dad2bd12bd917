#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace qs::bench {

// The longest gap between two turns of the main thread's event loop while it runs: a precise
// 1 ms timer notes when it fires, and any longer gap is time the loop was blocked.
class BlockMonitor {
public:
    BlockMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_longest = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest block in milliseconds so far.
    double stop()
    {
        note();
        m_timer.stop();
        return m_longest;
    }

private:
    using Clock = std::chrono::steady_clock;

    void note()
    {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

} // namespace qs::bench
