#include "settings/FolderStoreFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::FolderStoreFile {

namespace {

// Temporary names are random; a clash with an existing name is retried this often before the
// write gives up (a clash at all means someone is racing us in that folder).
constexpr int temporaryNameAttempts = 8;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) { }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    // Closes now and says whether the close succeeded (a late write error shows up here).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

FileDescriptor openFolder(const FileURL& file)
{
    const std::string folder = file.deletingLastPathComponent().path();
    return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool readAll(int fd, std::int64_t expectedSize, QByteArray& bytes)
{
    bytes.resize(qsizetype(expectedSize));
    std::int64_t done = 0;
    while (done < expectedSize) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(expectedSize - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file shrank while we read it: take what is there
        done += n;
    }
    bytes.resize(qsizetype(done));
    // A file that grew past its size at open is read to the end, still within the cap.
    char more[4096];
    for (;;) {
        const ssize_t n = ::read(fd, more, sizeof more);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (bytes.size() + n > maximumSize)
            return false;
        bytes.append(more, n);
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::string temporaryName(const std::string& name)
{
    return name + ".quillery-" + QString::number(QRandomGenerator::global()->generate64(), 36).toStdString();
}

// Puts the temporary file under the name, but only in place of a regular file or of nothing:
// a link, FIFO or folder that is there stays. Where there was nothing, the rename refuses to
// replace whatever appeared meanwhile; where a regular file was, only a swap in the instant
// between the look and the rename could slip through.
bool renameIntoPlace(int folder, const std::string& temporary, const std::string& name)
{
    struct stat present {};
    if (::fstatat(folder, name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(present.st_mode))
            return false;
        return ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    }
    if (errno != ENOENT)
        return false;
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems (or kernels) without the flag: the name was free a moment ago.
    return (errno == EINVAL || errno == ENOSYS) && ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
}

} // namespace

ReadResult read(const FileURL& file)
{
    ReadResult result;
    const FileDescriptor folder = openFolder(file);
    if (!folder.isValid()) {
        result.status = errno == ENOENT || errno == ENOTDIR ? ReadResult::Status::missing
                                                            : ReadResult::Status::unreadable;
        return result;
    }
    const std::string name = file.lastPathComponent();

    struct stat link {};
    if (::fstatat(folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        result.status = errno == ENOENT ? ReadResult::Status::missing : ReadResult::Status::unreadable;
        return result;
    }
    // A link is the user's own arrangement: treating it as missing would let the write put a
    // regular file in its place.
    result.status = ReadResult::Status::unreadable;
    if (!S_ISREG(link.st_mode))
        return result;

    // The name may have changed between the look and the open: the open itself refuses links
    // and does not wait on a FIFO, and the descriptor is checked again.
    const FileDescriptor fd(::openat(folder.get(), name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ENOENT)
            result.status = ReadResult::Status::missing;
        return result;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > maximumSize)
        return result;
    if (!readAll(fd.get(), opened.st_size, result.bytes)) {
        result.bytes.clear();
        return result;
    }
    result.status = ReadResult::Status::read;
    return result;
}

bool replace(const FileURL& file, const QByteArray& bytes)
{
    const FileDescriptor folder = openFolder(file);
    if (!folder.isValid())
        return false;
    const std::string name = file.lastPathComponent();

    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        const std::string temporary = temporaryName(name);
        FileDescriptor fd(::openat(folder.get(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (!fd.isValid()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close();
        if (written && renameIntoPlace(folder.get(), temporary, name))
            return true;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return false;
}

} // namespace qs::FolderStoreFile
