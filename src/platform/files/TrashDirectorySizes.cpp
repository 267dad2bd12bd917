#include "platform/files/TrashDirectorySizes.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/TrashInfo.h"

#include <QUuid>

#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::TrashDirectorySizes {

namespace {

// st_blocks counts units of this many bytes, whatever the file system's block size.
constexpr uint64_t kStatBlockSize = 512;
// The cache holds one short line per trashed folder; a file beyond this is not ours to parse.
constexpr size_t kLargestCacheFile = 16 << 20;
// Bytes read per call.
constexpr size_t kReadChunk = 64 << 10;

std::optional<std::string> readWholeFile(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NOFOLLOW));
    if (!file.isOpen())
        return std::nullopt;
    std::string contents;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t count = fs.read(file.get(), buffer, sizeof buffer);
        if (count < 0 || contents.size() + size_t(count) > kLargestCacheFile)
            return std::nullopt;
        if (count == 0)
            return contents;
        contents.append(buffer, size_t(count));
    }
}

bool writeAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = FileSystem::current().write(fd, data.data() + written, data.size() - written);
        if (count <= 0)
            return false;
        written += size_t(count);
    }
    return true;
}

// The lines of the cache without the one of encodedName.
std::string linesWithout(const std::string& contents, const std::string& encodedName)
{
    std::istringstream lines(contents);
    std::string line, kept;
    while (std::getline(lines, line)) {
        const size_t lastBlank = line.rfind(' ');
        if (line.empty() || (lastBlank != std::string::npos && line.substr(lastBlank + 1) == encodedName))
            continue;
        kept += line + "\n";
    }
    return kept;
}

// Whether the cache has a line for encodedName. Names are percent-encoded, so they hold no blank
// and no line break: " name" at the end of a line can only be a line's name field.
bool hasLine(const std::string& contents, const std::string& encodedName)
{
    const std::string field = " " + encodedName;
    for (size_t found = contents.find(field); found != std::string::npos; found = contents.find(field, found + 1)) {
        const size_t end = found + field.size();
        if (end == contents.size() || contents[end] == '\n')
            return true;
    }
    return false;
}

// Adds one line at the end in a single write, which a reader sees whole or not at all in
// practice; a torn line would only be recomputed.
bool appendLine(const FileURL& trashFolder, const std::string& line)
{
    FileSystem& fs = FileSystem::current();
    const FileURL cache = trashFolder.appendingPathComponent(std::string(fileName));
    FileDescriptor file(fs.openAt(AT_FDCWD, cache.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600));
    if (!file.isOpen())
        return false;
    const bool written = writeAll(file.get(), line);
    return file.closeChecked() == 0 && written;
}

// Replaces the cache in one rename, so a reader never sees it half-written.
void replaceCache(const FileURL& trashFolder, const std::string& contents)
{
    FileSystem& fs = FileSystem::current();
    const FileURL cache = trashFolder.appendingPathComponent(std::string(fileName));
    const FileURL temporary = trashFolder.appendingPathComponent(
        std::string(".") + fileName + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    FileDescriptor file(fs.openAt(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!file.isOpen())
        return;
    const bool written = writeAll(file.get(), contents);
    if (file.closeChecked() != 0 || !written
        || fs.renameAt(AT_FDCWD, temporary.c_str(), AT_FDCWD, cache.c_str(), 0) != 0)
        fs.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
}

void addUsage(FileSystem& fs, int dirFd, const char* name, std::set<std::pair<dev_t, ino_t>>& seen,
              uint64_t& total)
{
    struct stat status {};
    if (fs.statAt(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (status.st_nlink > 1 && !S_ISDIR(status.st_mode) && !seen.insert({status.st_dev, status.st_ino}).second)
        return;
    total += uint64_t(status.st_blocks) * kStatBlockSize;
    if (!S_ISDIR(status.st_mode))
        return;
    FileDescriptor folder(fs.openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    std::vector<std::string> names;
    if (!folder.isOpen() || fs.readDirectory(folder.get(), names) != 0)
        return;
    for (const std::string& child : names)
        addUsage(fs, folder.get(), child.c_str(), seen, total);
}

} // namespace

uint64_t diskUsage(const FileURL& url)
{
    std::set<std::pair<dev_t, ino_t>> seen;
    uint64_t total = 0;
    addUsage(FileSystem::current(), AT_FDCWD, url.c_str(), seen, total);
    return total;
}

void record(const FileURL& trashFolder, const std::string& name)
{
    const FileURL info = trashFolder.appendingPathComponent(std::string("info"), true)
                             .appendingPathComponent(name + TrashInfo::extension);
    struct stat infoStatus {};
    if (FileSystem::current().statAt(AT_FDCWD, info.c_str(), &infoStatus, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const uint64_t usage = diskUsage(trashFolder.appendingPathComponent(std::string("files"), true)
                                         .appendingPathComponent(name));
    const std::string encodedName = percentEncodePath(name);
    const std::string line =
        std::to_string(usage) + " " + std::to_string(int64_t(infoStatus.st_mtim.tv_sec)) + " " + encodedName + "\n";
    const std::string existing =
        readWholeFile(trashFolder.appendingPathComponent(std::string(fileName))).value_or(std::string());
    // A new name is one line more; the whole cache is rewritten only to drop a stale line or
    // mend an unfinished last one. Trashing many folders thus costs a read of the cache each,
    // not a rewrite of it.
    if (!hasLine(existing, encodedName) && (existing.empty() || existing.back() == '\n')
        && appendLine(trashFolder, line))
        return;
    replaceCache(trashFolder, linesWithout(existing, encodedName) + line);
}

void forget(const FileURL& trashFolder, const std::string& name)
{
    const auto existing = readWholeFile(trashFolder.appendingPathComponent(std::string(fileName)));
    if (!existing || !hasLine(*existing, percentEncodePath(name)))
        return;
    const std::string kept = linesWithout(*existing, percentEncodePath(name));
    if (kept.size() != existing->size())
        replaceCache(trashFolder, kept);
}

int prune(const FileURL& trashFolder)
{
    FileSystem& fs = FileSystem::current();
    const auto existing = readWholeFile(trashFolder.appendingPathComponent(std::string(fileName)));
    if (!existing)
        return 0;
    FileDescriptor files(fs.openAt(AT_FDCWD, trashFolder.appendingPathComponent(std::string("files"), true).c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!files.isOpen())
        return 0;
    std::istringstream lines(*existing);
    std::string line, kept;
    int dropped = 0;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const size_t lastBlank = line.rfind(' ');
        const std::optional<std::string> name =
            lastBlank == std::string::npos ? std::nullopt : percentDecode(std::string_view(line).substr(lastBlank + 1));
        struct stat status {};
        if (name && !name->empty() && name->find('/') == std::string::npos
            && fs.statAt(files.get(), name->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            kept += line + "\n";
            continue;
        }
        // A line whose folder is gone, or that names none.
        ++dropped;
    }
    if (dropped > 0)
        replaceCache(trashFolder, kept);
    return dropped;
}

} // namespace qs::TrashDirectorySizes
