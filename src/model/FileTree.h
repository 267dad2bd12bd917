#pragma once

#include "model/FileItem.h"
#include "model/FileSortKey.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/FileURL.h"

#include <functional>
#include <optional>
#include <vector>

namespace qs {

// Opening many folders of the list view at once: a background walk that lists folder after
// folder, level by level, and hands back every listing in one piece.
namespace FileTree {

// The facts the list tree reads of every entry of a folder it lists. A directory read here
// prefetches nothing: each record reads these (among its own facts) in its single request.
inline constexpr ResourceKeys keys = {ResourceKey::isDirectory, ResourceKey::contentModificationDate,
    ResourceKey::fileSize, ResourceKey::tagNames};

struct Listing {
    FileURL folder; // as it was queued: a root as passed in, or a child's URL
    std::vector<FileItem> children; // complete and sorted
};

struct Expansion {
    // One entry per folder listed, in the order the folders were listed.
    std::vector<Listing> listings;
    // The walk stopped at the entry limit while folders were still waiting to be listed.
    bool truncated = false;
};

// Lists the roots (depth 1, in the given order) and, breadth-first, the folders below them
// down to maxDepth (nothing: no limit; folders at depth d are descended only when d is below
// it). Packages and symbolic links are listed as entries but never descended into, and a
// folder already queued (the same folder reached again, say through a bind mount or through a
// root that leads into another) is not queued twice, so the walk always ends. No folder is
// started once entryLimit entries are listed; a folder once started is listed in full.
// isCancelled is asked before each folder and every few hundred entries inside one; a
// cancelled walk returns the folders finished so far with truncated false. Unreadable folders
// are listed with no children. Synchronous: meant for a background task.
Expansion expansion(const std::vector<FileURL>& roots, std::optional<int> maxDepth, bool showHidden,
    FileSortKey sortKey, bool ascending, int entryLimit, const std::function<bool()>& isCancelled);

} // namespace FileTree
} // namespace qs
