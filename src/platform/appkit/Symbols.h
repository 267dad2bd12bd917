#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace qs::Symbols {

// The theme icon names (freedesktop.org naming, most fitting first) that stand for a symbol
// name such as "folder" or "sidebar.left"; empty for a name the table does not know.
QStringList themeIconNames(const QString& symbol);

// The icon for a symbol: our own drawing where we have one (platform/appkit/SymbolGlyphs.h),
// else the symbolic theme icon, else the full-colour one, else a built-in icon of the widget
// style. Never a null icon, also for unknown names.
QIcon icon(const QString& symbol);

} // namespace qs::Symbols
