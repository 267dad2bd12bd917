#include "operations/StagedCopy.h"

#include "operations/OperationError.h"
#include "operations/StagingFolders.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemMoves.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/PosixError.h"
#include "platform/files/TreeCopier.h"
#include "platform/files/VolumeFacts.h"

#include <chrono>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>

namespace qs::StagedCopy {

namespace {

// The name under which the item is written inside the staging folder.
constexpr const char* kPayloadName = "payload";

// Throttles the byte progress of one tree copy.
class Context {
public:
    explicit Context(ByteProgress progress) : progress_(std::move(progress)) {}

    void report(const std::string& name, int64_t bytes)
    {
        if (!progress_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (hasReported_ && std::chrono::duration<double>(now - lastReport_).count() < progressInterval)
            return;
        hasReported_ = true;
        lastReport_ = now;
        progress_(name.empty() ? QStringLiteral("File") : OperationErrors::displayName(name), bytes);
    }

private:
    ByteProgress progress_;
    bool hasReported_ = false; // the first report always goes through
    std::chrono::steady_clock::time_point lastReport_;
};

// Removes the staging folder after a failure and throws what the caller must see.
[[noreturn]] void failAndClean(const FileURL& staging, std::exception_ptr error)
{
    try {
        FileSystemRemoval::removeItem(staging);
    } catch (const Error& removal) {
        StagingFolders::remove(staging); // left on disk for a later sweep
        throw OperationErrors::stagingLeftBehind(OperationErrors::localizedDescription(error),
                                                 staging.path(), removal.message());
    }
    StagingFolders::remove(staging);
    std::rethrow_exception(error);
}

// Removes a failed copy's payload from a shared staging folder, which stays for the other
// copies, and throws what the caller must see. A payload the copy never made needs no removal.
[[noreturn]] void failAndCleanPayload(const FileURL& staging, const FileURL& payload, std::exception_ptr error)
{
    try {
        FileSystemRemoval::removeItem(payload);
    } catch (const Error& removal) {
        if (removal.posixCode() != ENOENT)
            throw OperationErrors::stagingLeftBehind(OperationErrors::localizedDescription(error),
                                                     staging.path(), removal.message());
    }
    std::rethrow_exception(error);
}

// The files and folders of a tree (links and other nodes live in their folder's entries),
// walked with an explicit stack; stops counting once the tree has more than limit of them.
std::vector<std::string> syncedItems(const FileURL& item, size_t limit)
{
    FileSystem& fs = FileSystem::current();
    std::vector<std::string> items, stack{item.path()};
    while (!stack.empty() && items.size() <= limit) {
        const std::string path = std::move(stack.back());
        stack.pop_back();
        struct stat status {};
        if (fs.statAt(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            throwPosixError(errno, path);
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            continue;
        items.push_back(path);
        if (!S_ISDIR(status.st_mode))
            continue;
        FileDescriptor folder(fs.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        std::vector<std::string> names;
        if (!folder.isOpen() || fs.readDirectory(folder.get(), names) != 0)
            throwPosixError(errno, path);
        for (const std::string& name : names)
            stack.push_back(path + "/" + name);
    }
    return items;
}

void sync(const std::string& path, bool wholeFileSystem)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor fd(fs.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isOpen())
        throwPosixError(errno, path);
    if ((wholeFileSystem ? fs.syncFileSystem(fd.get()) : fs.fsync(fd.get())) != 0)
        throwPosixError(errno, path);
}

} // namespace

void flushToDisk(const FileURL& item)
{
    const std::vector<std::string> items = syncedItems(item, flushEachLimit);
    if (items.size() > flushEachLimit) {
        sync(item.path(), true);
        return;
    }
    for (const std::string& path : items)
        sync(path, false);
}

bool copyContents(const FileURL& from, const FileURL& to, const ByteProgress& progress,
                  const IsCancelled& isCancelled, bool userAttributes, CopyCrew* crew)
{
    Context context(progress);
    TreeCopier copier({isCancelled, [&context](const std::string& name, int64_t bytes) {
                           context.report(name, bytes);
                       }, {}},
                      userAttributes, crew);
    copier.copy(from, to);
    return copier.leftOutUserAttributes();
}

SharedStaging::SharedStaging(FileURL destinationFolder)
    : destinationFolder_(std::move(destinationFolder)), crew_(TreeCopier::helperThreads())
{
}

SharedStaging::~SharedStaging()
{
    if (!folder_)
        return;
    try {
        FileSystemRemoval::removeItem(*folder_);
    } catch (...) {
        // Whatever could not go is left for a later sweep.
    }
    StagingFolders::remove(*folder_);
}

const FileURL& SharedStaging::folder()
{
    if (!folder_) {
        FileURL made = StagingFolders::newFolderURL(destinationFolder_);
        StagingFolders::create(made);
        StagingFolders::insert(made);
        folder_ = std::move(made);
    }
    return *folder_;
}

std::string SharedStaging::nextPayloadName()
{
    return std::string(kPayloadName) + "-" + std::to_string(++payloads_);
}

void publish(const FileURL& from, const FileURL& to, const Writer& writer, const IsCancelled& isCancelled,
             SharedStaging* shared)
{
    if (shared) {
        const FileURL& staging = shared->folder();
        const FileURL payload = staging.appendingPathComponent(shared->nextPayloadName());
        try {
            checkCancellation(isCancelled);
            writer(from, payload);
            checkCancellation(isCancelled);
            FileSystemMoves::moveItem(payload, to);
        } catch (...) {
            failAndCleanPayload(staging, payload, std::current_exception());
        }
        return;
    }
    const FileURL staging = StagingFolders::newFolderURL(to.deletingLastPathComponent());
    StagingFolders::create(staging);
    StagingFolders::insert(staging);
    try {
        checkCancellation(isCancelled);
        const FileURL payload = staging.appendingPathComponent(std::string(kPayloadName));
        writer(from, payload);
        checkCancellation(isCancelled);
        FileSystemMoves::moveItem(payload, to);
    } catch (...) {
        failAndClean(staging, std::current_exception());
    }
    try {
        FileSystemRemoval::removeItem(staging);
    } catch (const Error&) {
        // The copy is in place; an empty staging folder left here goes with a later sweep.
    }
    StagingFolders::remove(staging);
}

Copied copy(const FileURL& from, const FileURL& to, const ByteProgress& progress, const IsCancelled& isCancelled,
            SharedStaging* shared)
{
    Copied copied;
    publish(from, to, [&](const FileURL& source, const FileURL& payload) {
        // The payload's folder is the staging folder: the probe may change it.
        copied.volumeTakesUserAttributes = VolumeFacts::takesUserAttributes(payload.deletingLastPathComponent());
        copied.leftOutUserAttributes = copyContents(source, payload, progress, isCancelled,
                                                    copied.volumeTakesUserAttributes, shared ? &shared->crew() : nullptr);
    }, isCancelled, shared);
    return copied;
}

QString leftOutAttributesWarning(const FileURL& item, bool moved)
{
    return OperationErrors::displayName(item.lastPathComponent())
        + (moved ? QStringLiteral(" was moved") : QStringLiteral(" was copied"))
        + QStringLiteral(", but its tags and other extended attributes could not be kept on that volume.");
}

} // namespace qs::StagedCopy
