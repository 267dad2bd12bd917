#pragma once

#include "model/DirectoryWatcher.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qs {

// Keeps up to 64 folder watchers in step with a set of folders, preferring the shallowest,
// and reports which folder changed. A watcher that reports re-arms itself on its path, so a
// folder replaced under the same name goes on being watched. Main thread only.
class FolderWatchSet {
public:
    // Bounds the kernel watches one pane's open folders can hold.
    static constexpr size_t maximumWatchers = 64;

    explicit FolderWatchSet(MainQueue& queue = MainQueue::main(), InotifyService& events = InotifyService::shared());
    FolderWatchSet(const FolderWatchSet&) = delete;
    FolderWatchSet& operator=(const FolderWatchSet&) = delete;

    // Called with the URL under which the changed folder was given to watch().
    std::function<void(const FileURL&)> onChange;

    void watch(const std::set<FileURL>& folders);
    void stop();

    const std::map<FileURL, std::unique_ptr<DirectoryWatcher>>& watchers() const { return watchers_; }

private:
    void rearmAndReport(const FileURL& url);

    MainQueue& queue_;
    InotifyService& events_;
    std::map<FileURL, std::unique_ptr<DirectoryWatcher>> watchers_;
};

} // namespace qs
