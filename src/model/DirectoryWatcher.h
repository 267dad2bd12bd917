#pragma once

#include "platform/files/InotifyService.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/MainQueue.h"

#include <functional>
#include <optional>

namespace qs {

// Watches one folder and turns a burst of changes in it into one call of onChange, 0.4
// seconds after the last event of the burst, or 2 seconds after its first when it goes on.
// Main thread only.
//
// Idle (no watch, no URL) --start--> watching --stop / destruction--> idle. The kernel watch
// is added in the background (a hung mount never holds the caller): watching begins at once,
// its descriptor arrives with the answer, and a folder that cannot be watched then leaves it
// idle without a report. A change made while the watch is being added is reported once it is
// in place. After the folder is deleted or renamed the watch keeps following what it watched
// until the owner restarts or stops it.
class DirectoryWatcher {
public:
    // Events arriving closer together than this make one callback: a copy of many files
    // reloads the folder once.
    static constexpr double coalescingDelay = 0.4;
    // A burst that goes on (a file being written) is still reported this long after it began.
    static constexpr double longestBurst = 2.0;

    explicit DirectoryWatcher(MainQueue& queue = MainQueue::main(), InotifyService& events = InotifyService::shared());
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    std::function<void()> onChange;
    // Called in place of onChange, without delay, when the file system of the watched folder
    // was unmounted; the watch has ended then (the owner restarts or stops it). Without it,
    // an unmount is reported as a change.
    std::function<void()> onUnmount;

    // Watches the folder, replacing any earlier one; nothing happens when it is watched already.
    void start(const FileURL& watching);
    void stop();

    bool isWatching() const { return watchedURL_.has_value(); }
    const std::optional<FileURL>& watchedURL() const { return watchedURL_; }
    // The kernel watch in use; -1 while idle or until the kernel has answered.
    int fileDescriptor() const { return fileDescriptor_; }

private:
    void scheduleChange();
    void reportUnmount();
    void watchAnswered(int watchDescriptor);

    MainQueue& queue_;
    InotifyService& events_;
    InotifyWatch source_;
    int fileDescriptor_ = -1;
    std::optional<FileURL> watchedURL_;
    WorkItem coalesceWorkItem_;
    std::optional<double> burstStarted_; // when the change waiting to be reported was first seen
};

} // namespace qs
