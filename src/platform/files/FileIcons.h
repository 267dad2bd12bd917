#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qs {

// The desktop's icon for an item: a folder icon for a folder, else the icon theme's picture for
// the file's MIME type, else the theme's generic one, else the widget style's built-in file or
// folder icon, so there is always an icon.
namespace FileIcons {

// What the item is, as its record knows it: a folder (packages and links to folders included)
// or anything else. The icon follows this rather than a look at the disk, so it changes with
// the record when an item of the other type takes the name.
enum class ItemType : std::uint8_t { folder, document };

// The MIME type a document's name gives, when it gives exactly one. Reads nothing; any thread.
std::optional<QString> typeByName(const std::string& path);
// The MIME type from the name and the file's first bytes (read from a regular file only; a
// device or FIFO is never opened). Reads the disk: call it in the background.
QString typeByContent(const std::string& path);

// The icon of a folder, or of a document of the MIME type (empty: the generic document icon).
// Reads nothing. Main thread (it may use the widget style).
QIcon icon(ItemType type, const QString& mimeType = {});

} // namespace FileIcons

} // namespace qs
