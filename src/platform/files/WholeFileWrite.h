#pragma once

#include "platform/foundation/FileURL.h"

#include <QByteArray>

namespace qs {

// Writes a file whole or not at all: a hidden temporary file beside it, flushed, then renamed
// over it, so a reader sees the old file or the new one, never part of either. The path is
// taken as its bytes. Throws qs::Error (posix domain, with the path) when a step fails, and
// then leaves only what was there before. Touches the disk: call it in the background.
void writeWholeFile(const FileURL& file, const QByteArray& contents);

} // namespace qs
