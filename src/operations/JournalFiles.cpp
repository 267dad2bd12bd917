#include "operations/JournalFiles.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <algorithm>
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
// How much the buffer grows when a file turns out longer than its size said.
constexpr size_t kReadChunk = 1 << 20;
// Written first and renamed onto the record's name; never named *.json, so never loaded.
constexpr const char* kTemporarySuffix = ".partial";
// Up to this many records of a batch are flushed one by one; a larger batch flushes its file
// system once. Eight file flushes cost about what one flush of the file system does.
constexpr size_t kFilesFlushedOneByOne = 8;

// The error throwPosixError would throw, to be reported later.
std::exception_ptr posixFailure(int errnum, const std::string& path)
{
    try {
        throwPosixError(errnum, path);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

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

void writeDurably(const FileURL& folder, const std::string& name, const std::string& data)
{
    DurableBatch batch(folder);
    batch.add(name, data);
    if (const std::exception_ptr error = batch.commit().front())
        std::rethrow_exception(error);
}

DurableBatch::DurableBatch(FileURL folder) : folder_(std::move(folder)) {}

DurableBatch::~DurableBatch()
{
    for (const Pending& pending : pending_)
        if (!pending.temporary.isEmpty())
            FileSystem::current().unlinkAt(AT_FDCWD, pending.temporary.c_str(), 0);
}

size_t removeLeftoverTemporaries(const FileURL& folder, double startedBefore)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        return 0;
    const std::string suffix = kTemporarySuffix;
    size_t removed = 0;
    for (const std::string& name : names) {
        if (!name.starts_with('.') || !name.ends_with(suffix))
            continue;
        struct stat status {};
        if (fs.statAt(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        const double changed = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
        if (changed < startedBefore && fs.unlinkAt(directory.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

size_t DurableBatch::add(const std::string& name, const std::string& data)
{
    FileSystem& fs = FileSystem::current();
    const FileURL temporary = folder_.appendingPathComponent("." + name + kTemporarySuffix);
    try {
        FileDescriptor file(fs.openAt(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kFileMode));
        if (!file.isOpen())
            throwPosixError(errno, temporary.path());
        writeAll(file.get(), data, temporary);
        if (file.closeChecked() != 0)
            throwPosixError(errno, temporary.path());
    } catch (...) {
        fs.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw;
    }
    pending_.push_back({name, temporary});
    return pending_.size() - 1;
}

void DurableBatch::drop(size_t index)
{
    Pending& pending = pending_.at(index);
    if (pending.temporary.isEmpty())
        return;
    FileSystem::current().unlinkAt(AT_FDCWD, pending.temporary.c_str(), 0);
    pending.temporary = FileURL();
    pending.dropped = true;
}

// Puts the data of every temporary file on the disk: one by one for a few, else with one flush
// of their file system. That flush writes out whatever else is waiting on the file system too,
// so a small batch, the common case, does not pay for other programs' writes.
void DurableBatch::flushFiles(std::vector<std::exception_ptr>& errors)
{
    FileSystem& fs = FileSystem::current();
    if (pending_.size() > kFilesFlushedOneByOne) {
        FileDescriptor folder(fs.openAt(AT_FDCWD, folder_.c_str(), O_RDONLY | O_DIRECTORY));
        if (folder.isOpen() && fs.syncFileSystem(folder.get()) == 0)
            return;
        const int error = errno;
        for (size_t i = 0; i < pending_.size(); ++i)
            if (!pending_[i].temporary.isEmpty())
                errors[i] = posixFailure(error, folder_.path());
        return;
    }
    for (size_t i = 0; i < pending_.size(); ++i) {
        const FileURL& temporary = pending_[i].temporary;
        if (temporary.isEmpty())
            continue;
        FileDescriptor file(fs.openAt(AT_FDCWD, temporary.c_str(), O_RDONLY | O_NOFOLLOW));
        if (!file.isOpen() || fs.fsync(file.get()) != 0)
            errors[i] = posixFailure(errno, temporary.path());
    }
}

std::vector<std::exception_ptr> DurableBatch::commit()
{
    FileSystem& fs = FileSystem::current();
    std::vector<std::exception_ptr> errors(pending_.size());
    flushFiles(errors);
    bool renamedAny = false;
    for (size_t i = 0; i < pending_.size(); ++i) {
        Pending& pending = pending_[i];
        if (pending.temporary.isEmpty())
            continue;
        const FileURL target = folder_.appendingPathComponent(pending.name);
        if (!errors[i] && fs.renameAt(AT_FDCWD, pending.temporary.c_str(), AT_FDCWD, target.c_str(), 0) != 0)
            errors[i] = posixFailure(errno, target.path());
        if (errors[i]) {
            fs.unlinkAt(AT_FDCWD, pending.temporary.c_str(), 0);
        } else {
            renamedAny = true;
        }
        pending.temporary = FileURL();
    }
    if (!renamedAny)
        return errors;
    // The new names are on the disk once their folder is.
    FileDescriptor folder(fs.openAt(AT_FDCWD, folder_.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.isOpen() || fs.fsync(folder.get()) != 0) {
        const std::exception_ptr failure = posixFailure(errno, folder_.path());
        for (size_t i = 0; i < pending_.size(); ++i)
            if (!errors[i] && !pending_[i].dropped)
                errors[i] = failure;
    }
    return errors;
}

std::optional<std::string> readFile(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NOFOLLOW));
    if (!file.isOpen())
        return std::nullopt;
    // Sized to the file (and one byte more, to see its end in one read): a journal is read
    // whole at the start of a batch, thousands of small files, so no large buffer per file.
    struct stat status {};
    const size_t expected = fs.fstat(file.get(), &status) == 0 ? size_t(std::max<off_t>(status.st_size, 0)) : 0;
    if (expected > kLargestRecordFile)
        return std::nullopt;
    std::string contents(expected + 1, '\0');
    size_t total = 0;
    for (;;) {
        if (total == contents.size())
            contents.resize(std::min(contents.size() + kReadChunk, kLargestRecordFile + 1));
        const ssize_t count = fs.read(file.get(), contents.data() + total, contents.size() - total);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += size_t(count);
        if (total > kLargestRecordFile)
            return std::nullopt;
    }
    contents.resize(total);
    return contents;
}

} // namespace qs::JournalFiles
