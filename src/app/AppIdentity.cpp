/*
 * Looks the version up through the main bundle on each call, keeping no copy here.
 */
#include "app/AppIdentity.h"

#include "platform/foundation/MainBundle.h"

namespace qs::AppIdentity {

QString version()
{
    return MainBundle::shortVersion().value_or(QStringLiteral("0"));
}

} // namespace qs::AppIdentity
