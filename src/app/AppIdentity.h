#pragma once

#include <QString>

namespace qs::AppIdentity {

// The application's name as windows and menus show it.
inline const QString displayName = QStringLiteral("Maplecot Quillery");
// The identifier that names our folder under the data home (journals live there).
inline const QString bundleIdentifier = QStringLiteral("com.maplecot.quillerydesk");

} // namespace qs::AppIdentity
