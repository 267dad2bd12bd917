#pragma once

#include "platform/foundation/FileURL.h"

#include <QByteArray>

#include <cstdint>

namespace qs {

// Reading and replacing the small settings files that live inside a folder (its .DS_Store).
// Such a file is outside input in a folder anybody may have written to, so a read opens only a
// regular file, never follows a link, never waits on a FIFO or device, and caps the size; a
// write replaces the name through a temporary file in the same folder and a rename, so nothing
// outside the folder is written. Whatever else is under the name (a link, a FIFO, a folder) is
// the user's: it is neither followed nor replaced.
namespace FolderStoreFile {

// Larger than any store the writer can lay out (8,192 blocks of at most 4 KiB, spread by the
// buddy allocator over at most twice that span, plus the root block), so a real store always
// fits, while a huge file under the name is never pulled into memory.
inline constexpr std::int64_t maximumSize = 64 * 1024 * 1024;

struct ReadResult {
    enum class Status {
        read,       // `bytes` holds the whole file
        missing,    // nothing under the name: a new file may be made
        unreadable, // something is there that we must not read or replace (a link or anything
                    // else that is not a regular file, too large, or a read error)
    };
    Status status = Status::missing;
    QByteArray bytes;
};

ReadResult read(const FileURL& file);

// Replaces the regular file, or makes it where there is nothing under the name, with `bytes`
// atomically (any reader sees the old or the new file). The temporary file and the rename stay
// inside the file's folder. False when anything failed or something other than a regular file
// is under the name; then what was there is untouched and no temporary file is left behind.
bool replace(const FileURL& file, const QByteArray& bytes);

} // namespace FolderStoreFile
} // namespace qs
