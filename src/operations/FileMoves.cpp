#include "operations/FileMoves.h"

#include "operations/OperationError.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <cerrno>
#include <set>
#include <unordered_map>

#include <fcntl.h>

namespace qs::FileMoves {

namespace {

struct Entry {
    FileURL source;
    std::string key;
    bool isFolder = false;
};

bool readStatus(const FileURL& url, struct stat& status)
{
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The source's parent with links resolved, plus its own name: a link stays a link. Each
// parent is resolved once (resolvedParents, by path): the sources of a command mostly share one.
std::string sourceKey(const FileURL& source, std::unordered_map<std::string, FileURL>& resolvedParents)
{
    const FileURL parent = source.deletingLastPathComponent();
    auto resolved = resolvedParents.find(parent.path());
    if (resolved == resolvedParents.end())
        resolved = resolvedParents.emplace(parent.path(), parent.resolvingSymlinks()).first;
    return resolved->second.appendingPathComponent(source.lastPathComponent()).standardized().path();
}

std::string parentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool liesInsideFolder(const std::string& key, const std::set<std::string>& folderKeys)
{
    std::string path = key;
    for (;;) {
        if (path.empty() || path == "/")
            return false;
        const std::string up = parentPath(path);
        if (up == path)
            return false;
        path = up;
        if (folderKeys.count(path))
            return true;
    }
}

// Whether path or one of its ancestors is the folder whose status is given, by device and
// inode. A bind mount, or a second mount of one file system, shows a folder under a path that
// no comparison of texts relates to the first: copying the folder into itself that way would
// never end.
bool hasAncestorWithIdentity(const FileURL& path, const struct stat& folder)
{
    FileSystem& fs = FileSystem::current();
    std::string current = path.resolvingSymlinks().standardized().path();
    for (;;) {
        struct stat status {};
        if (fs.statAt(AT_FDCWD, current.c_str(), &status, 0) == 0 && status.st_dev == folder.st_dev
            && status.st_ino == folder.st_ino)
            return true;
        const std::string up = parentPath(current);
        if (up.empty() || up == current)
            return false;
        current = up;
    }
}

bool isSameOrInsideText(const FileURL& path, const FileURL& folder)
{
    const std::string s = folder.resolvingSymlinks().standardized().path();
    const std::string d = path.resolvingSymlinks().standardized().path();
    const std::string prefix = s == "/" ? s : s + "/";
    return d == s || d.rfind(prefix, 0) == 0;
}

} // namespace

std::vector<FileURL> normalizedSources(const std::vector<FileURL>& sources)
{
    std::vector<Entry> entries;
    std::set<std::string> seen;
    std::unordered_map<std::string, FileURL> resolvedParents;
    for (const FileURL& source : sources) {
        Entry entry{source, sourceKey(source, resolvedParents)};
        if (!seen.insert(entry.key).second)
            continue;
        struct stat status {};
        entry.isFolder = readStatus(source, status) && S_ISDIR(status.st_mode);
        entries.push_back(std::move(entry));
    }
    std::set<std::string> folderKeys;
    for (const Entry& entry : entries)
        if (entry.isFolder)
            folderKeys.insert(entry.key);
    std::vector<FileURL> kept;
    for (const Entry& entry : entries)
        if (!liesInsideFolder(entry.key, folderKeys))
            kept.push_back(entry.source);
    return kept;
}

bool entryExists(const FileURL& url)
{
    struct stat status {};
    return readStatus(url, status);
}

void validateDestination(const FileURL& source, const FileURL& destinationFolder)
{
    struct stat status {};
    if (!readStatus(source, status))
        throwPosixError(errno, source.path());
    if (!S_ISDIR(status.st_mode))
        return;
    if (isSameOrInsideText(destinationFolder, source) || hasAncestorWithIdentity(destinationFolder, status))
        throw OperationErrors::transferIntoItself();
}

bool isSameOrInside(const FileURL& path, const FileURL& folder)
{
    if (isSameOrInsideText(path, folder))
        return true;
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, folder.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode)
        && hasAncestorWithIdentity(path, status);
}

std::string fittedName(const std::string& base, const std::string& suffix, const std::string& extension)
{
    const std::string tail = suffix + (extension.empty() ? std::string() : "." + extension);
    if (base.size() + tail.size() <= maxNameBytes)
        return base + tail;
    // An extension too long to keep beside the suffix is shortened with the rest of the name.
    if (tail.size() >= maxNameBytes)
        return fittedName(base + (extension.empty() ? std::string() : "." + extension), suffix, {});
    size_t cut = maxNameBytes - tail.size();
    // Never half a character: the bytes that continue a UTF-8 sequence go with its start.
    constexpr unsigned char continuationMask = 0xC0;
    constexpr unsigned char continuationBits = 0x80;
    const size_t lowest = cut > 3 ? cut - 3 : 0;
    while (cut > lowest && (static_cast<unsigned char>(base[cut]) & continuationMask) == continuationBits)
        --cut;
    return base.substr(0, cut) + tail;
}

FileURL uniqueDestination(const FileURL& source, const FileURL& folder)
{
    const std::string name = source.lastPathComponent();
    FileURL candidate = folder.appendingPathComponent(name);
    if (!entryExists(candidate))
        return candidate;
    const std::string extension = source.pathExtension();
    const std::string base = source.deletingPathExtension().lastPathComponent();
    for (long n = 1;; ++n) {
        candidate = folder.appendingPathComponent(fittedName(base, n == 1 ? " copy" : " copy " + std::to_string(n), extension));
        if (!entryExists(candidate))
            return candidate;
    }
}

} // namespace qs::FileMoves
