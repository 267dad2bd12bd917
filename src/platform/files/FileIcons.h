#pragma once

#include <QIcon>

#include <string>

namespace qs {

// The desktop's icon for a file: the icon theme's picture for the file's MIME type (a folder
// icon for folders), else the theme's generic one, else the widget style's built-in file or
// folder icon, so there is always an icon. A missing file gets the generic file icon.
// Main thread (it may use the widget style).
namespace FileIcons {

QIcon icon(const std::string& path);

} // namespace FileIcons

} // namespace qs
