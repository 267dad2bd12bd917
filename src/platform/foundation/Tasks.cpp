#include "platform/foundation/Tasks.h"

#include "platform/foundation/PlatformTrace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace qs {

namespace {

// Every service alive, for cancelAll.
std::mutex g_servicesMutex;
std::vector<Tasks*> g_services;

// The token of the task that runs on this thread, when it runs one.
thread_local const CancellationToken* currentTaskToken = nullptr;

class CurrentTokenScope {
public:
    explicit CurrentTokenScope(const CancellationToken& token) : previous_(currentTaskToken)
    {
        currentTaskToken = &token;
    }
    ~CurrentTokenScope() { currentTaskToken = previous_; }

private:
    const CancellationToken* previous_;
};

} // namespace

namespace Task {

void checkCancellation()
{
    if (currentTaskToken)
        currentTaskToken->checkCancellation();
}

bool isCancelled()
{
    return currentTaskToken && currentTaskToken->isCancelled();
}

CancellationToken currentToken()
{
    return currentTaskToken ? *currentTaskToken : CancellationToken::none();
}

} // namespace Task

Tasks& Tasks::shared()
{
    static Tasks tasks;
    return tasks;
}

Tasks::Tasks(int maxThreads) : pool_(std::make_unique<QThreadPool>())
{
    // Background work mostly waits on the disk, not the processor: a folder on a mount that
    // does not answer keeps its thread for as long as it hangs, so a small machine still gets
    // enough threads that a few such reads leave the others going.
    constexpr int fewestThreads = 8;
    pool_->setMaxThreadCount(maxThreads > 0 ? maxThreads : std::max(QThread::idealThreadCount(), fewestThreads));
    const std::lock_guard lock(g_servicesMutex);
    g_services.push_back(this);
}

Tasks::~Tasks()
{
    {
        const std::lock_guard lock(g_servicesMutex);
        g_services.erase(std::remove(g_services.begin(), g_services.end(), this), g_services.end());
    }
    pool_->waitForDone();
}

TaskHandle Tasks::run(std::function<void(const CancellationToken&)> work)
{
    CancellationToken token;
    start(token, [token, work = std::move(work)] {
        try {
            work(token);
        } catch (const CancellationError&) {
        } catch (const std::exception& error) {
            qWarning("Background task failed: %s", error.what());
        } catch (...) {
            qWarning("Background task failed");
        }
    });
    return TaskHandle(token);
}

void Tasks::start(const CancellationToken& token, std::function<void()> body)
{
    std::list<CancellationToken>::iterator entry;
    {
        const std::lock_guard lock(liveMutex_);
        entry = live_.insert(live_.end(), token);
    }
    pool_->start([this, entry, token, body = std::move(body)] {
        // A task cancelled while it waited for a thread never starts: whoever asked has moved on.
        if (token.isCancelled()) {
            qCDebug(platformTrace) << "task skipped: cancelled before it started";
        } else {
            const CurrentTokenScope scope(token);
            body();
        }
        const std::lock_guard lock(liveMutex_);
        live_.erase(entry);
    });
}

void Tasks::waitForDone()
{
    pool_->waitForDone();
}

bool Tasks::cancelAll(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<Tasks*> services;
    {
        // The services live as long as the program; a task may make one while this waits.
        const std::lock_guard lock(g_servicesMutex);
        services = g_services;
    }
    for (Tasks* tasks : services) {
        const std::lock_guard lock(tasks->liveMutex_);
        for (const CancellationToken& token : tasks->live_)
            token.cancel();
    }
    bool ended = true;
    for (Tasks* tasks : services) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ended = tasks->pool_->waitForDone(int(std::max<long long>(left.count(), 0))) && ended;
    }
    return ended;
}

void Tasks::lendPlace()
{
    // Releasing a thread that was never reserved raises the pool's limit by one.
    pool_->releaseThread();
}

void Tasks::takeBackPlace()
{
    pool_->reserveThread();
}

void Tasks::deliver(const QPointer<QObject>& context, const CancellationToken& token, std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Posted to the application object (which lives on the main thread) rather than to the
    // context, so that the liveness check itself happens on the main thread.
    QMetaObject::invokeMethod(
        app,
        [context, token, fn = std::move(fn)] {
            if (!context)
                qCDebug(platformTrace) << "result dropped: its context is gone";
            else if (token.isCancelled())
                qCDebug(platformTrace) << "result dropped: the task was cancelled";
            else
                fn();
        },
        Qt::QueuedConnection);
}

} // namespace qs
