/*
 * Plays a cloud service from a table of items keyed by path. Tests fill in states, scripts and
 * refusals, and code under test then reads statuses and sends requests through the CloudProvider
 * interface. Each status read moves a scripted item one step on, while accepted requests change
 * the state and are logged. One mutex guards the table and both logs.
 */
#include "support/FakeCloudProvider.h"

namespace qs::test {

// Setting a state drops what is left of a script, which would otherwise replace it at the next
// read. Refusals and the read count stay.
void FakeCloudProvider::setState(const FileURL& url, CloudState state)
{
    std::lock_guard lock(mutex_);
    Item& item = items_[url.path()];
    item.state = state;
    item.upcoming.clear();
}

// Replaces an earlier script. The stored state changes only when itemStatus is next called.
void FakeCloudProvider::script(const FileURL& url, std::vector<CloudState> states)
{
    std::lock_guard lock(mutex_);
    items_[url.path()].upcoming.assign(states.begin(), states.end());
}

void FakeCloudProvider::refuseDownload(const FileURL& url, Error error)
{
    std::lock_guard lock(mutex_);
    items_[url.path()].downloadRefusal = std::move(error);
}

void FakeCloudProvider::refuseEviction(const FileURL& url, Error error)
{
    std::lock_guard lock(mutex_);
    items_[url.path()].evictionRefusal = std::move(error);
}

std::vector<FileURL> FakeCloudProvider::started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

std::vector<FileURL> FakeCloudProvider::evicted() const
{
    std::lock_guard lock(mutex_);
    return evicted_;
}

int FakeCloudProvider::statusReads(const FileURL& url) const
{
    std::lock_guard lock(mutex_);
    // find is used because operator[] would add the item.
    const auto it = items_.find(url.path());
    return it == items_.end() ? 0 : it->second.statusReads;
}

std::optional<bool> FakeCloudProvider::isUbiquitousItem(const FileURL& url) const
{
    std::lock_guard lock(mutex_);
    const auto it = items_.find(url.path());
    if (it == items_.end())
        return false;
    const Item& item = it->second;
    // Looks at the state the next itemStatus call will give without using it up, so both calls
    // agree.
    const CloudState next = item.upcoming.empty() ? item.state : item.upcoming.front();
    return next != CloudState::notInCloud;
}

// With the script {downloading, downloaded}, the first read gives downloading, and the second and
// later ones give downloaded.
std::optional<CloudProvider::ItemStatus> FakeCloudProvider::itemStatus(const FileURL& url) const
{
    std::lock_guard lock(mutex_);
    const auto it = items_.find(url.path());
    if (it == items_.end())
        return std::nullopt;
    Item& item = it->second;
    // Reads of a known item count even when it is not in the cloud; reads of an unknown one do
    // not.
    ++item.statusReads;
    if (!item.upcoming.empty()) {
        item.state = item.upcoming.front();
        item.upcoming.pop_front();
    }
    switch (item.state) {
    case CloudState::notInCloud:
        return std::nullopt;
    case CloudState::cloudOnly:
        return ItemStatus {DownloadingStatus::notDownloaded, false, true};
    case CloudState::downloading:
        return ItemStatus {DownloadingStatus::notDownloaded, true, true};
    case CloudState::downloaded:
        return ItemStatus {DownloadingStatus::current, false, true};
    case CloudState::localChanges:
        return ItemStatus {DownloadingStatus::current, false, false};
    }
    return std::nullopt;
}

// A refusal is thrown before anything is recorded, so started() lists accepted requests only. The
// refusal stays set and meets later requests as well. Steps left in a script still replace the
// downloading state at the next read.
void FakeCloudProvider::startDownloading(const FileURL& url) const
{
    std::lock_guard lock(mutex_);
    Item& item = items_[url.path()];
    if (item.downloadRefusal)
        throw *item.downloadRefusal;
    started_.push_back(url);
    item.state = CloudState::downloading;
}

// Follows the same order as startDownloading: a refused eviction changes neither the log nor the
// state.
void FakeCloudProvider::evict(const FileURL& url) const
{
    std::lock_guard lock(mutex_);
    Item& item = items_[url.path()];
    if (item.evictionRefusal)
        throw *item.evictionRefusal;
    evicted_.push_back(url);
    item.state = CloudState::cloudOnly;
}

} // namespace qs::test
