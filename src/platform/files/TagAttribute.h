#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <string>

namespace qs {

// File tags live in the freedesktop.org attribute shared with other Linux file managers:
// the tag names as UTF-8, separated by commas.
namespace TagAttribute {

inline constexpr const char* name = "user.xdg.tags";

// The names in stored order; empty pieces (",,", a trailing comma) are dropped.
QStringList parse(const QByteArray& value);
QByteArray format(const QStringList& names);

// The tag names of an item, without following a final link; nothing when the attribute is
// absent or unreadable.
std::optional<QStringList> read(const std::string& path);

} // namespace TagAttribute
} // namespace qs
