#pragma once

#include "platform/foundation/FileURL.h"

namespace qs::AliasFiles {

// Writes an alias of item at aliasPath (which must not exist): a symbolic link holding the
// item's absolute path. Throws the POSIX error (ENOENT when the item does not exist: an alias
// of nothing is refused).
void write(const FileURL& item, const FileURL& aliasPath);

} // namespace qs::AliasFiles
