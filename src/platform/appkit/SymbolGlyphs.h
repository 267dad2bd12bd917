#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace qs::SymbolGlyphs {

// Our own drawing of a symbol that no icon theme names exactly (a double chevron, a filled
// pin, the panel layouts), in the text colour of the application's palette; nothing for a
// symbol we do not draw.
std::optional<QIcon> icon(const QString& symbol);

// The symbols drawn here.
QStringList names();

} // namespace qs::SymbolGlyphs
