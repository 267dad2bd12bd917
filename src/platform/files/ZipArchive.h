#pragma once

#include "platform/foundation/FileURL.h"

namespace qs::ZipArchive {

// Writes a zip archive at archive (which must not exist) holding what folder holds: every item
// inside it under its path relative to the folder, with modes and modification times;
// symbolic links are stored as links and never followed; named pipes, sockets and devices are
// left out (a zip archive has no place for them). Names keep their bytes: only names that are
// valid UTF-8 are marked as UTF-8, so strict readers open the archive. Throws an Error with
// the archiver's own text (or the POSIX error of a failing read).
void writeContents(const FileURL& folder, const FileURL& archive);

} // namespace qs::ZipArchive
