#pragma once

#include "platform/foundation/FileURL.h"

#include <cstdint>

namespace qs::TrashFolders {

// Whether folder is one of the user's trash folders, where Put Back applies: the home trash,
// or a per-volume trash of the user ($topdir/.Trash-$uid or $topdir/.Trash/$uid); for each of
// them also its "files" folder, which holds the trashed items themselves. Folders further
// inside are not trash folders. Compares standardized paths; never touches the disk.
bool isTrash(const FileURL& folder, const FileURL& homeTrash, uint32_t uid);

// Whether url is one of the user's trash folders or lies anywhere inside one. Never touches
// the disk.
bool isInsideTrash(const FileURL& url, const FileURL& homeTrash, uint32_t uid);

} // namespace qs::TrashFolders
