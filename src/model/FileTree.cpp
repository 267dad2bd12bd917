#include "model/FileTree.h"

#include "model/FileItemSort.h"
#include "model/FolderLink.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <unordered_set>

namespace qs::FileTree {

namespace {

struct QueuedFolder {
    FileURL url;
    int depth = 1;
};

// A folder as the file system knows it, whatever path led to it.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderIdentityHash {
    size_t operator()(const FolderIdentity& identity) const
    {
        return std::hash<uint64_t>()(identity.inode) ^ (std::hash<uint64_t>()(identity.device) << 1);
    }
};

using QueuedIdentities = std::unordered_set<FolderIdentity, FolderIdentityHash>;

FolderIdentity identityOf(const FileStatus& status)
{
    return {status.device, status.inode};
}

// The sorted records of a folder's entries, read through its link target; an unreadable
// folder has none. Throws CancellationError when the walk is cancelled inside the folder.
std::vector<FileItem> listFolder(const FileURL& folder, HiddenFiles hidden, FileSortKey sortKey, bool ascending,
    const CancellationToken& cancellation)
{
    try {
        return sorted(FileItem::makeCancellableListing(FolderLink::target(folder), hidden, cancellation), sortKey, ascending, false);
    } catch (const Error&) {
        return {};
    }
}

bool descends(int depth, std::optional<int> maxDepth)
{
    return !maxDepth || depth < *maxDepth;
}

// Queues the children that are folders, not packages, not symbolic links and not already
// queued. The link test is read afresh of each candidate (a record of a link to a folder says
// "folder"); a candidate whose status cannot be read counts as no link and is queued.
void queueSubfolders(const std::vector<FileItem>& children, int depth, std::vector<QueuedFolder>& queue,
    QueuedIdentities& queued)
{
    for (const FileItem& child : children) {
        if (!child.isDirectory || child.isPackage)
            continue;
        if (const auto values = readResourceValues(child.url, ResourceKey::isSymbolicLink)) {
            if (values->isSymbolicLink.value_or(false))
                continue;
            if (!queued.insert(identityOf(values->status)).second)
                continue;
        }
        queue.push_back({child.url, depth});
    }
}

} // namespace

Expansion expansion(const std::vector<FileURL>& roots, std::optional<int> maxDepth, bool showHidden,
    FileSortKey sortKey, bool ascending, int entryLimit, const std::function<bool()>& isCancelled)
{
    Expansion result;
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    const CancellationToken cancellation(cancelled);
    const HiddenFiles hidden = showHidden ? HiddenFiles::include : HiddenFiles::skip;

    // Every root is listed, even one that leads to a folder already given; what the roots
    // lead to is remembered first, so that no root is listed again as another one's child.
    std::vector<QueuedFolder> queue;
    QueuedIdentities queued;
    for (const FileURL& root : roots) {
        queue.push_back({root, 1});
        if (const auto status = readFileStatus(root.path(), FollowLinks::yes))
            queued.insert(identityOf(*status));
    }

    int64_t entryCount = 0;
    // The queue grows while it is walked; positions stay valid where references would not.
    for (size_t position = 0; position < queue.size(); ++position) {
        if (cancelled())
            return result;
        if (entryCount >= entryLimit) {
            result.truncated = true;
            return result;
        }
        const QueuedFolder folder = queue[position];
        std::vector<FileItem> children;
        try {
            children = listFolder(folder.url, hidden, sortKey, ascending, cancellation);
        } catch (const CancellationError&) {
            // The folder was not read to its end: it is left out rather than recorded empty,
            // so that every recorded folder holds all its children.
            return result;
        }
        entryCount += int64_t(children.size());
        if (descends(folder.depth, maxDepth))
            queueSubfolders(children, folder.depth + 1, queue, queued);
        result.listings.push_back({folder.url, std::move(children)});
    }
    return result;
}

} // namespace qs::FileTree
