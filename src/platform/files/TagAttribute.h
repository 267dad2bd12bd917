#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

#include <optional>
#include <string>

namespace qs {

// File tags live in the freedesktop.org attribute shared with other Linux file managers:
// the tag names as UTF-8, separated by commas.
//
// Other programs write that attribute too, not always as we would (blanks around names, bytes
// that are not UTF-8). A name read is trimmed and decoded for the user, but a writer keeps the
// stored bytes of every entry it leaves as it was, so an edit of one tag rewrites no other.
namespace TagAttribute {

inline constexpr const char* name = "user.xdg.tags";

// The names in stored order, trimmed; empty pieces (",,", a trailing comma) are dropped.
QStringList parse(const QByteArray& value);
QByteArray format(const QStringList& names);

// The tag names of an item, without following a final link; nothing when the attribute is
// absent or unreadable.
std::optional<QStringList> read(const std::string& path);
// The same for the entry `entry` of the open folder folderFd, `path` being its whole path: one
// short lookup where the kernel can read attributes relative to a folder, else by the path.
std::optional<QStringList> readAt(int folderFd, const char* entry, const std::string& path);

// What a writer reads before changing an item's tags: the names, or the errno that kept them
// from being read. An item without the attribute simply has no tags (no error), while any
// other failure must stop the writer: writing after a failed read would wipe the tags.
struct StoredTags {
    QStringList names;
    QByteArrayList entries; // the stored bytes of each of names, exactly as read
    int error = 0;
};

// The names of a stored value, each with its entry's bytes.
StoredTags parseStored(const QByteArray& value);

// The value that stores names: a name equal to one of previous's names keeps that entry's
// stored bytes (each entry serves one name, in order); any other name is written as UTF-8.
QByteArray format(const QStringList& names, const StoredTags& previous);

// Reads the tags through the file engine's seam (FileSystem::current()), without following a
// final link.
StoredTags readStored(const std::string& path);

// Stores the names through the file engine's seam, without following a final link, keeping
// the bytes of the entries of previous (what was read before) that the names still hold; no
// names removes the attribute, so that an item without tags carries none. Returns 0, or errno.
int write(const std::string& path, const QStringList& names, const StoredTags& previous = {});

} // namespace TagAttribute
} // namespace qs
