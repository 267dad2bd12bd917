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

// What a writer reads before changing an item's tags: the names, or the errno that kept them
// from being read. An item without the attribute simply has no tags (no error), while any
// other failure must stop the writer: writing after a failed read would wipe the tags.
struct StoredTags {
    QStringList names;
    int error = 0;
};

// Reads the tags through the file engine's seam (FileSystem::current()), without following a
// final link.
StoredTags readStored(const std::string& path);

// Stores the names through the file engine's seam, without following a final link; no names
// removes the attribute, so that an item without tags carries none. Returns 0, or errno.
int write(const std::string& path, const QStringList& names);

} // namespace TagAttribute
} // namespace qs
