// Moving an item to the Trash:
//   choose the bin   (home trash on the same file system, else the volume's own trash folder)
//   reserve a name   (info/NAME.trashinfo created with O_EXCL; a taken name tries the next one)
//   write the record (original path, percent-encoded, and the deletion date)
//   move             (rename that never replaces into files/NAME; on failure the record goes)
//   folder sizes     (the trash folder's directorysizes cache learns a trashed folder)
#include "platform/files/Trash.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemMoves.h"
#include "platform/files/PosixError.h"
#include "platform/files/TrashDirectorySizes.h"
#include "platform/files/TrashInfo.h"
#include "platform/foundation/ApplicationSupport.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

namespace {

// Trash folders are private to their user.
constexpr mode_t kTrashFolderMode = 0700;
constexpr mode_t kInfoFileMode = 0600;
// Names tried for one item before giving up ("name", "name 2", ... "name 10000"): far more
// than a real trash holds of one name, and a bound for a folder full of stale records.
constexpr int kNameAttempts = 10000;
// A .trashinfo is a few lines; a larger file in the info folder is not one of ours.
constexpr size_t kLargestInfoFile = 64 << 10;

// The longest file name (bytes) the file systems of Linux accept.
constexpr size_t kLongestName = NAME_MAX;

const std::string kFilesFolder = "files";
const std::string kInfoFolder = "info";
const std::string kAdministratorTrash = ".Trash";

std::atomic<Trash*> installed{nullptr};

bool lstatOf(const FileURL& url, struct stat& status)
{
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The device of the item, or of the folder it would be in when it is gone.
dev_t deviceOf(const FileURL& item)
{
    struct stat status {};
    if (lstatOf(item, status))
        return status.st_dev;
    const FileURL parent = item.deletingLastPathComponent();
    if (FileSystem::current().statAt(AT_FDCWD, parent.c_str(), &status, 0) != 0)
        throwPosixError(errno, item.path());
    return status.st_dev;
}

// The device of a folder that may not exist yet: that of its nearest existing ancestor.
std::optional<dev_t> deviceOfNearest(FileURL folder)
{
    for (;;) {
        struct stat status {};
        if (FileSystem::current().statAt(AT_FDCWD, folder.c_str(), &status, 0) == 0)
            return status.st_dev;
        if (folder.isRoot())
            return std::nullopt;
        folder = folder.deletingLastPathComponent();
    }
}

// A real folder (not a link to one) owned by the user: the only kind a trash may use.
bool isPrivateFolder(const FileURL& url, uid_t uid)
{
    struct stat status {};
    return lstatOf(url, status) && S_ISDIR(status.st_mode) && status.st_uid == uid;
}

void makeFolder(const FileURL& url)
{
    if (FileSystem::current().mkdirAt(AT_FDCWD, url.c_str(), kTrashFolderMode) != 0 && errno != EEXIST)
        throwPosixError(errno, url.path());
}

void makeFolders(const FileURL& url)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, 0) == 0)
        return;
    if (!url.isRoot())
        makeFolders(url.deletingLastPathComponent());
    makeFolder(url);
}

// Drops whole UTF-8 sequences from the end of text until it is at most size bytes long.
std::string truncated(const std::string& text, size_t size)
{
    if (text.size() <= size)
        return text;
    size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // text[end] continues a sequence that would be cut
    return text.substr(0, end);
}

// The name tried in the trash: the item's own, then "name 2.ext", "name 3.ext", ...; the part
// before the extension is shortened when the info file's name would exceed the longest name a
// folder can hold (the record keeps the full original path).
std::string candidateName(const std::string& name, int attempt)
{
    std::string extension = FileURL::fromPath("/" + name).pathExtension();
    std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    if (!extension.empty())
        extension = "." + extension;
    const std::string number = attempt == 1 ? std::string() : " " + std::to_string(attempt);
    const size_t room = kLongestName - std::char_traits<char>::length(TrashInfo::extension);
    if (extension.size() + number.size() >= room)
        extension.clear();
    stem = truncated(stem, room - std::min(room, extension.size() + number.size()));
    if (stem.empty())
        stem = "item";
    return stem + number + extension;
}

bool writeAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = FileSystem::current().write(fd, data.data() + written, data.size() - written);
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        written += size_t(count);
    }
    return true;
}

