#pragma once

#include <QIcon>

#include <string>

namespace qs {

// The desktop's icon for a file: the icon theme's picture for the file's MIME type (a folder
// icon for folders), else the theme's generic one, else the widget style's built-in file or
// folder icon, so there is always an icon. A missing file gets the generic file icon.
// Main thread (it may use the widget style).
namespace FileIcons {

// Looks at the file: its type, and for a name that does not tell the type, its first bytes.
QIcon icon(const std::string& path);
// What can be told without touching the disk, for views that draw from records: a folder's
// icon, else the icon of the type the name says (the generic one where the name says none).
QIcon iconForName(const std::string& fileName, bool isDirectory);

} // namespace FileIcons

} // namespace qs
