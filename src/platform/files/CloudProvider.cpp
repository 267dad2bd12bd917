/*
 * Keeps the provider the process uses for cloud items, supplies default answers for items that are
 * not in the cloud, and formats person names. setCurrent publishes a pointer that current reads
 * back, with a local-only provider standing in while none is set. The base versions of
 * startDownloading and evict throw.
 */
#include "platform/files/CloudProvider.h"

#include "platform/foundation/Error.h"

#include <QStringList>

#include <atomic>

namespace qs {

namespace {

std::atomic<const CloudProvider*> installedProvider {nullptr};

} // namespace

QString formatPersonName(const PersonNameComponents& components)
{
    QStringList parts;
    for (const QString* part : {&components.givenName, &components.middleName, &components.familyName}) {
        if (!part->trimmed().isEmpty())
            parts.push_back(part->trimmed());
    }
    // The nickname is used only when the three other parts are blank.
    if (parts.isEmpty())
        return components.nickname.trimmed();
    return parts.join(QLatin1Char(' '));
}

namespace {

// What a provider answers for an item it does not hold (a file of its own, not one of ours).
[[noreturn]] void refuseLocalItem(const FileURL& url)
{
    constexpr int featureUnsupported = 3328;
    throw Error(Error::cocoaDomain, featureUnsupported, QStringLiteral("The item is not stored in the cloud."))
        .withPath(url.path());
}

} // namespace

void CloudProvider::startDownloading(const FileURL& url) const
{
    refuseLocalItem(url);
}

void CloudProvider::evict(const FileURL& url) const
{
    refuseLocalItem(url);
}

const CloudProvider& CloudProvider::current()
{
    static const LocalOnlyCloudProvider localOnly;
    const CloudProvider* provider = installedProvider.load(std::memory_order_acquire);
    return provider ? *provider : localOnly;
}

void CloudProvider::setCurrent(const CloudProvider* provider)
{
    // Only the pointer is kept, so the provider must outlive its use through current.
    installedProvider.store(provider, std::memory_order_release);
}

} // namespace qs
