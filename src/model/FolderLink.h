#pragma once

#include "platform/foundation/FileURL.h"

#include <optional>

namespace qs {

// Symbolic links to folders are shown and opened as the folder they lead to.
namespace FolderLink {

struct Traits {
    bool isDirectory = false;
    bool isPackage = false;
    friend bool operator==(const Traits&, const Traits&) = default;
};

// The resolved folder of a symbolic link that leads to a folder (every link in the path
// resolved); the URL itself for anything else, a link that does not resolve included.
FileURL target(const FileURL& url);

// (isDirectory, isPackage) of the item, taken from the target for a link to a folder;
// nothing only when the item itself cannot be read.
std::optional<Traits> traits(const FileURL& url);

} // namespace FolderLink
} // namespace qs
