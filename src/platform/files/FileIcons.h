#pragma once

#include <QIcon>

#include <cstdint>
#include <string>

namespace qs {

// The desktop's icon for an item: a folder icon for a folder, else the icon theme's picture for
// the file's MIME type, else the theme's generic one, else the widget style's built-in file or
// folder icon, so there is always an icon. Main thread (it may use the widget style).
namespace FileIcons {

// What the item is, as its record knows it: a folder (packages and links to folders included)
// or anything else. The icon follows this rather than a look at the disk, so it changes with
// the record when an item of the other type takes the name.
enum class ItemType : std::uint8_t { folder, document };

// A folder's icon needs nothing from the disk. A document's comes from the MIME type of its
// name; only a name that gives no single type has the file's first bytes read (a regular file
// only), and a file that is not there gets the generic icon of its name.
QIcon icon(const std::string& path, ItemType type);

} // namespace FileIcons

} // namespace qs
