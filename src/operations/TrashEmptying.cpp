#include "operations/TrashEmptying.h"

#include "operations/OperationError.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/Trash.h"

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

// Clears the immutable flag of url and everything below it; every failure is left for the
// deletion to report.
void clearLocks(const FileURL& url)
{
    walk(url, [](const FileURL& item, const struct stat& status) {
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            return; // flags are read through an open file; links and devices are not opened
        FileDescriptor file(FileSystem::current().openAt(AT_FDCWD, item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        int flags = 0;
        if (!file.isOpen() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_IMMUTABLE_FL))
            return;
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags);
    });
}

bool stillThere(const std::vector<Listing>& now, const Scope::Item& item)
{
    for (const Listing& entry : now)
        if (entry.name == item.name && entry.inode == item.inode && entry.changed == item.changed)
            return true;
    return false;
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
    for (const Scope::Item& item : confirmed.measured) {
        if (isCancelled(cancelled))
            break;
        if (!stillThere(*now, item))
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
    return outcome;
}

} // namespace qs::TrashEmptying
