#include "operations/JournalFiles.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::JournalFiles {

namespace {

// The journal is private to its user.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// A record is small except for its snapshot, which the 20000-entry limit keeps to a few MiB;
// a file far beyond that is no record of ours and is not read.
constexpr size_t kLargestRecordFile = 64 << 20;
// Bytes read per call.
constexpr size_t kReadChunk = 1 << 20;
// Written first and renamed onto the record's name; never named *.json, so never loaded.
constexpr const char* kTemporarySuffix = ".partial";

void writeAll(int fd, const std::string& data, const FileURL& url)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = FileSystem::current().write(fd, data.data() + written, data.size() - written);
        if (count <= 0)
            throwPosixError(count == 0 ? EIO : errno, url.path());
        written += size_t(count);
    }
}

} // namespace

std::string fileName(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString() + "." + extension;
}

void makeFolders(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    if (fs.statAt(AT_FDCWD, folder.c_str(), &status, 0) == 0) {
        if (!S_ISDIR(status.st_mode))
            throwPosixError(ENOTDIR, folder.path());
        return;
    }
    if (!folder.isRoot())
        makeFolders(folder.deletingLastPathComponent());
    if (fs.mkdirAt(AT_FDCWD, folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        throwPosixError(errno, folder.path());
}

// Writes data under name in folder so that the name only ever shows a whole file, and the file
// and its name are on the disk when this returns.
void writeDurably(const FileURL& folder, const std::string& name, const std::string& data)
{
    FileSystem& fs = FileSystem::current();
    const FileURL target = folder.appendingPathComponent(name);
    const FileURL temporary = folder.appendingPathComponent("." + name + kTemporarySuffix);
    try {
        FileDescriptor file(fs.openAt(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kFileMode));
        if (!file.isOpen())
            throwPosixError(errno, temporary.path());
        writeAll(file.get(), data, temporary);
        if (fs.fsync(file.get()) != 0 || file.closeChecked() != 0)
            throwPosixError(errno, temporary.path());
        if (fs.renameAt(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), 0) != 0)
            throwPosixError(errno, target.path());
    } catch (...) {
        fs.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw;
    }
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!directory.isOpen() || fs.fsync(directory.get()) != 0)
        throwPosixError(errno, folder.path());
}

std::optional<std::string> readFile(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NOFOLLOW));
    if (!file.isOpen())
        return std::nullopt;
    std::string contents;
    std::string buffer(kReadChunk, '\0');
    for (;;) {
        const ssize_t count = fs.read(file.get(), buffer.data(), buffer.size());
        if (count < 0 || contents.size() + size_t(count) > kLargestRecordFile)
            return std::nullopt;
        if (count == 0)
            return contents;
        contents.append(buffer.data(), size_t(count));
    }
}

} // namespace qs::JournalFiles
