// A cross-volume move passes through these states, and a failure in any of the first three
// leaves the source exactly as it was:
//   copying   (StagedCopy: the destination name appears only with a complete copy)
//   verifying (every item compared, contents byte for byte)
//   flushing  (the destination's file system synced: the copy survives a power loss)
//   parking   (the source renamed into a staging folder beside itself)
//   removing  (the staging folder deleted with the source; a failure is only a warning)
#include "operations/CrossVolumeMove.h"

#include "operations/OperationError.h"
#include "operations/StagedCopy.h"
#include "operations/StagingFolders.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystemMoves.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/PosixError.h"
#include "platform/files/VolumeFacts.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qs::CrossVolumeMove {

namespace {

// The name of the parked source inside its staging folder.
constexpr const char* kOriginalName = "original";
// Contents are compared in steps of this size.
constexpr size_t kCompareStep = 1 << 20;
// Modification times may differ this much (whole seconds): FAT keeps times to 2 s.
constexpr long kTimeTolerance = 2;
// The mode's low twelve bits: permissions, set-user-ID, set-group-ID, sticky.
constexpr mode_t kModeBits = 07777;

[[noreturn]] void discard(const FileURL& copy, std::exception_ptr error)
{
    try {
        FileSystemRemoval::removeItem(copy);
    } catch (const Error& removal) {
        throw OperationErrors::partialCopyLeft(OperationErrors::localizedDescription(error), copy.path(),
                                               removal.message());
    }
    std::rethrow_exception(error);
}

[[noreturn]] void mismatch(const std::string& relativePath, const char* detail)
{
    throw OperationErrors::copyMismatch(QString::fromLatin1(detail), relativePath);
}

// Names that a copy may lack: labels other systems attach on their own.
bool isIgnoredAttribute(const std::string& name)
{
    for (const char* prefix : {"", "user."}) {
        const std::string p(prefix);
        if (name == p + "com.apple.macl" || name == p + "com.apple.provenance"
            || name.rfind(p + "com.apple.system.", 0) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> folderNames(const std::string& path)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor folder(fs.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.isOpen())
        throwPosixError(errno, path);
    std::vector<std::string> names;
    if (fs.readDirectory(folder.get(), names) != 0)
        throwPosixError(errno, path);
    return names;
}

std::string linkTarget(const std::string& path)
{
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = FileSystem::current().readlinkAt(AT_FDCWD, path.c_str(), target.data(), target.size());
        if (length < 0)
            throwPosixError(errno, path);
        if (size_t(length) < target.size()) {
            target.resize(size_t(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Reads until the buffer is full or the file ends; answers the count.
ssize_t readFully(int fd, char* buffer, size_t size, const std::string& path)
{
    size_t filled = 0;
    while (filled < size) {
        const ssize_t count = FileSystem::current().read(fd, buffer + filled, size - filled);
        if (count < 0)
            throwPosixError(errno, path);
        if (count == 0)
            break;
        filled += size_t(count);
    }
    return ssize_t(filled);
}

// The two buffers of a content comparison, made once for a whole verification and never
// cleared: zeroing 2 MiB for each of thousands of small files cost more than reading them.
class CompareBuffers {
public:
    char* first() { return made().get(); }
    char* second() { return made().get() + kCompareStep; }

private:
    std::unique_ptr<char[]>& made()
    {
        if (!buffers_)
            buffers_ = std::make_unique_for_overwrite<char[]>(2 * kCompareStep);
        return buffers_;
    }
    std::unique_ptr<char[]> buffers_;
};

bool compareContents(const FileURL& a, const FileURL& b, CompareBuffers& buffers, const IsCancelled& isCancelled)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor first(fs.openAt(AT_FDCWD, a.c_str(), O_RDONLY));
    if (!first.isOpen())
        throwPosixError(errno, a.path());
    FileDescriptor second(fs.openAt(AT_FDCWD, b.c_str(), O_RDONLY));
    if (!second.isOpen())
        throwPosixError(errno, b.path());
    for (;;) {
        checkCancellation(isCancelled);
        const ssize_t countA = readFully(first.get(), buffers.first(), kCompareStep, a.path());
        const ssize_t countB = readFully(second.get(), buffers.second(), kCompareStep, b.path());
        if (countA != countB)
            return false;
        if (countA == 0)
            return true;
        if (std::memcmp(buffers.first(), buffers.second(), size_t(countA)) != 0)
            return false;
        // A short step met the end of both files: no further read is needed to know it.
        if (size_t(countA) < kCompareStep)
            return true;
    }
}

// Syncs the file system that holds the copy, so the source is removed only once its copy is
// durable; a failure here (a write-back error) keeps the source.
void flushCopy(const FileURL& copy)
{
    FileSystem& fs = FileSystem::current();
    const FileURL folder = copy.deletingLastPathComponent();
    FileDescriptor fd(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!fd.isOpen())
        throwPosixError(errno, folder.path());
    if (fs.syncFileSystem(fd.get()) != 0)
        throwPosixError(errno, copy.path());
}

void compareItem(const FileURL& copy, const FileURL& original, const std::string& relative, bool metadata,
                 bool content, bool userAttributes, const IsCancelled& isCancelled, CompareBuffers& buffers,
                 std::vector<std::string>& stack)
{
    FileSystem& fs = FileSystem::current();
    const std::string sourcePath = original.path() + relative;
    const std::string copyPath = copy.path() + relative;
    struct stat source {}, copied {};
    if (fs.statAt(AT_FDCWD, sourcePath.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, sourcePath);
    if (fs.statAt(AT_FDCWD, copyPath.c_str(), &copied, AT_SYMLINK_NOFOLLOW) != 0)
        mismatch(relative, "missing");
    if ((source.st_mode & S_IFMT) != (copied.st_mode & S_IFMT))
        mismatch(relative, "type");
    if (S_ISDIR(source.st_mode)) {
        const std::vector<std::string> names = folderNames(sourcePath);
        const std::vector<std::string> copiedNames = folderNames(copyPath);
        const std::set<std::string> present(copiedNames.begin(), copiedNames.end());
        for (const std::string& name : names)
            if (!present.count(name))
                mismatch(relative + "/" + name, "missing");
        for (const std::string& name : names)
            stack.push_back(relative + "/" + name);
    } else if (S_ISLNK(source.st_mode)) {
        if (linkTarget(sourcePath) != linkTarget(copyPath))
            mismatch(relative, "link target");
    } else if (S_ISREG(source.st_mode)) {
        if (source.st_size != copied.st_size)
            mismatch(relative, "size");
        if (std::labs(long(source.st_mtim.tv_sec) - long(copied.st_mtim.tv_sec)) > kTimeTolerance)
            mismatch(relative, "modification date");
        if (content
            && !compareContents(FileURL::fromPath(sourcePath), FileURL::fromPath(copyPath), buffers, isCancelled))
            mismatch(relative, "contents");
    }
    if (!metadata)
        return;
    if ((source.st_mode & kModeBits) != (copied.st_mode & kModeBits))
        mismatch(relative, "permissions");
    const std::set<std::string> copiedAttributes = attributeNames(copyPath);
    for (const std::string& name : attributeNames(sourcePath))
        if (!copiedAttributes.count(name) && (userAttributes || name.rfind("user.", 0) != 0))
            mismatch(relative, "extended attributes");
}

} // namespace

bool isSameVolume(const FileURL& item, const FileURL& directory)
{
    const auto itemDevice = VolumeFacts::device(item, false);
    const auto folderDevice = VolumeFacts::device(directory, true);
    if (!itemDevice || !folderDevice)
        return true;
    return *itemDevice == *folderDevice;
}

bool preservesMetadata(const FileURL& url)
{
    return VolumeFacts::keepsPosixMetadata(url);
}

std::set<std::string> attributeNames(const std::string& path)
{
    FileSystem& fs = FileSystem::current();
    const ssize_t needed = fs.listXattrAt(path.c_str(), nullptr, 0);
    if (needed < 1)
        return {};
    std::vector<char> list(static_cast<size_t>(needed));
    const ssize_t size = fs.listXattrAt(path.c_str(), list.data(), list.size());
    if (size < 1)
        return {};
    std::set<std::string> names;
    for (std::string& name : splitNulList(list.data(), size_t(size))) {
        // The copier carries user attributes and ACLs; security labels belong to the target system.
        const bool carried = name.rfind("user.", 0) == 0 || name == "system.posix_acl_access"
            || name == "system.posix_acl_default";
        if (carried && !isIgnoredAttribute(name))
            names.insert(std::move(name));
    }
    return names;
}

void verify(const FileURL& copy, const FileURL& original, bool metadata, bool content,
            const IsCancelled& isCancelled, bool userAttributes)
{
    CompareBuffers buffers;
    std::vector<std::string> stack{std::string()};
    while (!stack.empty()) {
        const std::string relative = std::move(stack.back());
        stack.pop_back();
        compareItem(copy, original, relative, metadata, content, userAttributes, isCancelled, buffers, stack);
    }
}

std::optional<QString> move(const FileURL& from, const FileURL& to, const ByteProgress& progress,
                            const IsCancelled& isCancelled)
{
    const FileURL sourceFolder = from.deletingLastPathComponent();
    const FileURL destinationFolder = to.deletingLastPathComponent();
    if (isSameVolume(from, destinationFolder)) {
        try {
            FileSystemMoves::moveItem(from, to);
            return std::nullopt;
        } catch (const Error& error) {
            // Two mounts of one file system share a device but refuse the rename: copy then.
            if (error.posixCode() != EXDEV)
                throw;
        }
    }
    if (FileSystem::current().access(sourceFolder.c_str(), W_OK) != 0)
        throwPosixError(EACCES, sourceFolder.path());

    const StagedCopy::Copied copied = StagedCopy::copy(from, to, progress, isCancelled);
    const bool keeps = preservesMetadata(destinationFolder);
    try {
        checkCancellation(isCancelled);
        verify(to, from, keeps, true, isCancelled, copied.volumeTakesUserAttributes);
        flushCopy(to);
    } catch (...) {
        discard(to, std::current_exception());
    }

    const FileURL staging = StagingFolders::newFolderURL(sourceFolder);
    StagingFolders::insert(staging);
    try {
        StagingFolders::create(staging);
        FileSystemMoves::moveItem(from, staging.appendingPathComponent(std::string(kOriginalName)));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            FileSystemRemoval::removeItem(staging);
        } catch (const Error&) {
        }
        StagingFolders::remove(staging);
        discard(to, error);
    }

    QStringList warnings;
    try {
        FileSystemRemoval::removeItem(staging);
    } catch (const Error& removal) {
        warnings << OperationErrors::displayName(from.lastPathComponent())
                + QStringLiteral(" was copied, but part of the original could not be removed and remains at ")
                + OperationErrors::displayName(staging.path()) + QStringLiteral(": ") + removal.message();
    }
    if (!keeps)
        warnings << OperationErrors::displayName(to.lastPathComponent())
                + QStringLiteral(" was moved to a volume that does not keep permissions or extended attributes.");
    else if (copied.leftOutUserAttributes)
        warnings << StagedCopy::leftOutAttributesWarning(to, true);
    StagingFolders::remove(staging);
    if (warnings.isEmpty())
        return std::nullopt;
    return warnings.join(QLatin1Char('\n'));
}

} // namespace qs::CrossVolumeMove
