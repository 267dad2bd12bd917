// Writing a smart-folder file: folders made as needed, then a hidden temporary file beside
// the target, flushed, and renamed over it, so a reader sees the old file or the new one.
#include "search/SmartFolder.h"

#include "platform/files/FileSystem.h"
#include "platform/foundation/Error.h"

#include <QUuid>

#include <fcntl.h>

namespace qs {

namespace {

// Creates the folder and the missing folders above it.
void makeSmartFolderFolders(const std::string& path)
{
    FileSystem& files = FileSystem::current();
    std::string made;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        made = path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (files.mkdirAt(AT_FDCWD, made.c_str(), 0755) != 0 && errno != EEXIST)
            throw Error::posix(errno, made);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
}

void writeSmartFolderContents(int descriptor, const QByteArray& contents, const std::string& path)
{
    FileSystem& files = FileSystem::current();
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t count = files.write(descriptor, contents.constData() + done, size_t(contents.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw Error::posix(count < 0 ? errno : EIO, path);
        done += count;
    }
    if (files.fsync(descriptor) != 0)
        throw Error::posix(errno, path);
}

} // namespace

void SmartFolder::makeFolder(const FileURL& folder)
{
    makeSmartFolderFolders(folder.path());
}

void SmartFolder::save(const FileURL& url, const QByteArray& contents)
{
    FileSystem& files = FileSystem::current();
    const std::string folder = url.deletingLastPathComponent().path();
    makeSmartFolderFolders(folder);
    const std::string temporary = folder + "/.quillstack-save-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const int descriptor = files.openAt(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw Error::posix(errno, temporary);
    try {
        writeSmartFolderContents(descriptor, contents, url.path());
    } catch (...) {
        files.close(descriptor);
        files.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw;
    }
    files.close(descriptor);
    if (files.renameAt(AT_FDCWD, temporary.c_str(), AT_FDCWD, url.path().c_str(), 0) != 0) {
        const int error = errno;
        files.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw Error::posix(error, url.path());
    }
}

} // namespace qs