std::optional<std::string> readInfoFile(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NOFOLLOW));
    if (!file.isOpen())
        return std::nullopt;
    std::string contents(kLargestInfoFile + 1, '\0');
    size_t total = 0;
    for (;;) {
        const ssize_t count = fs.read(file.get(), contents.data() + total, contents.size() - total);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += size_t(count);
        if (total > kLargestInfoFile)
            return std::nullopt;
    }
    contents.resize(total);
    return contents;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Creates the info file exclusively and writes it; answers false when the name is taken.
// Throws any other failure, with nothing left behind.
bool reserve(const FileURL& infoFile, const std::string& contents)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor file(fs.openAt(AT_FDCWD, infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kInfoFileMode));
    if (!file.isOpen()) {
        if (errno == EEXIST)
            return false;
        throwPosixError(errno, infoFile.path());
    }
    int error = writeAll(file.get(), contents) ? 0 : errno;
    if (file.closeChecked() != 0 && error == 0)
        error = errno;
    if (error == 0)
        return true;
    fs.unlinkAt(AT_FDCWD, infoFile.c_str(), 0);
    throwPosixError(error, infoFile.path());
}

// Walks up from the item's folder to the last folder on the same device: its mount point.
std::optional<FileURL> mountPointOf(const FileURL& item)
{
    FileURL folder = item.deletingLastPathComponent().resolvingSymlinks();
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, folder.c_str(), &status, 0) != 0)
        return std::nullopt;
    const dev_t device = status.st_dev;
    while (!folder.isRoot()) {
        const FileURL parent = folder.deletingLastPathComponent();
        if (FileSystem::current().statAt(AT_FDCWD, parent.c_str(), &status, 0) != 0 || status.st_dev != device)
            break;
        folder = parent;
    }
    return folder.asDirectory();
}

} // namespace

struct Trash::Bin {
    FileURL folder;
    FileURL top; // what relative Path values are relative to
    bool isHome = false;
};

TrashLocations TrashLocations::standard()
{
    TrashLocations locations;
    locations.homeTrash = ApplicationSupport::dataHome().appendingPathComponent(std::string("Trash"), true);
    locations.topDirectory = mountPointOf;
    locations.uid = ::getuid();
    return locations;
}

Trash::Trash(TrashLocations locations) : locations_(std::move(locations)) {}

Trash& Trash::current()
{
    if (Trash* trash = installed.load(std::memory_order_acquire))
        return *trash;
    static Trash standard(TrashLocations::standard());
    return standard;
}

Trash* Trash::install(Trash* trash)
{
    return installed.exchange(trash, std::memory_order_acq_rel);
}

Trash::Bin Trash::binFor(const FileURL& item, bool create) const
{
    const dev_t device = deviceOf(item);
    const FileURL& home = locations_.homeTrash;
    if (deviceOfNearest(home) == device) {
        if (create) {
            makeFolders(home.appendingPathComponent(kFilesFolder, true));
            makeFolders(home.appendingPathComponent(kInfoFolder, true));
        }
        return {home, home.deletingLastPathComponent(), true};
    }

    const std::optional<FileURL> top = locations_.topDirectory ? locations_.topDirectory(item) : std::nullopt;
    if (!top)
        throwPosixError(EXDEV, item.path());
    const std::string uid = std::to_string(locations_.uid);
    Bin bin{top->appendingPathComponent(kAdministratorTrash + "-" + uid, true), *top, false};

    // A shared .Trash made by the administrator counts only as a real folder with the sticky
    // bit: anything else could let another user read or swap what is trashed into it.
    const FileURL shared = top->appendingPathComponent(kAdministratorTrash, true);
    struct stat status {};
    if (lstatOf(shared, status) && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        const FileURL own = shared.appendingPathComponent(uid, true);
        if (create && !lstatOf(own, status))
            FileSystem::current().mkdirAt(AT_FDCWD, own.c_str(), kTrashFolderMode);
        if (isPrivateFolder(own, locations_.uid))
            bin.folder = own;
    }
    if (!create)
        return bin;

    if (bin.folder.lastPathComponent() != uid)
        makeFolder(bin.folder);
    if (!isPrivateFolder(bin.folder, locations_.uid))
        throwPosixError(EPERM, bin.folder.path());
    makeFolder(bin.folder.appendingPathComponent(kFilesFolder, true));
    makeFolder(bin.folder.appendingPathComponent(kInfoFolder, true));
    if (deviceOfNearest(bin.folder) != device)
        throwPosixError(EXDEV, item.path());
    return bin;
}

