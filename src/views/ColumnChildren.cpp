/*
 * Lists a folder for one column in two stages: the entries are gathered as URLs whose directory
 * flag is settled, then ordered by that flag and the collated name. isLeaf relies on the same
 * flag, so it needs no disk access. Cancellation leaves read as an exception, not as a short list.
 * Reading does not touch the cache, which is filled separately through store.
 */
#include "views/ColumnChildren.h"

#include "model/FileItemSort.h"
#include "model/FolderLink.h"
#include "model/SystemApplications.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/files/Packages.h"
#include "platform/foundation/Error.h"

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace qs::ColumnChildren {

namespace {

// The cancellation is polled every this many entries while links are looked at.
constexpr std::size_t cancellationStride = 512;

// stat follows links, so a link to a folder answers true, while a broken link or a path that
// cannot be read answers false and becomes a leaf.
bool followsToFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<FileURL> entriesOf(const FileURL& folder, bool showHidden, const CancellationToken& cancellation)
{
    const HiddenFiles hidden = showHidden ? HiddenFiles::include : HiddenFiles::skip;
    if (SystemApplications::overlay(folder)) {
        std::optional<std::vector<FileURL>> merged = SystemApplications::contents(folder, ResourceKeys {}, showHidden);
        std::vector<FileURL> urls = merged ? std::move(*merged) : std::vector<FileURL>();
        // Their directory flags may not be known: look once at each.
        for (size_t i = 0; i < urls.size(); ++i) {
            // The poll falls on entries 0, 512, 1024 and so on, so a cancelled read stops before
            // the first stat too.
            if (i % cancellationStride == 0)
                cancellation.checkCancellation();
            urls[i] = urls[i].asDirectory(followsToFolder(urls[i].path()));
        }
        return urls;
    }
    const FileURL target = FolderLink::target(folder);
    std::vector<DirectoryEntry> entries;
    try {
        entries = readDirectoryEntries(target.path(), hidden);
    } catch (const Error&) {
        return {}; // an unreadable folder is an empty column
    }
    // The listing takes no token, so a cancellation during it is first noticed here.
    cancellation.checkCancellation();
    std::vector<FileURL> urls;
    urls.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& entry = entries[i];
        if (i % cancellationStride == 0)
            cancellation.checkCancellation();
        bool isFolder = entry.type == DirectoryEntry::Type::directory;
        // For the root the prefix is empty, which gives "/etc" and not "//etc".
        if (entry.type == DirectoryEntry::Type::symbolicLink || entry.type == DirectoryEntry::Type::unknown)
            isFolder = followsToFolder((target.isRoot() ? std::string() : target.path()) + "/" + entry.name);
        urls.push_back(target.appendingPathComponent(entry.name, isFolder));
    }
    return urls;
}

} // namespace

std::vector<FileURL> read(const FileURL& folder, bool showHidden, const CancellationToken& cancellation)
{
    const std::vector<FileURL> urls = entriesOf(folder, showHidden, cancellation);
    std::vector<char> isFolder(urls.size());
    for (size_t i = 0; i < urls.size(); ++i)
        isFolder[i] = urls[i].hasDirectoryPath();
    // Collation dominates: the keys are made in parallel parts, the cancellation asked before each.
    const LocalizedStandardOrder::CollationKeys names(
        urls.size(), [&](size_t i) { return urls[i].lastPathComponentDisplay(); }, [&] { return cancellation.isCancelled(); });
    // An incomplete set of keys cannot order the names, so the read ends here and returns no
    // partly sorted column.
    if (!names.complete())
        throw CancellationError();
    std::vector<FileURL> ordered;
    ordered.reserve(urls.size());
    for (size_t position : foldersFirstOrder(isFolder, names.all()))
        ordered.push_back(urls[position]);
    return ordered;
}

void store(Cache& cache, const FileURL& folder, std::vector<FileURL> children)
{
    // The check comes before the insertion, so the cache stays within 64 folders: with 63 held the
    // new one makes 64, and the next store empties it and leaves one.
    if (cache.size() > cacheLimit - 1)
        cache.clear();
    cache[folder] = std::move(children);
}

bool isLeaf(const FileURL& url)
{
    // A package is a directory on disk but is shown as a single item, so its extension overrules
    // the directory flag.
    return !url.hasDirectoryPath() || isPackageExtension(url.pathExtension());
}

} // namespace qs::ColumnChildren
