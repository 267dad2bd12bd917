#pragma once

#include "platform/foundation/FileURL.h"

namespace qs::FileSystemRemoval {

// Removes an item and, for a folder, everything inside it. Never follows a symbolic link: a
// link is removed as a link, and folders are opened with O_NOFOLLOW relative to their parent's
// descriptor, so a link swapped in for a folder during the removal is not entered.
// A folder inside whose owner may not change its entries (read-only) is given write and search
// rights first, as the program removes only what it made or what the user chose to delete
// (its staging folders, partial copies, the Trash's items).
// Stops at the first failure and throws its POSIX error (with the failing path).
void removeItem(const FileURL& url);

} // namespace qs::FileSystemRemoval
