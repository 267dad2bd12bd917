#pragma once

#include "platform/foundation/FileURL.h"

#include <string>

// The "directorysizes" cache of a trash folder: one line per trashed folder,
//   <disk usage in bytes> <modification time of its .trashinfo, Unix seconds> <name, percent-encoded>
// so that the size of the Trash can be shown without walking every folder in it. It is only a
// cache: readers recompute what is missing, so failures to keep it are ignored.
namespace qs::TrashDirectorySizes {

inline constexpr const char* fileName = "directorysizes";

// Adds (or replaces) the line of the folder trashed under name.
void record(const FileURL& trashFolder, const std::string& name);
// Drops the line of name when there is one.
void forget(const FileURL& trashFolder, const std::string& name);
// Drops the lines of folders no longer in the trash folder's files folder (restored or deleted
// by another program), and answers how many. A trash folder whose files folder is not there
// (its drive is away) keeps its cache.
int prune(const FileURL& trashFolder);

// The disk usage of a tree in bytes as `du -B1` counts it: allocated blocks of every item,
// each hard-linked file once, symbolic links not followed. Unreadable parts count as empty.
uint64_t diskUsage(const FileURL& url);

} // namespace qs::TrashDirectorySizes
