#pragma once

#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/FileURL.h"

#include <cstddef>
#include <map>
#include <vector>

namespace qs {

// The contents of the column browser's folders: read in the background, kept in a small
// per-pane cache, and told apart as folders or leaves from what the listing already knows.
namespace ColumnChildren {

using Cache = std::map<FileURL, std::vector<FileURL>>;

// Folders kept; a new entry stored while the cache holds more than one less than this empties
// it first. Emptying beats evicting one by one: the columns in sight are read again at once.
inline constexpr std::size_t cacheLimit = 64;

// The children of a folder in display order, folders first, then by name in localized standard
// order: the merged application folders' merged contents, else the entries of the folder a
// link leads to. Hidden files only when asked. A child that is a folder (or a link to one) gets
// a directory URL; the entry's type gives that without a stat, so only links and entries of
// unknown type are looked at. Never throws but CancellationError: a folder that cannot be read
// has no children.
std::vector<FileURL> read(const FileURL& folder, bool showHidden, const CancellationToken& cancellation);

// Stores a folder's children under the cache's rule.
void store(Cache& cache, const FileURL& folder, std::vector<FileURL> children);

// Whether a row opens no further column: everything but a folder (or a link to one, as read)
// that is not a package.
bool isLeaf(const FileURL& url);

} // namespace ColumnChildren
} // namespace qs
