#include "update/DownloadFile.h"

#include "platform/foundation/Error.h"
#include "update/ReleaseManifest.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

namespace {

int openUnnamed(const std::string& folder)
{
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
}

// The answers of a file system that cannot make unnamed files (NFS, CIFS, vfat, exFAT, sshfs)
// or of a kernel that does not know them.
bool refusesUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

DownloadFile::DownloadFile(const std::string& folder) : m_folder(folder)
{
    m_fd = openUnnamed(folder);
    if (m_fd < 0 && refusesUnnamedFiles(errno)) {
        const int refusal = errno;
        const std::string temporary = QDir::tempPath().toStdString();
        m_fd = openUnnamed(temporary);
        if (m_fd < 0) {
            errno = refusal;
        } else {
            m_folder = temporary;
        }
    }
    if (m_fd < 0)
        throw Error::posix(errno, folder);
}

DownloadFile::~DownloadFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string DownloadFile::link(const QString& name) const
{
    const std::string target = m_folder + "/" + name.toStdString();
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        throw Error::posix(EEXIST, target);
    // Linked under a private name first, then renamed over the old download in one step; a
    // folder of that name makes the rename fail rather than being removed.
    const std::string temporary = m_folder + "/." + name.toStdString() + "."
        + std::to_string(QRandomGenerator::system()->generate64());
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
        throw Error::posix(errno, temporary);
    if (::renameat(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str()) != 0) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        throw Error::posix(failure, target);
    }
    ::fsync(m_fd);
    return target;
}

std::string DownloadFile::downloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    struct stat info {};
    if (!downloads.isEmpty() && downloads != QDir::homePath()
        && ::stat(downloads.toStdString().c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return downloads.toStdString();
    return QDir::tempPath().toStdString();
}

QString DownloadFile::fileName(const ReleaseManifest& manifest)
{
    return QStringLiteral("Maplecot-Quillery-Desk-") + manifest.version + QStringLiteral(".tar.xz");
}

} // namespace qs
