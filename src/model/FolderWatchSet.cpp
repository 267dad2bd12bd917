#include "model/FolderWatchSet.h"

#include <algorithm>
#include <vector>

namespace qs {

namespace {

// The number of components below the root; a trailing slash adds none.
std::size_t folderDepth(const std::string& path)
{
    std::size_t depth = 0;
    for (std::size_t index = 0; index < path.size(); ++index)
        if (path[index] != '/' && (index == 0 || path[index - 1] == '/'))
            ++depth;
    return depth;
}

} // namespace

FolderWatchSet::FolderWatchSet(MainQueue& queue, InotifyService& events) : queue_(queue), events_(events) { }

void FolderWatchSet::watch(const std::set<FileURL>& folders)
{
    // The shallowest folders are the ones watched, then by path text (the set's order), so
    // the choice is the same on every call; a deeper folder already watched gives way to a
    // shallower newcomer. A sidebar with thousands of open rows asks at every expand, so the
    // depth is counted once per folder and only the places are sorted.
    const std::vector<const FileURL*> inOrder = [&] {
        std::vector<const FileURL*> urls;
        urls.reserve(folders.size());
        for (const FileURL& url : folders)
            urls.push_back(&url);
        return urls;
    }();
    // (depth, place in the set's order): pairs compare by depth, then by path text.
    std::vector<std::pair<std::size_t, std::size_t>> byDepth;
    byDepth.reserve(inOrder.size());
    for (std::size_t index = 0; index < inOrder.size(); ++index)
        byDepth.emplace_back(folderDepth(inOrder[index]->path()), index);
    const std::size_t places = std::min(byDepth.size(), maximumWatchers);
    std::partial_sort(byDepth.begin(), byDepth.begin() + std::ptrdiff_t(places), byDepth.end());
    std::vector<FileURL> chosen;
    chosen.reserve(places);
    for (std::size_t index = 0; index < places; ++index)
        chosen.push_back(*inOrder[byDepth[index].second]);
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
