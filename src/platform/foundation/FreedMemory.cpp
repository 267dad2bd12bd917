#include "platform/foundation/FreedMemory.h"

#include "platform/foundation/Tasks.h"

#include <atomic>
#include <cstdlib> // defines __GLIBC__ where the C library is glibc
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qs {

namespace {

std::atomic<bool> g_programEnding {false};

// What was let go while the program ended, kept reachable (and never destroyed) until the
// process is gone.
struct KeptUntilExit {
    std::mutex mutex;
    std::vector<std::function<void()>> releases;
};

KeptUntilExit& keptUntilExit()
{
    static auto* kept = new KeptUntilExit;
    return *kept;
}

} // namespace

void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void freeInBackground(std::function<void()> release)
{
    if (g_programEnding.load()) {
        KeptUntilExit& kept = keptUntilExit();
        std::lock_guard lock(kept.mutex);
        kept.releases.push_back(std::move(release));
        return;
    }
    Tasks::shared().run([release = std::move(release)](const CancellationToken&) { release(); });
}

void setProgramEnding(bool ending)
{
    g_programEnding.store(ending);
}

} // namespace qs
