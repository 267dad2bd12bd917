#include "model/FolderWatchSet.h"

#include <algorithm>
#include <vector>

namespace qs {

FolderWatchSet::FolderWatchSet(MainQueue& queue, InotifyService& events) : queue_(queue), events_(events) { }

void FolderWatchSet::watch(const std::set<FileURL>& folders)
{
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (folders.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->stop();
        it = watchers_.erase(it);
    }

    std::vector<FileURL> unwatched;
    for (const FileURL& url : folders)
        if (!watchers_.contains(url))
            unwatched.push_back(url);
    // Shallow folders first, then by path text, so the choice is the same on every call.
    std::sort(unwatched.begin(), unwatched.end(), [](const FileURL& a, const FileURL& b) {
        const size_t depthA = a.pathComponents().size();
        const size_t depthB = b.pathComponents().size();
        if (depthA != depthB)
            return depthA < depthB;
        return a.path() < b.path();
    });

    for (const FileURL& url : unwatched) {
        if (watchers_.size() >= maximumWatchers)
            break;
        auto watcher = std::make_unique<DirectoryWatcher>(queue_, events_);
        // The set owns its watchers and they cancel their callbacks when they go, so the
        // callback never finds either of them gone.
        watcher->onChange = [this, url] { rearmAndReport(url); };
        // A folder that cannot be watched keeps its place, idle, until it leaves the set.
        watcher->start(url);
        watchers_.emplace(url, std::move(watcher));
    }
}

void FolderWatchSet::rearmAndReport(const FileURL& url)
{
    if (const auto found = watchers_.find(url); found != watchers_.end()) {
        DirectoryWatcher& watcher = *found->second;
        if (const std::optional<FileURL> watched = watcher.watchedURL()) {
            watcher.stop();
            watcher.start(*watched);
        }
    }
    if (const std::function<void(const FileURL&)> callback = onChange)
        callback(url);
}

void FolderWatchSet::stop()
{
    for (auto& [url, watcher] : watchers_)
        watcher->stop();
    watchers_.clear();
}

} // namespace qs
