#pragma once

#include "platform/files/FileIcons.h"
#include "platform/foundation/FileURL.h"

#include <QIcon>

#include <functional>

namespace qs {

struct FileItem;

// The process-wide cache of file icons: the desktop's icon for an item, looked up once and
// kept. An icon is kept under the item's path and its type together, so an item replaced by
// one of the other type (a folder by a file, or a file by a folder) gets its own icon as soon
// as its new record is shown, in every window. Main thread only.
//
// Always answers at once, without touching the disk: a folder's icon, or the icon of the type a
// document's name gives. A document whose name gives no single type (a name without an
// extension, say) gets the generic document icon while its first bytes are read in the
// background; when they give a type, that type's icon replaces it and each `onChange` given
// for the item meanwhile runs, so its view can draw again.
namespace IconCache {

// Icons kept; beyond this the least recently used go. A few folders' worth of views.
inline constexpr int countLimit = 2000;

using ChangeHandler = std::function<void()>;

QIcon icon(const FileURL& url, FileIcons::ItemType type, ChangeHandler onChange = {});
// The icon for a record: a folder's when the record says it is one.
QIcon icon(const FileItem& item, ChangeHandler onChange = {});
// The icon for a URL by its own directory flag (a URL ending in "/" is a folder's).
QIcon icon(const FileURL& url, ChangeHandler onChange = {});
// Forgets every icon and every pending look at a file's bytes, so the next request looks the
// icon up anew.
void removeAll();
// Whether the first bytes of a document are being read for its icon (tests).
bool isReading(const FileURL& url);

} // namespace IconCache

} // namespace qs
