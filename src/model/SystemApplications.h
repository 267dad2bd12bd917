#pragma once

#include "platform/files/ResourceValues.h"
#include "platform/foundation/FileURL.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// "/Applications" and "/Applications/Utilities" are shown merged with the system's own
// application folders, as one folder each.
namespace SystemApplications {

// Folder path → the system folder merged into it.
using OverlayTable = std::map<std::string, FileURL>;

// The system folder merged into the folder (after removing "." and ".." and a trailing
// slash, matched exactly, case included), else nothing.
std::optional<FileURL> overlay(const FileURL& folder);

// The folder's own entries followed by the overlay's entries of other names; nothing when
// the folder has no overlay. Unreadable folders contribute nothing. As for the iCloud root,
// the keys prefetch nothing.
std::optional<std::vector<FileURL>> contents(const FileURL& folder, ResourceKeys keys, bool showHidden);

// The URL when an item exists there, else the same name in the system counterpart of its
// parent folder when that exists, else the URL.
FileURL resolve(const FileURL& url);

// The merged entry names (hidden ones included) of the folder at the path; nothing when the
// folder itself cannot be listed.
std::optional<std::vector<std::string>> names(const std::string& directoryPath);

// Test seam: replaces the overlay table (nothing restores the system's).
void setOverlaysForTesting(std::optional<OverlayTable> overlays);

} // namespace SystemApplications
} // namespace qs
