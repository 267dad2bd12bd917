#pragma once

#include "platform/foundation/FileURL.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace qs::VolumeFacts {

// The device number of the item (lstat: a final symbolic link is not followed) or, with
// followLink, of what it leads to (stat); nothing when the call fails.
std::optional<dev_t> device(const FileURL& url, bool followLink);

// The type name of the file system holding the path ("ext4", "tmpfs", "vfat", ...) from statfs;
// "unknown" for a type this table does not name; empty when statfs fails.
std::string fileSystemType(const FileURL& url);

// Whether the file system keeps POSIX permissions and extended attributes, so that a copy can
// be expected to carry them: the common Linux disk file systems and tmpfs. FAT, exFAT, NTFS,
// ISO 9660, UDF, network and FUSE file systems, unknown types, and a failing statfs: no. Whether
// a mount of a "yes" type really takes `user.*` attributes is told by takesUserAttributes.
bool keepsPosixMetadata(const FileURL& url);
bool typeKeepsPosixMetadata(const std::string& fileSystemType);

// Whether the file system holding folder takes `user.*` extended attributes. The type alone
// cannot tell: tmpfs takes them only from Linux 6.6 on, and a mount may refuse them. Found by
// setting and removing one attribute on folder, which must be a folder of the program's own
// (a staging folder): the probe changes it. Asked once per mounted file system (by device
// and file-system id) and remembered for the process. A probe that fails for another reason than "not
// supported" is not remembered and answers true, so a copy tries and reports what fails.
bool takesUserAttributes(const FileURL& folder);

} // namespace qs::VolumeFacts
