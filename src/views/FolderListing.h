#pragma once

#include "model/FileItem.h"
#include "model/FileListNode.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/FileURL.h"
#include "settings/FolderViewStyle.h"
#include "views/NavigationJob.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace qs {

// The background reads of a navigation: what its target is, then, for a folder, its entries
// and its own view style side by side. None touches pane state; all run on the task pool.
namespace FolderListing {

// Resolves a folder link and reads whether the target is a folder (and a package). Never
// throws: a place that cannot be read answers Kind::unreadable with the error's text.
NavigationTarget target(const FileURL& url);

// The folder's items, folders first by name, without the engine's staging folders: the
// merged iCloud Drive for its documents folder, the merged application folders for theirs,
// else the folder's own entries (whose abandoned staging folders are swept on the way). A
// mount point inside the folder that does not answer in time is listed as waiting, and
// mountAnsweredLate runs (on another thread) once it answers. Throws the listing's Error, or
// CancellationError when the token is cancelled.
std::vector<FileItem> list(const FileURL& folder, bool showHidden, const CancellationToken& cancellation,
    std::function<void()> mountAnsweredLate = {});

// A fresh list-tree node for every item, in the items' order, and the same nodes by URL. Made
// with the listing, off the main thread, so that showing a large folder anew costs the main
// thread neither allocations nor lookups.
std::vector<FileListNodePtr> nodesFor(const std::vector<FileItem>& items);
std::unordered_map<FileURL, FileListNodePtr> registryOf(const std::vector<FileListNodePtr>& nodes);

// The style the folder's settings give it; empty when refreshing in place (the pane keeps
// its own) or when no store names one.
FolderViewStyle style(const FileURL& folder, bool refreshingInPlace);

} // namespace FolderListing
} // namespace qs
