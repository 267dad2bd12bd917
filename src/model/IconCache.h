#pragma once

#include "platform/files/FileIcons.h"
#include "platform/foundation/FileURL.h"

#include <QIcon>

namespace qs {

struct FileItem;

// The process-wide cache of file icons: the desktop's icon for an item, looked up once and
// kept. An icon is kept under the item's path and its type together, so an item replaced by
// one of the other type (a folder by a file, or a file by a folder) gets its own icon as soon
// as its new record is shown, in every window. Always answers with an icon. Main thread only.
namespace IconCache {

// Icons kept; beyond this the least recently used go. A few folders' worth of views.
inline constexpr int countLimit = 2000;

QIcon icon(const FileURL& url, FileIcons::ItemType type);
// The icon for a record: a folder's when the record says it is one.
QIcon icon(const FileItem& item);
// The icon for a URL by its own directory flag (a URL ending in "/" is a folder's).
QIcon icon(const FileURL& url);
// Forgets every icon, so the next request looks it up anew.
void removeAll();

} // namespace IconCache

} // namespace qs