void Trash::makeHomeTrashFolders() const
{
    makeFolders(locations_.homeTrash.appendingPathComponent(kFilesFolder, true));
    makeFolders(locations_.homeTrash.appendingPathComponent(kInfoFolder, true));
}

FileURL Trash::trashFolderFor(const FileURL& item, bool create) const
{
    return binFor(item, create).folder;
}

std::string Trash::recordedPath(const Bin& bin, const FileURL& item) const
{
    if (bin.isHome)
        return item.standardized().path();
    // On a volume the path is kept relative to its top, so it still holds when the volume is
    // mounted elsewhere.
    const std::string path =
        item.deletingLastPathComponent().resolvingSymlinks().appendingPathComponent(item.lastPathComponent()).path();
    const std::string top = bin.top.resolvingSymlinks().path();
    const std::string prefix = top == "/" ? top : top + "/";
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

std::optional<FileURL> Trash::trashItem(const FileURL& item, const std::optional<FileURL>& origin,
                                        const Reserving& reserving)
{
    const Bin bin = binFor(item, true);
    const std::string contents = TrashInfo::format(recordedPath(bin, origin.value_or(item)), std::time(nullptr));
    const FileURL files = bin.folder.appendingPathComponent(kFilesFolder, true);
    const FileURL info = bin.folder.appendingPathComponent(kInfoFolder, true);
    struct stat status {};
    const bool isFolder = lstatOf(item, status) && S_ISDIR(status.st_mode);

    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const std::string name = candidateName(item.lastPathComponent(), attempt);
        const FileURL infoFile = info.appendingPathComponent(name + TrashInfo::extension);
        if (reserving)
            reserving(infoFile);
        if (!reserve(infoFile, contents))
            continue;
        const FileURL target = files.appendingPathComponent(name, isFolder);
        try {
            FileSystemMoves::moveItem(item, target);
        } catch (const Error& error) {
            FileSystem::current().unlinkAt(AT_FDCWD, infoFile.c_str(), 0);
            if (error.posixCode() == EEXIST)
                continue; // an item without a record holds the name
            throw;
        }
        if (isFolder)
            TrashDirectorySizes::record(bin.folder, name);
        return target;
    }
    throwPosixError(EEXIST, item.path());
}

void Trash::restoreItem(const FileURL& trashedItem, const FileURL& destination)
{
    FileSystemMoves::moveItem(trashedItem, destination);
    forgetItem(trashedItem);
}

std::optional<FileURL> Trash::trashFolderHolding(const FileURL& url) const
{
    const FileURL files = url.deletingLastPathComponent();
    if (url.isRoot() || files.lastPathComponent() != kFilesFolder || files.isRoot())
        return std::nullopt;
    if (!topOfBin(files.deletingLastPathComponent()))
        return std::nullopt;
    return files.deletingLastPathComponent().asDirectory();
}

std::optional<FileURL> Trash::topOfBin(const FileURL& trashFolder) const
{
    const FileURL folder = trashFolder.standardized();
    const std::string uid = std::to_string(locations_.uid);
    if (folder.path() == locations_.homeTrash.standardized().path())
        return folder.deletingLastPathComponent();
    if (folder.lastPathComponent() == kAdministratorTrash + "-" + uid)
        return folder.deletingLastPathComponent();
    if (folder.lastPathComponent() == uid
        && folder.deletingLastPathComponent().lastPathComponent() == kAdministratorTrash)
        return folder.deletingLastPathComponent().deletingLastPathComponent();
    return std::nullopt;
}

void Trash::forgetItem(const FileURL& formerTrashedItem)
{
    const std::optional<FileURL> folder = trashFolderHolding(formerTrashedItem);
    if (!folder)
        return;
    const std::string name = formerTrashedItem.lastPathComponent();
    const FileURL infoFile =
        folder->appendingPathComponent(kInfoFolder, true).appendingPathComponent(name + TrashInfo::extension);
    FileSystem::current().unlinkAt(AT_FDCWD, infoFile.c_str(), 0);
    TrashDirectorySizes::forget(*folder, name);
}

