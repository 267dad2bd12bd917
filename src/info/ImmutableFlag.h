#pragma once

#include <optional>
#include <string>

namespace qs {

// The immutable flag of an item (the info window's Locked box), read and set through the
// file system's FS_IOC_GETFLAGS and FS_IOC_SETFLAGS. Only a regular file or a folder is opened,
// never through a final link: a device node, a pipe or a socket is not opened at all, since
// opening one can act (rewind a tape, wait for a writer). Reads the disk: never on the main
// thread.
namespace ImmutableFlag {

// Whether the flag is set; nothing when the item is of another type or the flag cannot be read.
std::optional<bool> read(const std::string& path);
// Sets or clears the flag; 0, or the errno of the failure (EINVAL for an item of another type,
// ELOOP for a link).
int set(const std::string& path, bool locked);

} // namespace ImmutableFlag
} // namespace qs
