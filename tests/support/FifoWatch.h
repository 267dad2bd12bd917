#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qs::test {

// A FIFO at a path that tells whether anyone opens it to read it. A watcher keeps opening its
// writing end, which succeeds only while a reader holds it open, and so also lets a reader
// blocked in open() go on: a name read as markup that makes the interface thread open the FIFO
// is caught without freezing the test.
class FifoWatch {
public:
    explicit FifoWatch(std::string path);
    ~FifoWatch();
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool opened() const { return m_opened; }

private:
    std::string m_path;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_opened {false};
    std::thread m_thread;
};

} // namespace qs::test
