/*
 * Takes a list of sources into one folder, with a TransferRun that lives for a single call and
 * builds the Result. Each source is checked against the destination, has any name clash settled by
 * the collision answer, and is then copied, moved or put in place of the item there. The snapshot
 * that undo needs may be captured on a second thread while the next item is under way. That thread
 * only returns a value: the run's own thread collects it before adding the next transferred item,
 * and once more at the end, so the result needs no lock.
 */
#include "operations/FileMoves+Transfer.h"

#include "operations/CollisionAnswers.h"
#include "operations/CrossVolumeMove.h"
#include "operations/FileReplacement.h"
#include "operations/FileSnapshot.h"
#include "operations/OperationError.h"
#include "operations/ReplacementJournal.h"
#include "operations/StagedCopy.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"

#include <cerrno>
#include <future>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::FileMoves {

namespace {

// An exception_ptr can be examined only by rethrowing it. Nullopt compares unequal to every code,
// so callers need no separate test.
std::optional<int> posixCodeOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.posixCode();
    } catch (...) {
        return std::nullopt;
    }
}

const QString destinationGoneText = QStringLiteral(
    ": the destination is no longer available. If it was a drive or a network share, it may have been disconnected.");

// Links are followed, so a link to a folder counts as one, while a file at this path counts as no
// folder.
bool folderExists(const FileURL& folder)
{
    struct stat status {};
    const int answer = LongPath::at(
        folder.path(), [&](int dirFd, const char* relative) { return FileSystem::current().statAt(dirFd, relative, &status, 0); });
    return answer == 0 && S_ISDIR(status.st_mode);
}

QString nameOf(const FileURL& url)
{
    return OperationErrors::displayName(url.lastPathComponent());
}

// The work of one operation: the result being built and what every item needs.
class TransferRun {
public:
    TransferRun(const FileURL& destinationFolder, bool copying, const CollisionAnswer& collision,
                const ByteProgress& byteProgress, const ItemProgress& progress, const IsCancelled& isCancelled)
        : folder_(destinationFolder), copying_(copying), collision_(collision), byteProgress_(byteProgress),
          progress_(progress), isCancelled_(isCancelled)
    {
    }

    // Good for one call per object, since the result is moved out at the end.
    Result run(const std::vector<FileURL>& sources)
    {
        // Repeated sources and those inside another listed folder drop out here: /a, /a/b and /a
        // leave only /a. The total given to progress is therefore 1, not 3.
        const std::vector<FileURL> items = normalizedSources(sources);
        total_ = int(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (isCancelled(isCancelled_)) {
                leaveFrom(items, i);
                break;
            }
            if (!handle(items[i], int(i) + 1)) {
                // The current item is included: with five items and a stop at index 2, items 2, 3
                // and 4 become remaining. So handle must not list an item itself when it returns
                // false.
                leaveFrom(items, i);
                break;
            }
        }
        // Also needed after a break: the last item transferred may still be waiting for its
        // snapshot.
        finishPendingRecord();
        return std::move(result_);
    }

private:
    // Handles one source; false when the operation ends here (stop or cancellation).
    bool handle(const FileURL& source, int handled)
    {
        // Moving an item to where it already lies changes nothing, so it is only counted as
        // handled and enters no list. A copy goes on and meets its own name as a collision.
        if (!copying_ && isAlreadyIn(source, folder_)) {
            report(handled);
            return true;
        }
        try {
            validateDestination(source, folder_);
            FileURL target = folder_.appendingPathComponent(source.lastPathComponent());
            if (entryExists(target)) {
                switch (answer(source)) {
                case CollisionChoice::keepBoth:
                    // With "a.txt" taken this gives "a copy.txt", then "a copy 2.txt".
                    target = uniqueDestination(source, folder_);
                    break;
                case CollisionChoice::replace:
                    replace(source, target);
                    report(handled);
                    return true;
                case CollisionChoice::skip:
                    result_.skipped.push_back(source);
                    // The item goes into both lists; Result::pending relies on that to tell it
                    // from one never attempted.
                    result_.remaining.push_back(source);
                    report(handled);
                    return true;
                case CollisionChoice::stop:
                    return false;
                case CollisionChoice::reject:
                    // Thrown inside the try, so the refusal becomes an ordinary failure line and
                    // the next item follows.
                    throw OperationErrors::nameInUseAtDestination();
                }
            }
            transferItem(source, target);
        } catch (const CancellationError&) {
            // This handler must stay ahead of the catch-all, or a cancelled item would be listed
            // as failed and the run would go on.
            return false;
        } catch (...) {
            result_.failed.push_back(source);
            result_.remaining.push_back(source);
            result_.failures.push_back(failureText(source, std::current_exception(), folder_));
        }
        report(handled);
        return true;
    }

