#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <memory>
#include <optional>

namespace qs {

// The parts of a person's name as a cloud service reports them.
struct PersonNameComponents {
    QString givenName;
    QString middleName;
    QString familyName;
    QString nickname;
};

// The default, medium style: given, middle and family name joined by spaces; the nickname
// when nothing else is known.
QString formatPersonName(const PersonNameComponents& components);

// Cloud storage facts of an item, and the two requests about its local copy. Each query is one
// fresh read (nothing cached between calls); a read that fails gives nothing. The requests ask
// the provider's service and may wait on it: make them off the main thread.
class CloudProvider {
public:
    enum class DownloadingStatus { notDownloaded, downloaded, current };

    struct ItemStatus {
        std::optional<DownloadingStatus> downloadingStatus;
        std::optional<bool> isDownloading;
        std::optional<bool> isUploaded;
    };

    virtual ~CloudProvider() = default;

    virtual std::optional<bool> isUbiquitousItem(const FileURL& url) const = 0;
    virtual std::optional<ItemStatus> itemStatus(const FileURL& url) const = 0;
    virtual std::optional<PersonNameComponents> sharedItemOwner(const FileURL& url) const = 0;
    virtual std::optional<PersonNameComponents> sharedItemMostRecentEditor(const FileURL& url) const = 0;

    // Asks the provider to download the item's contents; returns once the request is taken,
    // not when the download ends. Throws the provider's Error when it refuses.
    virtual void startDownloading(const FileURL& url) const;
    // Removes the item's local copy, keeping it in the cloud. Throws the provider's Error when
    // it refuses.
    virtual void evict(const FileURL& url) const;

    // The process-wide provider: on Linux nothing is in the cloud. Tests install a fake.
    static const CloudProvider& current();
    // Installs a provider (nullptr restores the local one); the caller keeps it alive.
    static void setCurrent(const CloudProvider* provider);
};

// Nothing is in the cloud: every item is local, with no status and no share; both requests
// are refused, as for any item the provider does not hold.
class LocalOnlyCloudProvider final : public CloudProvider {
public:
    std::optional<bool> isUbiquitousItem(const FileURL&) const override { return false; }
    std::optional<ItemStatus> itemStatus(const FileURL&) const override { return std::nullopt; }
    std::optional<PersonNameComponents> sharedItemOwner(const FileURL&) const override { return std::nullopt; }
    std::optional<PersonNameComponents> sharedItemMostRecentEditor(const FileURL&) const override
    {
        return std::nullopt;
    }
};

} // namespace qs