int Trash::forgetOrphanRecords(const FileURL& trashFolder, double minimumAge) const
{
    FileSystem& fs = FileSystem::current();
    const FileURL info = trashFolder.appendingPathComponent(kInfoFolder, true);
    const FileURL files = trashFolder.appendingPathComponent(kFilesFolder, true);
    FileDescriptor folder(fs.openAt(AT_FDCWD, info.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!folder.isOpen() || fs.readDirectory(folder.get(), names) != 0)
        return 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::string extension = TrashInfo::extension;
    int removed = 0;
    for (const std::string& infoName : names) {
        if (!endsWith(infoName, extension) || infoName.size() == extension.size())
            continue;
        const std::string name = infoName.substr(0, infoName.size() - extension.size());
        struct stat status {};
        if (lstatOf(files.appendingPathComponent(name), status) || errno != ENOENT)
            continue;
        if (fs.statAt(folder.get(), infoName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
            || double(now.tv_sec - status.st_mtim.tv_sec) < minimumAge)
            continue;
        if (fs.unlinkAt(folder.get(), infoName.c_str(), 0) == 0)
            ++removed;
        TrashDirectorySizes::forget(trashFolder, name);
    }
    return removed;
}

void Trash::followRename(const FileURL& from, const FileURL& to)
{
    const std::optional<FileURL> folder = trashFolderHolding(from);
    if (!folder || trashFolderHolding(to) != folder || from.lastPathComponent() == to.lastPathComponent())
        return;
    const FileURL info = folder->appendingPathComponent(kInfoFolder, true);
    const FileURL oldInfo = info.appendingPathComponent(from.lastPathComponent() + TrashInfo::extension);
    const FileURL newInfo = info.appendingPathComponent(to.lastPathComponent() + TrashInfo::extension);
    try {
        FileSystemMoves::moveItem(oldInfo, newInfo);
    } catch (const Error& error) {
        if (error.posixCode() != EEXIST)
            return;
        FileSystem::current().unlinkAt(AT_FDCWD, newInfo.c_str(), 0);
        try {
            FileSystemMoves::moveItem(oldInfo, newInfo);
        } catch (const Error&) {
            return;
        }
    }
    struct stat status {};
    TrashDirectorySizes::forget(*folder, from.lastPathComponent());
    if (lstatOf(to, status) && S_ISDIR(status.st_mode))
        TrashDirectorySizes::record(*folder, to.lastPathComponent());
}

std::optional<TrashEntry> Trash::readEntry(const FileURL& trashFolder, const std::string& name) const
{
    const FileURL infoFile = trashFolder.appendingPathComponent(kInfoFolder, true)
                                 .appendingPathComponent(name + TrashInfo::extension);
    const auto text = readInfoFile(infoFile);
    const auto contents = text ? TrashInfo::parse(*text) : std::nullopt;
    if (!contents || contents->path.empty())
        return std::nullopt;
    const FileURL top = topOfBin(trashFolder).value_or(trashFolder.deletingLastPathComponent());
    const std::string original =
        contents->path[0] == '/' ? contents->path : top.appendingPathComponent(contents->path).path();
    return TrashEntry{trashFolder.appendingPathComponent(kFilesFolder, true).appendingPathComponent(name), infoFile,
                      original, contents->deletionDate};
}

std::optional<TrashEntry> Trash::entry(const FileURL& trashedItem) const
{
    const std::optional<FileURL> folder = trashFolderHolding(trashedItem);
    if (!folder)
        return std::nullopt;
    return readEntry(*folder, trashedItem.lastPathComponent());
}

std::vector<TrashEntry> Trash::entries(const FileURL& trashFolder) const
{
    std::vector<TrashEntry> found;
    FileSystem& fs = FileSystem::current();
    const FileURL info = trashFolder.appendingPathComponent(kInfoFolder, true);
    FileDescriptor folder(fs.openAt(AT_FDCWD, info.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!folder.isOpen() || fs.readDirectory(folder.get(), names) != 0)
        return found;
    const std::string extension = TrashInfo::extension;
    for (const std::string& infoName : names) {
        if (!endsWith(infoName, extension) || infoName.size() == extension.size())
            continue;
        if (auto entry = readEntry(trashFolder, infoName.substr(0, infoName.size() - extension.size())))
            found.push_back(std::move(*entry));
    }
    return found;
}

} // namespace qs
