#include "operations/TrashReservations.h"

#include "operations/JournalFiles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"
#include "platform/files/TrashInfo.h"

#include <QUuid>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace qs::TrashReservations {

namespace {

// The journal is private to its user.
constexpr mode_t kFileMode = 0600;

FileURL logsFolder(const FileURL& journal)
{
    return journal.appendingPathComponent(std::string(folderName), true);
}

// The item a .trashinfo in <trash>/info stands for: <trash>/files/<name>.
FileURL itemOf(const FileURL& infoFile)
{
    const std::string name = infoFile.lastPathComponent();
    const std::string extension = TrashInfo::extension;
    const FileURL trash = infoFile.deletingLastPathComponent().deletingLastPathComponent();
    return trash.appendingPathComponent(std::string("files"), true)
        .appendingPathComponent(name.substr(0, name.size() - extension.size()));
}

bool isInfoFile(const FileURL& url)
{
    const std::string name = url.lastPathComponent();
    const std::string extension = TrashInfo::extension;
    return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0
        && url.deletingLastPathComponent().lastPathComponent() == "info";
}

bool exists(const FileURL& url)
{
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes the records a log names whose item is not in the Trash; answers how many.
int takeBack(const std::string& log)
{
    int removed = 0;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            break; // a line the crash cut short: its .trashinfo was never created
        const std::optional<FileURL> infoFile = FileURL::fromAbsoluteString(log.substr(start, end - start));
        start = end + 1;
        if (!infoFile || !isInfoFile(*infoFile) || !exists(*infoFile) || exists(itemOf(*infoFile)))
            continue;
        Trash::current().forgetItem(itemOf(*infoFile));
        if (!exists(*infoFile))
            ++removed;
    }
    return removed;
}

} // namespace

Log Log::open(const FileURL& journal)
{
    FileSystem& fs = FileSystem::current();
    const FileURL folder = logsFolder(journal);
    try {
        JournalFiles::makeFolders(folder);
    } catch (...) {
        return {};
    }
    const FileURL url = folder.appendingPathComponent(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                                  kFileMode));
    if (!file.isOpen())
        return {};
    // Locked before anything is noted; closed on exec, so a program started meanwhile does not
    // keep the lock alive after a crash. A launch's recovery that found the log first would
    // hold the lock: the log then notes nothing.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        fs.unlinkAt(AT_FDCWD, url.c_str(), 0);
        return {};
    }
    return Log(url, std::move(file));
}

Log::~Log()
{
    if (!file_.isOpen())
        return;
    FileSystem::current().unlinkAt(AT_FDCWD, url_.c_str(), 0);
}

void Log::note(const FileURL& infoFile)
{
    if (!file_.isOpen())
        return;
    const std::string line = infoFile.absoluteString() + "\n";
    try {
        JournalFiles::writeAll(file_.get(), line, url_);
    } catch (...) {
        FileSystem::current().unlinkAt(AT_FDCWD, url_.c_str(), 0);
        file_.reset();
    }
}

int recover(const FileURL& journal)
{
    FileSystem& fs = FileSystem::current();
    const FileURL folder = logsFolder(journal);
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        return 0;
    int removed = 0;
    for (const std::string& name : names) {
        const FileURL url = folder.appendingPathComponent(name);
        FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.isOpen() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its command is still running
        if (const std::optional<std::string> log = JournalFiles::readFile(url))
            removed += takeBack(*log);
        fs.unlinkAt(AT_FDCWD, url.c_str(), 0);
    }
    return removed;
}

} // namespace qs::TrashReservations
