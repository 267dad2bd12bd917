#pragma once

#include "platform/foundation/FileURL.h"

#include <optional>
#include <string>
#include <vector>

namespace qs {

// The folders under which removable and network volumes are mounted: each of their
// sub-folders is the root of one volume. "/Volumes" is kept for volumes mounted the way other
// systems do it; on Linux desktops they appear under /media/<user> or /run/media/<user>
// (udisks) and under /mnt (by hand).
namespace MountRoots {

// The list for the user running this process ($USER, else the password database).
std::vector<FileURL> standard();
// The list for a named user; without a name, the per-user folders are left out.
std::vector<FileURL> forUser(const std::string& userName);

// The root of the volume that url lies on: the mount root it lies strictly below, followed by
// the first component below it. Nothing when url lies below no mount root.
std::optional<FileURL> volumeRoot(const FileURL& url, const std::vector<FileURL>& roots);
// Whether url is a mount root or a folder above one ("/media" above "/media/<user>").
bool isMountRootOrAbove(const FileURL& url, const std::vector<FileURL>& roots);

} // namespace MountRoots
} // namespace qs
