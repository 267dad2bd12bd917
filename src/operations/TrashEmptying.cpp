#include "operations/TrashEmptying.h"

#include "operations/OperationError.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/Trash.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace qs::TrashEmptying {

namespace {

// A file left by other systems' file managers; neither counted nor deleted.
constexpr const char* kFolderSettingsFile = ".DS_Store";
constexpr const char* kFilesFolder = "files";
// st_blocks counts units of 512 bytes whatever the file system's block size.
constexpr int64_t kBlockUnit = 512;

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// A record without its item that is older than this was left by a trash that stopped: one
// under way moves its item a moment after it reserves the name.
constexpr double kOrphanRecordAge = 60;

struct Listing {
    std::string name;
    uint64_t inode = 0;
    int64_t changed = 0;
};

std::optional<std::vector<Listing>> listItems(const FileURL& filesFolder)
{
    std::vector<Listing> items;
    try {
        for (const DirectoryEntry& entry : readDirectoryEntries(filesFolder.path(), HiddenFiles::include)) {
            if (entry.name == kFolderSettingsFile)
                continue;
            struct stat status {};
            const FileURL url = filesFolder.appendingPathComponent(entry.name);
            const bool readable = FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
            if (!readable)
                status = {};
            items.push_back({entry.name, uint64_t(status.st_ino),
                             int64_t(status.st_ctim.tv_sec) * kNanosecondsPerSecond + status.st_ctim.tv_nsec});
        }
    } catch (const Error&) {
        return std::nullopt;
    }
    return items;
}

// Calls visit for url and everything below it, never following a symbolic link; unreadable
// parts are left out.
template <typename Visit>
void walk(const FileURL& url, const Visit& visit)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    visit(url, status);
    if (!S_ISDIR(status.st_mode))
        return;
    try {
        for (const DirectoryEntry& entry : readDirectoryEntries(url.path(), HiddenFiles::include))
            walk(url.appendingPathComponent(entry.name), visit);
    } catch (const Error&) {
    }
}

// Whether the item carries the immutable flag. statx reports the flag without opening the
// item; only a file system that does not report it (the attribute missing from the mask)
// is asked through an open file, and only for files and folders.
bool isImmutable(const FileURL& item, const struct statx& status)
{
    if (status.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
        return (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    if (!S_ISREG(status.stx_mode) && !S_ISDIR(status.stx_mode))
        return false; // flags are read through an open file; links and devices are not opened
    FileDescriptor file(FileSystem::current().openAt(AT_FDCWD, item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    int flags = 0;
    return file.isOpen() && ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
}

void clearImmutableFlag(const FileURL& item)
{
    FileDescriptor file(FileSystem::current().openAt(AT_FDCWD, item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    int flags = 0;
    if (!file.isOpen() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return;
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags);
}

// Clears the immutable flag of url and everything below it, never following a symbolic link;
// every failure is left for the deletion to report. Keeps its own stack of folders, so a deep
// tree is safe.
void clearLocks(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    std::vector<FileURL> pending{url};
    while (!pending.empty()) {
        const FileURL item = std::move(pending.back());
        pending.pop_back();
        struct statx status {};
        if (fs.statxAt(AT_FDCWD, item.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &status) != 0)
            continue;
        if (isImmutable(item, status))
            clearImmutableFlag(item);
        if (!S_ISDIR(status.stx_mode))
            continue;
        try {
            for (const DirectoryEntry& entry : readDirectoryEntries(item.path(), HiddenFiles::include))
                pending.push_back(item.appendingPathComponent(entry.name));
        } catch (const Error&) {
        }
    }
}

// The items listed now, by name, so each measured item is found in one look-up.
using ListingIndex = std::unordered_map<std::string, Listing>;

ListingIndex indexByName(const std::vector<Listing>& listing)
{
    ListingIndex index;
    index.reserve(listing.size());
    for (const Listing& entry : listing)
        index.emplace(entry.name, entry);
    return index;
}

bool stillThere(const ListingIndex& now, const Scope::Item& item)
{
    const auto found = now.find(item.name);
    return found != now.end() && found->second.inode == item.inode && found->second.changed == item.changed;
}

} // namespace

std::optional<Scope> scope(const FileURL& trashFolder)
{
    const FileURL filesFolder = trashFolder.appendingPathComponent(std::string(kFilesFolder), true);
    const auto items = listItems(filesFolder);
    if (!items)
        return std::nullopt;
    Scope result;
    for (const Listing& item : *items) {
        result.measured.push_back({item.name, item.inode, item.changed});
        walk(filesFolder.appendingPathComponent(item.name), [&](const FileURL&, const struct stat& status) {
            if (S_ISREG(status.st_mode))
                result.bytes += int64_t(status.st_blocks) * kBlockUnit;
        });
    }
    result.items = int(result.measured.size());
    return result;
}

Outcome empty(const FileURL& trashFolder, const Scope& confirmed, const IsCancelled& cancelled)
{
    Outcome outcome;
    const FileURL filesFolder = trashFolder.appendingPathComponent(std::string(kFilesFolder), true);
    const auto now = listItems(filesFolder);
    if (!now) {
        outcome.failures << QStringLiteral("The Trash could not be read.");
        return outcome;
    }
    const ListingIndex listed = indexByName(*now);
    for (const Scope::Item& item : confirmed.measured) {
        if (isCancelled(cancelled))
            break;
        if (!stillThere(listed, item))
            continue;
        const FileURL url = filesFolder.appendingPathComponent(item.name);
        clearLocks(url);
        try {
            FileSystemRemoval::removeItem(url);
            Trash::current().forgetItem(url);
            ++outcome.removed;
        } catch (...) {
            outcome.failures << OperationErrors::displayName(item.name) + QStringLiteral(": ")
                    + OperationErrors::localizedDescription(std::current_exception());
        }
    }
    if (!isCancelled(cancelled))
        Trash::current().forgetOrphanRecords(trashFolder, kOrphanRecordAge);
    return outcome;
}

} // namespace qs::TrashEmptying
