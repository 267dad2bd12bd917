/*
 * Names, creates and registers staging folders, and clears away those left behind. A process-wide
 * set of paths, guarded by one mutex, tells which folders are in use here. An operation creates
 * its folder, inserts it, and removes the entry when done; the sweep passes over registered
 * folders and judges the others by name and age.
 */
#include "operations/StagingFolders.h"

#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/PosixError.h"

#include <QUuid>

#include <cerrno>
#include <chrono>

#include <fcntl.h>

namespace qs::StagingFolders {

namespace {

// Seconds from the Unix epoch to 2001-01-01 UTC.
constexpr double kReferenceDateOffset = 978307200;

// Insert, remove and isActive all go through this one form, so different spellings of a path that
// standardize alike meet in the same entry.
std::string key(const FileURL& folder)
{
    return folder.standardized().path();
}

} // namespace

std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& active()
{
    static std::set<std::string> paths;
    return paths;
}

void insert(const FileURL& folder)
{
    // Worked out before the lock is taken, so that the mutex covers only the set operation.
    const std::string path = key(folder);
    std::lock_guard guard(lock());
    active().insert(path);
}

void remove(const FileURL& folder)
{
    const std::string path = key(folder);
    std::lock_guard guard(lock());
    active().erase(path);
}

bool isActive(const FileURL& folder)
{
    const std::string path = key(folder);
    std::lock_guard guard(lock());
    return active().count(path) > 0;
}

FileURL newFolderURL(const FileURL& parent)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return parent.appendingPathComponent(std::string(prefix) + uuid.toStdString(), true);
}

bool isStagingName(const std::string& name)
{
    return name.rfind(prefix, 0) == 0;
}

void create(const FileURL& folder)
{
    // An existing folder makes mkdir fail with EEXIST, so two operations cannot end up sharing one
    // by accident.
    if (FileSystem::current().mkdirAt(AT_FDCWD, folder.c_str(), folderMode) != 0)
        throwPosixError(errno, folder.path());
}

double now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - kReferenceDateOffset;
}

std::vector<FileURL> sweep(const std::vector<FileURL>& entries, double olderThan, double now)
{
    std::vector<FileURL> removed;
    for (const FileURL& entry : entries) {
        if (!isStagingName(entry.lastPathComponent()) || isActive(entry))
            continue;
        struct stat status {};
        if (FileSystem::current().statAt(AT_FDCWD, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Brings the file's Unix time to the scale of now: a modification time of 978307300
        // becomes 100.
        const double modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9
            - kReferenceDateOffset;
        // A folder exactly olderThan seconds old stays, as does one dated in the future, whose age
        // is negative.
        if (now - modified <= olderThan)
            continue;
        try {
            FileSystemRemoval::removeItem(entry);
            removed.push_back(entry);
        } catch (const Error&) {
            // The sweep reports nothing; the folder is tried again by a later sweep.
        }
    }
    return removed;
}

} // namespace qs::StagingFolders
