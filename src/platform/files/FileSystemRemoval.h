#pragma once

#include "platform/foundation/FileURL.h"

namespace qs::FileSystemRemoval {

// Removes an item and, for a folder, everything inside it. Never follows a symbolic link: a
// link is removed as a link, and folders are opened with O_NOFOLLOW relative to their parent's
// descriptor, so a link swapped in for a folder during the removal is not entered.
// Stops at the first failure and throws its POSIX error (with the failing path).
void removeItem(const FileURL& url);

} // namespace qs::FileSystemRemoval
