/*
 * Reads folders with readdir and hands their entries out as structs, URLs, batches or callback
 * calls. Each reader runs the same loop, forEachEntry, which owns the directory stream, filters
 * names and reports an errno; the functions on top differ in what they collect and in whether they
 * throw that errno or return it. For batches the caller opens the folder first with openDirectory
 * and keeps that descriptor open while readDirectoryBatches works through a duplicate.
 */
#include "platform/files/DirectoryListing.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"
#include "platform/foundation/Error.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace qs {

namespace {

int openForReading(const std::string& path)
{
    // O_DIRECTORY makes opening anything but a folder fail with ENOTDIR, and O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    return LongPath::at(path, [](int dirFd, const char* relative) {
        return FileSystem::current().openAt(dirFd, relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
}

// Closes the directory stream however the reading ends.
struct DirectoryStream {
    DIR* dir = nullptr;
    explicit DirectoryStream(const std::string& path) { adopt(openForReading(path)); }
    // Reads a folder the caller keeps open, through a duplicate of its descriptor.
    explicit DirectoryStream(int folderFd) { adopt(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)); }
    ~DirectoryStream()
    {
        if (dir)
            ::closedir(dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

private:
    // Takes ownership of fd: once fdopendir succeeds, closedir closes it too. On failure dir stays
    // null and errno tells why, which forEachEntry reads right after construction.
    void adopt(int fd)
    {
        if (fd < 0)
            return;
        dir = ::fdopendir(fd);
        if (!dir) {
            // close may overwrite errno, so the reason fdopendir failed is kept across it.
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    }
};

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

DirectoryEntry::Type entryType(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return DirectoryEntry::Type::regular;
    case DT_DIR:
        return DirectoryEntry::Type::directory;
    case DT_LNK:
        return DirectoryEntry::Type::symbolicLink;
    case DT_UNKNOWN:
        return DirectoryEntry::Type::unknown;
    default:
        return DirectoryEntry::Type::other;
    }
}

// Calls visit(entry) for each wanted entry of the folder (a path, or a descriptor kept open)
// until it returns false. Returns errno, 0 on success.
template <typename Folder, typename Visit>
int forEachEntry(const Folder& folder, HiddenFiles hidden, Visit visit)
{
    DirectoryStream stream(folder);
    if (!stream.dir)
        return errno ? errno : EIO;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared before each
        // call tells them apart, since the visitor may have left one set.
        errno = 0;
        const dirent* entry = ::readdir(stream.dir);
        if (!entry)
            return errno;
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (hidden == HiddenFiles::skip && entry->d_name[0] == '.')
            continue;
        // Stopping early counts as success, so callers that need to know must remember it
        // themselves.
        if (!visit(*entry))
            return 0;
    }
}

} // namespace

std::vector<DirectoryEntry> readDirectoryEntries(const std::string& path, HiddenFiles hidden)
{
    std::vector<DirectoryEntry> entries;
    const int error = forEachEntry(path, hidden, [&](const dirent& entry) {
        // The name is copied here because the dirent is only good until the next readdir.
        entries.push_back({entry.d_name, entryType(entry.d_type)});
        return true;
    });
    if (error != 0)
        throw Error::posix(error, path);
    return entries;
}

std::vector<FileURL> contentsOfDirectory(const FileURL& directory, HiddenFiles hidden)
{
    std::vector<FileURL> urls;
    const int error = forEachEntry(directory.path(), hidden, [&](const dirent& entry) {
        urls.push_back(directory.appendingPathComponent(std::string(entry.d_name), entry.d_type == DT_DIR));
        return true;
    });
    if (error != 0)
        throw Error::posix(error, directory.path());
    return urls;
}

FileDescriptor openDirectory(const FileURL& directory)
{
    FileDescriptor folder(openForReading(directory.path()));
    if (!folder.isOpen())
        throw Error::posix(errno ? errno : EIO, directory.path());
    return folder;
}

void DirectoryBatch::reserve(size_t entries, size_t nameBytes)
{
    entries_.reserve(entries);
    names_.reserve(nameBytes);
}

void DirectoryBatch::append(std::string_view name, bool isDirectory)
{
    // The start is the buffer's length before the name goes in, so this must precede the append
    // below: "a.txt" then "bin" give starts 0 and 5, lengths 5 and 3.
    entries_.push_back({uint32_t(names_.size()), uint32_t(name.size()), isDirectory});
    names_.append(name);
}

// With a batchSize of 1000, a folder of 2500 entries arrives as 1000, 1000 and 500; an empty
// folder never calls take. If reading fails midway, full batches have already been handed over and
// the unfinished one is dropped with the throw.
void readDirectoryBatches(int folderFd, const FileURL& directory, HiddenFiles hidden, size_t batchSize,
    const std::function<bool(DirectoryBatch&& batch)>& take)
{
    // Room for names of about this length, so that few batches grow their buffer.
    constexpr size_t typicalNameBytes = 32;
    DirectoryBatch batch;
    bool taking = true;
    const int error = forEachEntry(folderFd, hidden, [&](const dirent& entry) {
        if (batch.empty())
            batch.reserve(batchSize, batchSize * typicalNameBytes);
        batch.append(entry.d_name, entry.d_type == DT_DIR);
        // The exchange leaves an empty batch behind, so the next entry reserves a fresh buffer.
        if (batch.size() == batchSize)
            taking = take(std::exchange(batch, {}));
        return taking;
    });
    if (error != 0)
        throw Error::posix(error, directory.path());
    if (taking && !batch.empty())
        take(std::move(batch));
}

int visitDirectoryEntries(const std::string& path, HiddenFiles hidden, const std::function<bool(const DirectoryEntry&)>& visit)
{
    // The entry is a temporary that lives for one call; a visitor must copy what it wants to keep.
    return forEachEntry(path, hidden, [&](const dirent& entry) { return visit({entry.d_name, entryType(entry.d_type)}); });
}

bool directoryHasEntries(const std::string& path, HiddenFiles hidden, bool* readable)
{
    bool found = false;
    const int error = forEachEntry(path, hidden, [&](const dirent&) {
        found = true;
        // One entry settles the answer, and this stop makes forEachEntry return 0, so a found
        // entry also means readable.
        return false;
    });
    if (readable)
        *readable = error == 0;
    return found;
}

} // namespace qs
