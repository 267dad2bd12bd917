#pragma once

#include "platform/foundation/FileURL.h"

#include <QIcon>

namespace qs {

// The process-wide cache of file icons: the desktop's icon for a path, looked up once and
// kept. Always answers with an icon. Main thread only.
namespace IconCache {

// Icons kept; beyond this the least recently used go. A few folders' worth of views.
inline constexpr int countLimit = 2000;

// The icon of the file at the URL, looked at on disk.
QIcon icon(const FileURL& url);
// The icon a view's record tells (folder or not, and the name), never reading the disk, so it
// can be asked while a view is drawn.
QIcon icon(const FileURL& url, bool isDirectory);
// Forgets every icon, so the next request looks it up anew.
void removeAll();

} // namespace IconCache

} // namespace qs
