#include "model/FolderWatchSet.h"

#include <algorithm>
#include <vector>

namespace qs {

FolderWatchSet::FolderWatchSet(MainQueue& queue, InotifyService& events) : queue_(queue), events_(events) { }

void FolderWatchSet::watch(const std::set<FileURL>& folders)
{
    // The shallowest folders are the ones watched, then by path text, so the choice is the
    // same on every call; a deeper folder already watched gives way to a shallower newcomer.
    std::vector<FileURL> chosen(folders.begin(), folders.end());
    std::stable_sort(chosen.begin(), chosen.end(), [](const FileURL& a, const FileURL& b) {
        return a.pathComponents().size() < b.pathComponents().size();
    });
    if (chosen.size() > maximumWatchers)
        chosen.resize(maximumWatchers);
    const std::set<FileURL> wanted(chosen.begin(), chosen.end());

    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->stop();
        it = watchers_.erase(it);
    }
    for (const FileURL& url : chosen) {
        if (watchers_.contains(url))
            continue;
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
