#include "model/DirectoryWatcher.h"

#include "model/ModelTrace.h"

#include <QDebug>

#include <algorithm>

#include <sys/inotify.h>

namespace qs {

DirectoryWatcher::DirectoryWatcher(MainQueue& queue, InotifyService& events) : queue_(queue), events_(events) { }

DirectoryWatcher::~DirectoryWatcher()
{
    stop();
}

void DirectoryWatcher::start(const FileURL& watching)
{
    if (watchedURL_ && *watchedURL_ == watching)
        return;
    stop();
    watchedURL_ = watching;
    // The callbacks cannot outlive the watcher: ending source_ (stop, destruction) removes them.
    source_ = events_.watch(
        watching.path(),
        [this](std::uint32_t mask) {
            if ((mask & IN_UNMOUNT) && onUnmount)
                reportUnmount();
            else
                scheduleChange();
        },
        [this](int watchDescriptor, int) { watchAnswered(watchDescriptor); });
}

void DirectoryWatcher::watchAnswered(int watchDescriptor)
{
    if (watchDescriptor < 0)
        stop();
    else
        fileDescriptor_ = watchDescriptor;
}

void DirectoryWatcher::stop()
{
    coalesceWorkItem_.cancel();
    coalesceWorkItem_ = WorkItem();
    burstStarted_.reset();
    source_.reset();
    fileDescriptor_ = -1;
    watchedURL_.reset();
}

void DirectoryWatcher::reportUnmount()
{
    // Whatever change was waiting is part of it; the callback runs on the queue's next turn,
    // outside the delivery of the events.
    coalesceWorkItem_.cancel();
    coalesceWorkItem_ = queue_.after(0, [this] {
        burstStarted_.reset();
        qCDebug(modelTrace) << "folder's file system unmounted:" << (watchedURL_ ? watchedURL_->displayString() : QString());
        if (const std::function<void()> callback = onUnmount)
            callback();
    });
}

void DirectoryWatcher::scheduleChange()
{
    // A file written without pause sends events all the time: the burst is reported once it
    // has lasted longest, so the folder's other changes (and the file's size) still show.
    const double now = queue_.now();
    if (!burstStarted_)
        burstStarted_ = now;
    const double delay = std::min(coalescingDelay, std::max(0.0, *burstStarted_ + longestBurst - now));
    coalesceWorkItem_.cancel();
    // Cancelled by stop() and by the destructor, so `this` is alive whenever it runs.
    coalesceWorkItem_ = queue_.after(delay, [this] {
        burstStarted_.reset();
        qCDebug(modelTrace) << "folder changed:" << (watchedURL_ ? watchedURL_->displayString() : QString());
        if (const std::function<void()> callback = onChange)
            callback();
    });
}

} // namespace qs
