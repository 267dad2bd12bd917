#include "support/FifoWatch.h"

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::test {

FifoWatch::FifoWatch(std::string path) : m_path(std::move(path))
{
    ::mkfifo(m_path.c_str(), 0600);
    m_thread = std::thread([this] {
        while (!m_stop) {
            if (const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                m_opened = true;
                ::close(fd);
            }
            // Polled: the kernel offers no event for a reader opening a FIFO.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

FifoWatch::~FifoWatch()
{
    m_stop = true;
    m_thread.join();
}

} // namespace qs::test
