// A replacement runs through these states, written to its journal record:
//   (waiting while the launch's recovery of interrupted replacements is pending)
//   (refusals and preparation: nothing outside the staging folder changes, no record; a
//    prepared copy is synced to the disk)
//   preparing   record saved; the destination is still in place
//   backedUp    the previous destination is in the Trash, its place and snapshot recorded
//   completed   the new item is in place, its folder synced
// or, when something fails after the previous destination went to the Trash:
//   rolledBack      it was moved back
//   recoveryNeeded  it could not be moved back and stays in the Trash
#include "operations/FileReplacement.h"

#include "operations/CrossVolumeMove.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "operations/StagedCopy.h"
#include "operations/StagingFolders.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/FileSystemRemoval.h"
#include "platform/files/PosixError.h"
#include "platform/files/Trash.h"

#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::FileReplacement {

namespace {

namespace Journal = ReplacementJournal;

// The prepared copy's name inside the staging folder.
constexpr const char* kReplacementName = "replacement";

struct stat attributes(const FileURL& url)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, url.path());
    return status;
}

// The parent folder with links resolved, plus the item's own name (a link stays a link).
std::string canonicalPath(const FileURL& url)
{
    return url.deletingLastPathComponent()
        .resolvingSymlinks()
        .appendingPathComponent(url.lastPathComponent())
        .standardized()
        .path();
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

QString describe(const std::exception_ptr& error)
{
    return OperationErrors::localizedDescription(error);
}

// Removes the staging folder with everything in it on every way out.
class StagingFolder {
public:
    explicit StagingFolder(const FileURL& parent) : url_(StagingFolders::newFolderURL(parent))
    {
        StagingFolders::create(url_);
        StagingFolders::insert(url_);
    }
    ~StagingFolder()
    {
        try {
            FileSystemRemoval::removeItem(url_);
        } catch (...) {
            // left for the sweep of abandoned staging folders
        }
        StagingFolders::remove(url_);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const FileURL& url() const { return url_; }

private:
    FileURL url_;
};

// Answers the destination's attributes, the reading that preparation must not change.
struct stat refuseSelfReplacement(const FileURL& source, const FileURL& destination)
{
    if (canonicalPath(source) == canonicalPath(destination))
        throw failure(QStringLiteral("An item cannot replace itself."));
    const struct stat sourceStatus = attributes(source);
    const struct stat destinationStatus = attributes(destination);
    if (sourceStatus.st_dev == destinationStatus.st_dev && sourceStatus.st_ino == destinationStatus.st_ino)
        throw failure(QStringLiteral("An item cannot replace itself or another name for the same file."));
    if (S_ISDIR(sourceStatus.st_mode) && FileMoves::isSameOrInside(destination.deletingLastPathComponent(), source))
        throw failure(QStringLiteral("A folder cannot replace one of its own descendants."));
    if (S_ISDIR(destinationStatus.st_mode)
        && FileMoves::isSameOrInside(source.deletingLastPathComponent(), destination))
        throw failure(QStringLiteral("A folder cannot be replaced by one of its own descendants."));
    return destinationStatus;
}

// Syncs a folder, so that the new item's name in it survives a power cut.
void flushFolder(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor fd(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!fd.isOpen() || fs.fsync(fd.get()) != 0)
        throwPosixError(errno, folder.path());
}

bool destinationChanged(const struct stat& before, const struct stat& after)
{
    return before.st_dev != after.st_dev || before.st_ino != after.st_ino
        || !sameTime(before.st_mtim, after.st_mtim) || before.st_size != after.st_size;
}

// Puts the previous destination back after error; always throws: error itself when that
// worked, RecoveryFailure when it did not.
[[noreturn]] void rollBack(Journal::Record& record, const FileURL& journalDirectory, std::exception_ptr error)
{
    std::exception_ptr rollbackError;
    try {
        if (FileMoves::entryExists(record.destination))
            throw failure(QStringLiteral("The destination is occupied."));
        Trash::current().restoreItem(*record.displaced, record.destination);
    } catch (...) {
        rollbackError = std::current_exception();
    }
    record.state = rollbackError ? Journal::State::recoveryNeeded : Journal::State::rolledBack;
    try {
        Journal::save(record, journalDirectory);
    } catch (...) {
        // the error below says what matters; the record keeps its last saved state
    }
    if (!rollbackError)
        std::rethrow_exception(error);
    throw RecoveryFailure(describe(error) + QStringLiteral("\nCould not restore the previous destination: ")
                              + describe(rollbackError),
                          *record.displaced);
}

std::vector<FileUndo::Step> undoSteps(const Receipt& receipt)
{
    const int limit = FileSnapshot::standardMaximumEntries;
    FileUndo::Step takeAway{receipt.destination, std::nullopt, FileSnapshot::capture(receipt.destination, limit)};
    if (!receipt.copying)
        takeAway.destination = receipt.source;
    FileUndo::Step bringBack{receipt.displaced, receipt.destination, FileSnapshot::capture(receipt.displaced, limit)};
    return {std::move(takeAway), std::move(bringBack)};
}

} // namespace

RecoveryFailure::RecoveryFailure(QString reason, FileURL recoveryURL)
    : Error(domain, 0,
            reason + QStringLiteral("\nThe previous destination is preserved at ")
                + OperationErrors::displayName(recoveryURL.path()) + QStringLiteral(".")),
      reason_(std::move(reason)), recoveryURL_(std::move(recoveryURL))
{
}

Error failure(const QString& message)
{
    return OperationErrors::replaceFailed(message);
}

Receipt replace(const FileURL& source, const FileURL& destination, bool copying, const FileURL& journalDirectory,
                const PrepareCopy& prepareCopy, const Publish& publish, const IsCancelled& isCancelled)
{
    waitForRecovery(isCancelled);
    const struct stat before = refuseSelfReplacement(source, destination);

    const StagingFolder staging(destination.deletingLastPathComponent());
    const FileURL prepared = staging.url().appendingPathComponent(std::string(kReplacementName));
    if (copying) {
        prepareCopy(source, prepared);
        // On disk before the record can say "completed": after a power cut, a completed
        // record must never stand for a copy whose data was still in memory.
        StagedCopy::flushToDisk(prepared);
    }
    checkCancellation(isCancelled);
    if (destinationChanged(before, attributes(destination)))
        throw failure(QStringLiteral("The destination changed while preparing the replacement. Try again."));

    Journal::Record record;
    record.id = QUuid::createUuid();
    record.date = StagingFolders::now();
    record.source = source;
    record.destination = destination;
    record.copying = copying;
    record.state = Journal::State::preparing;
    Journal::save(record, journalDirectory);

    std::optional<FileURL> displaced;
    try {
        displaced = Trash::current().trashItem(destination);
    } catch (...) {
        Journal::remove(record, journalDirectory);
        throw;
    }
    if (!displaced)
        throw failure(QStringLiteral("The destination was moved to Trash but its recovery location could not be "
                                     "determined. The source was preserved."));

    record.displaced = displaced;
    try {
        record.displacedSnapshot = FileSnapshot::capture(*displaced, FileSnapshot::standardMaximumEntries);
        record.state = Journal::State::backedUp;
        Journal::save(record, journalDirectory);
        checkCancellation(isCancelled);
        publish(copying ? prepared : source, destination);
    } catch (...) {
        rollBack(record, journalDirectory, std::current_exception());
    }

    Receipt receipt{source, destination, *displaced, copying, {}, std::nullopt};
    std::optional<QString> flushWarning;
    try {
        flushFolder(destination.deletingLastPathComponent());
    } catch (...) {
        flushWarning = QStringLiteral("Replacement completed, but it could not be confirmed on the disk: ")
            + describe(std::current_exception());
    }
    record.state = Journal::State::completed;
    try {
        Journal::save(record, journalDirectory);
    } catch (...) {
        receipt.warning = QStringLiteral("Replacement completed, but its recovery record could not be updated: ")
            + describe(std::current_exception());
    }
    try {
        receipt.undo = undoSteps(receipt);
    } catch (...) {
        receipt.warning = QStringLiteral("Replacement completed, but undo could not be recorded. Previous version: ")
            + OperationErrors::displayName(displaced->path()) + QStringLiteral(". ")
            + describe(std::current_exception());
    }
    if (flushWarning)
        receipt.warning = receipt.warning ? *flushWarning + QLatin1Char('\n') + *receipt.warning : *flushWarning;
    return receipt;
}

Receipt replace(const FileURL& source, const FileURL& destination, bool copying, const ByteProgress& progress,
                const FileURL& journalDirectory, const IsCancelled& isCancelled)
{
    std::optional<QString> copyWarning, publishWarning;
    Receipt receipt = replace(
        source, destination, copying, journalDirectory,
        [&](const FileURL& from, const FileURL& to) {
            if (StagedCopy::copy(from, to, progress, isCancelled).leftOutUserAttributes)
                copyWarning = StagedCopy::leftOutAttributesWarning(destination, false);
        },
        [&](const FileURL& from, const FileURL& to) {
            publishWarning = CrossVolumeMove::move(from, to, progress, isCancelled);
        },
        isCancelled);
    QStringList warnings;
    for (const std::optional<QString>& warning : {receipt.warning, copyWarning, publishWarning})
        if (warning)
            warnings.append(*warning);
    if (!warnings.isEmpty())
        receipt.warning = warnings.join(QLatin1Char('\n'));
    return receipt;
}

} // namespace qs::FileReplacement
