#include "platform/files/CloudProvider.h"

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
    if (parts.isEmpty())
        return components.nickname.trimmed();
    return parts.join(QLatin1Char(' '));
}

const CloudProvider& CloudProvider::current()
{
    static const LocalOnlyCloudProvider localOnly;
    const CloudProvider* provider = installedProvider.load(std::memory_order_acquire);
    return provider ? *provider : localOnly;
}

void CloudProvider::setCurrent(const CloudProvider* provider)
{
    installedProvider.store(provider, std::memory_order_release);
}

} // namespace qs
