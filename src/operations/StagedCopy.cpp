#include "operations/StagedCopy.h"

#include "operations/OperationError.h"
#include "operations/StagingFolders.h"
#include "platform/files/FileSystemMoves.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/TreeCopier.h"

#include <chrono>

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

} // namespace

void copyContents(const FileURL& from, const FileURL& to, const ByteProgress& progress,
                  const IsCancelled& isCancelled)
{
    Context context(progress);
    TreeCopier copier({isCancelled, [&context](const std::string& name, int64_t bytes) {
                           context.report(name, bytes);
                       }});
    copier.copy(from, to);
}

void publish(const FileURL& from, const FileURL& to, const Writer& writer, const IsCancelled& isCancelled)
{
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

void copy(const FileURL& from, const FileURL& to, const ByteProgress& progress, const IsCancelled& isCancelled)
{
    publish(from, to, [&](const FileURL& source, const FileURL& payload) {
        copyContents(source, payload, progress, isCancelled);
    }, isCancelled);
}

} // namespace qs::StagedCopy
