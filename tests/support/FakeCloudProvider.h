#pragma once

#include "model/CloudState.h"
#include "platform/files/CloudProvider.h"
#include "platform/foundation/Error.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qs::test {

// A cloud provider whose items are whatever the test says: a state per item (items it was not
// told of are not in the cloud), scripted changes of state, refused requests, and a record of
// the requests it took. Installed as the process's provider while it exists. Read from
// background tasks, so every member locks.
class FakeCloudProvider final : public CloudProvider {
public:
    FakeCloudProvider() { CloudProvider::setCurrent(this); }
    ~FakeCloudProvider() override { CloudProvider::setCurrent(nullptr); }
    FakeCloudProvider(const FakeCloudProvider&) = delete;
    FakeCloudProvider& operator=(const FakeCloudProvider&) = delete;

    void setState(const FileURL& url, CloudState state);
    // The states the next reads of the item's status give, one per read; the last one stays.
    void script(const FileURL& url, std::vector<CloudState> states);
    // The next requests for the item are refused with the error.
    void refuseDownload(const FileURL& url, Error error);
    void refuseEviction(const FileURL& url, Error error);

    std::vector<FileURL> started() const;
    std::vector<FileURL> evicted() const;
    // How many times the item's status was read.
    int statusReads(const FileURL& url) const;

    // CloudProvider
    std::optional<bool> isUbiquitousItem(const FileURL& url) const override;
    std::optional<ItemStatus> itemStatus(const FileURL& url) const override;
    std::optional<PersonNameComponents> sharedItemOwner(const FileURL&) const override { return std::nullopt; }
    std::optional<PersonNameComponents> sharedItemMostRecentEditor(const FileURL&) const override
    {
        return std::nullopt;
    }
    // A download that is taken leaves the item downloading; an eviction, only in the cloud.
    void startDownloading(const FileURL& url) const override;
    void evict(const FileURL& url) const override;

private:
    struct Item {
        CloudState state = CloudState::notInCloud;
        std::deque<CloudState> upcoming;
        std::optional<Error> downloadRefusal;
        std::optional<Error> evictionRefusal;
        int statusReads = 0;
    };

    mutable std::mutex mutex_;
    mutable std::map<std::string, Item> items_;
    mutable std::vector<FileURL> started_;
    mutable std::vector<FileURL> evicted_;
};

} // namespace qs::test
