#pragma once

#include "platform/foundation/FileURL.h"

namespace qs::FileSystemMoves {

// Moves an item to a new path and never replaces what is there: renameat2 with
// RENAME_NOREPLACE. On a file system that refuses the flag (EINVAL), a file is hard-linked to
// its new name and then unlinked (the link itself refuses an existing name); a folder, or a
// file on a file system without hard links, is moved by a plain rename after checking that
// the destination is free: that last fallback is racy (an item that appears between the check
// and the rename would be replaced), and no better exists on such file systems.
// A read-only folder that the rename refuses (moving it to another parent rewrites its ".."
// entry, which takes write permission on it) is made writable for the move and given its mode
// back at once, as the process owning it may.
// Throws the POSIX error (EEXIST when the destination is taken, EXDEV across file systems or
// mount points: callers copy then).
void moveItem(const FileURL& from, const FileURL& to);

// A rename that only changes the letter case of an item's name, on a file system that folds
// case: the destination "exists" because it is the item itself, so the no-replace rename would
// refuse. Renames plainly only when both names still lead to the same inode (checked right
// before the rename); otherwise throws EEXIST.
void renameChangingCase(const FileURL& from, const FileURL& to);

} // namespace qs::FileSystemMoves
