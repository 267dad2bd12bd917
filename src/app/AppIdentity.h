#pragma once

#include <QString>

namespace qs::AppIdentity {

// The application's name as windows and menus show it.
inline const QString displayName = QStringLiteral("Maplecot Quillery");
// The identifier that names our folder under the data home (journals live there).
inline const QString bundleIdentifier = QStringLiteral("com.maplecot.quillerydesk");
// The running version from the program's bundle ("0" without one), as the About box shows it
// and the update checker compares it. Needs the application object.
QString version();
// The help pages on the maker's web site, opened by the Help menu.
inline const QString helpAddress = QStringLiteral("https://maplecot.com/quillery/");

} // namespace qs::AppIdentity
