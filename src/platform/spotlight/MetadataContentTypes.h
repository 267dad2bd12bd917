#pragma once

#include "platform/files/FileStatus.h"

#include <QString>

#include <string>
#include <vector>

namespace qs {

// The content-type tree of the query engine: our own table from the shared MIME database's
// types to the type identifiers that queries name (public.image, public.text, com.adobe.pdf,
// public.archive, ...), judged by name as listings judge kinds. Thread-safe.
namespace MetadataContentTypes {

// The item's type and every type it conforms to, most specific first; ends with public.item.
// Folders are public.folder; `.desktop` files and `.app` packages are applications
// (com.apple.application). Archives are public.archive but not public.content, as on the
// platform whose identifiers these are.
std::vector<QString> tree(const std::string& name, FileStatus::Type type, bool isPackage);

// The item's search group (_kMDItemGroupId). The platform does not publish its group
// numbers; smart folders it wrote use 7 for movies and 9 for folders, so those are the two
// groups we assign, and every other item is in group 0.
inline constexpr int movieGroup = 7;
inline constexpr int folderGroup = 9;
inline constexpr int otherGroup = 0;
int groupId(const std::vector<QString>& tree);

} // namespace MetadataContentTypes
} // namespace qs
