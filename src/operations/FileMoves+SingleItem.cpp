/*
 * Makes and renames single items and words the message for one that won't open. Creation checks
 * the name, counts up from 2 while an entry holds it, then makes the item with a call that fails
 * if the name was taken meanwhile. A rename checks the name too, then takes one of two routes, a
 * change of letter case or a plain move, and both end by carrying the Trash records along.
 * Failures leave as exceptions, except that createFolder turns an Error into an empty optional.
 */
#include "operations/FileMoves.h"

#include "operations/OperationError.h"
#include "operations/TrashJournal.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemMoves.h"
#include "platform/files/LongPath.h"
#include "platform/files/PosixError.h"
#include "platform/files/Trash.h"

#include <cerrno>

#include <fcntl.h>

namespace qs::FileMoves {

namespace {

// New files and folders get the usual modes; the process umask narrows them.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;

// Lower-cases a name for comparing letter case: Unicode case folding for UTF-8 names, ASCII
// letters only for names that are not valid UTF-8.
std::string lowerCased(const std::string& name)
{
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Bytes that are not UTF-8 decode to replacement characters, so the round trip differs: 0xFF
    // comes back as EF BF BD. Without this test, different invalid names could compare equal.
    if (text.toUtf8() == QByteArray(name.data(), qsizetype(name.size())))
        return text.toLower().toStdString();
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

std::string numberedName(const std::string& base, long n, const std::string& extension)
{
    std::string name = base + " " + std::to_string(n);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

// A write may take fewer bytes than asked: of 10 bytes with 4 written, the next call starts at
// offset 4 with 6 left.
void writeAll(int fd, const std::string& contents, const std::string& path)
{
    size_t written = 0;
    while (written < contents.size()) {
        const ssize_t count = FileSystem::current().write(fd, contents.data() + written, contents.size() - written);
        if (count < 0)
            throwPosixError(errno, path);
        // A count of zero sets no errno and would keep the loop turning forever, so it is reported
        // as EIO.
        if (count == 0)
            throwPosixError(EIO, path);
        written += size_t(count);
    }
}

// An item renamed in the Trash keeps what places it there: its .trashinfo and our journal
// record take the new name with it, so Put Back still returns it home and Empty Trash leaves
// no orphan record behind.
FileURL keepingTrashRecord(const FileURL& item, const FileURL& renamed)
{
    // Called after the rename has succeeded: item is the old path, by which the records are found.
    if (Trash::current().trashFolderHolding(item)) {
        Trash::current().followRename(item, renamed);
        TrashJournal::followRenames({{item, renamed}}, TrashJournal::defaultDirectory());
    }
    return renamed;
}

} // namespace

void validateName(const std::string& name)
{
    // A slash would reach into another folder, and a NUL would end the path early at c_str().
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        throw OperationErrors::badFileName();
}

FileURL createFile(const std::string& name, const FileURL& folder, const std::string& contents)
{
    validateName(name);
    const FileURL named = folder.appendingPathComponent(name);
    const std::string extension = named.pathExtension();
    const std::string base = named.deletingPathExtension().lastPathComponent();
    FileURL target = named;
    // Each try starts again from the original base: with "a.txt" and "a 2.txt" taken, the result
    // is "a 3.txt".
    for (long n = 2; entryExists(target); ++n)
        target = folder.appendingPathComponent(numberedName(base, n, extension));

    FileSystem& fs = FileSystem::current();
    // O_EXCL settles the gap since entryExists: a file that appeared in between makes the open
    // fail instead of being overwritten.
    FileDescriptor file(fs.openAt(AT_FDCWD, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode));
    if (!file.isOpen())
        throwPosixError(errno, target.path());
    try {
        writeAll(file.get(), contents, target.path());
        // Closing can be the first call to report a failed write, on a network file system for
        // instance, so its result counts as part of the write.
        if (file.closeChecked() != 0)
            throwPosixError(errno, target.path());
    } catch (...) {
        // The file is ours (created exclusively): a half-written one goes.
        file.reset();
        fs.unlinkAt(AT_FDCWD, target.c_str(), 0);
        throw;
    }
    return target;
}

FileURL makeFolder(const std::string& name, const FileURL& folder)
{
    validateName(name);
    FileURL target = folder.appendingPathComponent(name);
    // The number follows the whole name, as no extension is split off: "v1.0" becomes "v1.0 2".
    for (long n = 2; entryExists(target); ++n)
        target = folder.appendingPathComponent(name + " " + std::to_string(n));
    if (FileSystem::current().mkdirAt(AT_FDCWD, target.c_str(), kNewFolderMode) != 0)
        throwPosixError(errno, target.path());
    return target.asDirectory();
}

std::optional<FileURL> createFolder(const std::string& name, const FileURL& folder)
{
    try {
        return makeFolder(name, folder);
    } catch (const Error&) {
        // Only an Error is turned into nullopt; exceptions of other types still reach the caller.
        return std::nullopt;
    }
}

FileURL rename(const FileURL& item, const std::string& newName)
{
    validateName(newName);
    const FileURL target = item.deletingLastPathComponent().appendingPathComponent(newName);
    const std::string currentName = item.lastPathComponent();
    if (newName != currentName && entryExists(target)) {
        FileSystem& fs = FileSystem::current();
        struct stat itemStatus {}, targetStatus {};
        // Where letter case is ignored, renaming "Photo" to "photo" finds the item itself at the
        // target. Device and inode show that it is the same item; the names are compared as well
        // because two hard links, "a" and "b", share both numbers.
        const bool sameItem = fs.statAt(AT_FDCWD, item.c_str(), &itemStatus, AT_SYMLINK_NOFOLLOW) == 0
            && fs.statAt(AT_FDCWD, target.c_str(), &targetStatus, AT_SYMLINK_NOFOLLOW) == 0
            && itemStatus.st_dev == targetStatus.st_dev && itemStatus.st_ino == targetStatus.st_ino
            && lowerCased(newName) == lowerCased(currentName);
        if (!sameItem)
            throw OperationErrors::nameInUseHere(newName);
        FileSystemMoves::renameChangingCase(item, target);
        return keepingTrashRecord(item, target);
    }
    FileSystemMoves::moveItem(item, target);
    return keepingTrashRecord(item, target);
}

QString openFailureText(const FileURL& url, const QString& errorText)
{
    struct stat status {};
    const int answer = LongPath::at(url.path(), [&](int dirFd, const char* relative) {
        return FileSystem::current().statAt(dirFd, relative, &status, 0);
    });
    // errno must still be the one from the stat, so no call may come between. An item that answers
    // is not gone, and a path that is too long says nothing about that; both keep the original
    // text.
    if (answer == 0 || errno == ENAMETOOLONG)
        return errorText;
    return OperationErrors::quotedName(url.lastPathComponent())
        + QStringLiteral(" is no longer available. If it was on a drive or a network share, it may have been disconnected.");
}

} // namespace qs::FileMoves