    CollisionChoice answer(const FileURL& source) const
    {
        // Without a callback a taken name is refused, so nothing is replaced or renamed unasked.
        return collision_ ? collision_(source) : CollisionChoice::reject;
    }

    void transferItem(const FileURL& source, const FileURL& target)
    {
        std::optional<QString> warning;
        if (copying_) {
            if (StagedCopy::copy(source, target, byteProgress_, isCancelled_, &staging_).leftOutUserAttributes)
                warning = StagedCopy::leftOutAttributesWarning(target, false);
        } else {
            warning = CrossVolumeMove::move(source, target, byteProgress_, isCancelled_);
        }
        // The previous item's record and warning come before this item's.
        finishPendingRecord();
        if (warning)
            result_.warnings.push_back(*warning);
        result_.moved.push_back(target);
        // Comes after finishPendingRecord, because pending_ has room for one item: overwriting it
        // would lose the previous item's Transfer.
        startRecord(source, target);
    }

    // Records the transfer with its undo step once the item's snapshot is captured: on a thread
    // of its own while the next item is transferred, where the file system takes calls from
    // several threads. Reading every item of a tree of small files again costs about a tenth
    // of copying it.
    void startRecord(const FileURL& source, const FileURL& target)
    {
        // The target is captured by value because the capture can outlast this call on the other
        // thread.
        const auto capture = [target] { return FileSnapshot::capture(target, FileSnapshot::standardMaximumEntries); };
        if (FileSystem::current().takesConcurrentCalls()) {
            try {
                // The launch policy is given because the default one may put the work off until
                // get(), and nothing would run alongside the next transfer.
                pending_ = PendingRecord{source, target, std::async(std::launch::async, capture)};
                return;
            } catch (const std::system_error&) {
                // No thread to be had: the snapshot is captured here.
            }
        }
        record(source, target, capture);
    }

    // If a copy or move throws, the earlier item's record stays pending until the next success or
    // the end of the run.
    void finishPendingRecord()
    {
        if (!pending_)
            return;
        PendingRecord pending = std::move(*pending_);
        pending_.reset();
        // get() waits for the thread and rethrows what the capture threw. It is called from within
        // record's try, so a background failure ends as the same warning as a direct one.
        record(pending.source, pending.target, [&pending] { return pending.snapshot.get(); });
    }

    void record(const FileURL& source, const FileURL& target, const std::function<FileSnapshot()>& capture)
    {
        std::vector<FileUndo::Step> undo;
        try {
            FileUndo::Step step;
            step.source = target;
            // Only a move has a place to return to; for a copy the step's destination stays as
            // constructed.
            if (!copying_)
                step.destination = source;
            step.expected = capture();
            // Reached only with a snapshot in hand, so a failed capture leaves the undo list
            // empty.
            undo.push_back(std::move(step));
        } catch (...) {
            result_.warnings.push_back(nameOf(source) + QStringLiteral(" transferred, but undo is unavailable: ")
                                       + OperationErrors::localizedDescription(std::current_exception()));
        }
        // Added even without undo, so transfers ends up with the same items in the same order as
        // moved.
        result_.transfers.push_back(Transfer{source, target, std::move(undo)});
    }

    void replace(const FileURL& source, const FileURL& target)
    {
        // Settled first because this item's Transfer is added directly below and would otherwise
        // come before the previous one.
        finishPendingRecord();
        // The receipt's warning already holds the final move's warning after its own.
        FileReplacement::Receipt receipt = FileReplacement::replace(
            source, target, copying_, byteProgress_, ReplacementJournal::standardFolder(), isCancelled_);
        result_.moved.push_back(target);
        result_.transfers.push_back(Transfer{source, target, std::move(receipt.undo)});
        if (receipt.warning)
            result_.warnings.push_back(*receipt.warning);
    }

