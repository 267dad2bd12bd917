/*
 * Saves bytes by filling a uniquely named sibling file, syncing it and renaming it over the
 * target. The helper writes and syncs, while the caller owns the descriptor and unlinks the
 * temporary file when a later step throws.
 */
#include "platform/files/WholeFileWrite.h"

#include "platform/files/FileSystem.h"
#include "platform/foundation/Error.h"

#include <QUuid>

#include <fcntl.h>

namespace qs {

namespace {

void writeAll(int descriptor, const QByteArray& contents, const std::string& path)
{
    FileSystem& files = FileSystem::current();
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t count = files.write(descriptor, contents.constData() + done, size_t(contents.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        // A write may take fewer bytes than asked, so the loop resumes at done. A count of zero
        // sets no errno and could repeat forever, hence EIO.
        if (count <= 0)
            throw Error::posix(count < 0 ? errno : EIO, path);
        done += count;
    }
    if (files.fsync(descriptor) != 0)
        throw Error::posix(errno, path);
}

} // namespace

void writeWholeFile(const FileURL& file, const QByteArray& contents)
{
    FileSystem& files = FileSystem::current();
    // Staying in the target's folder matters: a rename cannot cross file systems.
    const std::string temporary = file.deletingLastPathComponent().path() + "/.quillstack-save-"
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const int descriptor = files.openAt(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw Error::posix(errno, file.path());
    try {
        writeAll(descriptor, contents, file.path());
    } catch (...) {
        files.close(descriptor);
        files.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw;
    }
    files.close(descriptor);
    if (files.renameAt(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), 0) != 0) {
        // Saved first, since the unlink may overwrite errno.
        const int error = errno;
        files.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw Error::posix(error, file.path());
    }
}

} // namespace qs
