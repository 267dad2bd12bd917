#pragma once

#include <QString>

namespace qs::AppIdentity {

// The application's name as windows and menus show it.
inline const QString displayName = QStringLiteral("Maplecot Quillery");
// The identifier that names our folder under the data home (journals live there).
inline const QString bundleIdentifier = QStringLiteral("com.maplecot.quillerydesk");
// The running version, as the About box and the update checker compare it.
inline const QString version = QStringLiteral("0.1.0");
// The help pages on the maker's web site, opened by the Help menu.
inline const QString helpAddress = QStringLiteral("https://maplecot.com/quillery/");

} // namespace qs::AppIdentity