    void leaveFrom(const std::vector<FileURL>& items, size_t first)
    {
        result_.remaining.insert(result_.remaining.end(), items.begin() + long(first), items.end());
    }

    void report(int handled) const
    {
        if (progress_)
            progress_(handled, total_);
    }

    // The references belong to the caller of transfer and must outlive the run.
    const FileURL& folder_;
    const bool copying_;
    const CollisionAnswer& collision_;
    const ByteProgress& byteProgress_;
    const ItemProgress& progress_;
    const IsCancelled& isCancelled_;
    int total_ = 0;
    Result result_;
    // The item transferred last, whose snapshot is still being captured.
    struct PendingRecord {
        FileURL source;
        FileURL target;
        std::future<FileSnapshot> snapshot;
    };
    std::optional<PendingRecord> pending_;
    // The copies of this run are staged in one folder, removed when the run ends.
    StagedCopy::SharedStaging staging_{folder_};
};

} // namespace

std::vector<FileURL> Result::pending() const
{
    // Example: a was skipped, b failed and the run stopped at c, with d after it. Remaining holds
    // a, b, c and d; taking out the paths of a and b leaves c and d.
    std::set<std::string> attempted;
    for (const FileURL& url : skipped)
        attempted.insert(url.path());
    for (const FileURL& url : failed)
        attempted.insert(url.path());
    std::vector<FileURL> never;
    for (const FileURL& url : remaining)
        if (!attempted.count(url.path()))
            never.push_back(url);
    return never;
}

QString failureText(const FileURL& source, const std::exception_ptr& error, const FileURL& destinationFolder)
{
    // Looked at first, since a vanished destination explains the failure better than the error of
    // whichever call met it.
    if (!folderExists(destinationFolder))
        return nameOf(source) + destinationGoneText;
    // A path past the kernel's limit fails with the error of a long name at whichever call meets
    // it, and that call may name a short path: the line says which folder is too deep.
    const std::string arriving = destinationFolder.appendingPathComponent(source.lastPathComponent()).path();
    const std::string& tooLong = LongPath::isTooLong(source.path()) ? source.path() : arriving;
    // Both tests are needed: a single name that is too long gives the same code although neither
    // whole path is, and then keeps its own text.
    if (posixCodeOf(error) == ENAMETOOLONG && LongPath::isTooLong(tooLong))
        return nameOf(source) + QStringLiteral(": ") + Error::posix(ENAMETOOLONG, tooLong).message();
    return nameOf(source) + QStringLiteral(": ") + OperationErrors::localizedDescription(error);
}

Result transfer(const std::vector<FileURL>& sources, const FileURL& destinationFolder, bool copying,
                const CollisionAnswer& collision, const ByteProgress& byteProgress, const ItemProgress& progress,
                const IsCancelled& isCancelled)
{
    // The run is a temporary that lasts until this statement ends, so the arguments it refers to
    // stay valid throughout.
    return TransferRun(destinationFolder, copying, collision, byteProgress, progress, isCancelled).run(sources);
}

Result copy(const std::vector<FileURL>& sources, const FileURL& destinationFolder, const CollisionAnswer& collision,
            const ByteProgress& byteProgress, const ItemProgress& progress, const IsCancelled& isCancelled)
{
    // An empty callback has to be replaced here, because the run would read it as reject.
    static const CollisionAnswer keepBoth = [](const FileURL&) { return CollisionChoice::keepBoth; };
    return transfer(sources, destinationFolder, true, collision ? collision : keepBoth, byteProgress, progress,
                    isCancelled);
}

Result move(const std::vector<FileURL>& sources, const FileURL& destinationFolder, const CollisionAnswer& collision,
            const ByteProgress& byteProgress, const ItemProgress& progress, const IsCancelled& isCancelled)
{
    // An empty collision is passed on as it is, so a move to a taken name then becomes a failure.
    return transfer(sources, destinationFolder, false, collision, byteProgress, progress, isCancelled);
}

} // namespace qs::FileMoves
