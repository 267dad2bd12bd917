#pragma once

#include "operations/Cancellation.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <optional>
#include <set>
#include <string>

namespace qs::CrossVolumeMove {

// Moves an item so that it can never be lost. On one volume it is a rename that never replaces.
// Across volumes (also across two mounts of one file system, which refuse a rename with EXDEV)
// it copies through a staged copy, verifies the copy in full against the source, makes sure the
// copy is on disk, and only then removes the source: first parked in a staging folder beside
// itself (a rename), then deleted with that folder. Whatever fails before the source is parked
// removes the copy and leaves the source as it was.
//
// Answers warnings joined by line breaks (part of the original could not be removed; the
// destination keeps no permissions or extended attributes; it keeps permissions but no
// `user.*` attributes, and the item had some), or nothing. Throws the error of the
// step that failed, CancellationError, code 10 for a copy that does not match, or code 9 when
// the partial copy could not be removed either.
std::optional<QString> move(const FileURL& from, const FileURL& to, const ByteProgress& progress = {},
                            const IsCancelled& isCancelled = {});

// Whether item (not following a final link) and directory (followed) share a device; true when
// either cannot be read, so the plain move runs and reports its own error.
bool isSameVolume(const FileURL& item, const FileURL& directory);

// Whether the volume keeps POSIX permissions and extended attributes.
bool preservesMetadata(const FileURL& url);

// Compares the copied tree with the source, item by item: type, folder entries (the copy may
// have more), link targets, sizes, modification times (within 2 s), contents when asked, and
// with metadata also the permission bits and the extended-attribute names the copy carries
// (without `user.*` names when userAttributes is false: the copy's volume takes none).
// Contents are compared in steps of 1 MiB, with cancellation checked before every step.
// Throws the code 10 error at the first difference, or the error of a failing read.
void verify(const FileURL& copy, const FileURL& original, bool metadata, bool content,
            const IsCancelled& isCancelled = {}, bool userAttributes = true);

// The extended-attribute names of an item (llistxattr, a final link not followed) that a copy
// is expected to carry: `user.*` and the POSIX ACLs, without the names a copy may drop.
std::set<std::string> attributeNames(const std::string& path);

} // namespace qs::CrossVolumeMove
