#include "update/AppUpdateChecker.h"

#include "app/AppIdentity.h"
#include "platform/foundation/Defaults.h"

#include <QStandardPaths>

namespace qs {

AppUpdateChecker::AppUpdateChecker(Defaults& defaults, std::optional<FileURL> cacheDirectory) : m_defaults(defaults)
{
    if (cacheDirectory) {
        m_cacheDirectory = *cacheDirectory;
    } else {
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        m_cacheDirectory = FileURL::fromPath(dataHome, true)
                               .appendingPathComponent(AppIdentity::bundleIdentifier, true)
                               .appendingPathComponent(QStringLiteral("Updates"), true);
    }
}

void AppUpdateChecker::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (onChange)
        onChange();
}

bool AppUpdateChecker::checksAutomatically() const
{
    return m_defaults.boolValue(checksKey).value_or(true);
}

void AppUpdateChecker::refreshIfStale(bool)
{
    // No release source is configured yet: nothing to check, and nothing to report.
}

} // namespace qs
