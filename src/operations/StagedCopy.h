#pragma once

#include "operations/Cancellation.h"
#include "platform/foundation/FileURL.h"

#include <functional>

namespace qs::StagedCopy {

// Creates the item at the payload URL from the source; may throw.
using Writer = std::function<void(const FileURL& source, const FileURL& payload)>;

// Progress reports of one tree copy come at most this often (the first always comes).
inline constexpr double progressInterval = 0.1;

// Copies source (a whole tree) to destination, which must not exist: the copy is written
// into a staging folder beside the destination and moved to its name only when complete.
// On any failure or cancellation nothing is left and the destination is untouched; throws
// the first error (CancellationError for a cancellation), or the code 4 error when the staging
// folder could not be removed.
void copy(const FileURL& from, const FileURL& to, const ByteProgress& progress = {},
          const IsCancelled& isCancelled = {});

// The staged publication that copy() uses with the tree copy as its writer.
void publish(const FileURL& from, const FileURL& to, const Writer& writer,
             const IsCancelled& isCancelled = {});

// Makes a finished copy durable before anything relies on it: every file and folder of the
// tree is synced, all together once the copy is complete. A large tree is synced as its
// whole file system in one call instead (flushEachLimit). Throws the POSIX error of a failing
// open or sync.
void flushToDisk(const FileURL& item);

// Above this many items, one sync of the file system costs less than a sync per item (~0.3 ms
// each on these disks), and it holds little else: the copy just wrote most of what it flushes.
inline constexpr size_t flushEachLimit = 256;

// The tree copy itself (no staging): source to a target that must not exist.
void copyContents(const FileURL& from, const FileURL& to, const ByteProgress& progress,
                  const IsCancelled& isCancelled);

} // namespace qs::StagedCopy
