#pragma once

#include "operations/Cancellation.h"
#include "operations/FileUndo.h"
#include "operations/ReplacementJournal.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Replacing an existing item by another without ever deleting the one in the way: the new item
// is prepared (for a copy, a complete copy beside the destination), the operation is recorded in
// the replacement journal, the previous destination goes to the Trash, and only then does the
// new item move into place. A failure after that point moves the previous destination back; if
// even that fails, the journal keeps the record as "recoveryNeeded" and the error says where the
// previous destination is.
namespace qs::FileReplacement {

struct Receipt {
    FileURL source;
    FileURL destination;
    FileURL displaced; // the previous destination's place in the Trash
    bool copying = false;
    std::vector<FileUndo::Step> undo; // take the new item away, bring the previous one back
    std::optional<QString> warning;
};

// Thrown when a failed replacement could not be rolled back.
class RecoveryFailure : public Error {
public:
    static inline const QString domain = QStringLiteral("Quillstack.FileReplacement.RecoveryFailure");

    RecoveryFailure(QString reason, FileURL recoveryURL);
    const QString& reason() const { return reason_; }
    const FileURL& recoveryURL() const { return recoveryURL_; }

private:
    QString reason_;
    FileURL recoveryURL_;
};

// The code 5 error with its message.
Error failure(const QString& message);

// The two steps that move files, given to the body as functions.
using PrepareCopy = std::function<void(const FileURL& from, const FileURL& to)>;
using Publish = std::function<void(const FileURL& from, const FileURL& to)>;

// Replaces destination (an existing item) by source, copied or moved. The copy is staged with
// the tree copier; the new item goes into place with the cross-volume move, whose warning is
// joined to the receipt's. Throws the code 5 error for a refusal, RecoveryFailure when a failure
// could not be rolled back, CancellationError, or the error of the step that failed.
Receipt replace(const FileURL& source, const FileURL& destination, bool copying, const ByteProgress& progress,
                const FileURL& journalDirectory, const IsCancelled& isCancelled = {});

// The body, with its two file-moving steps as functions.
Receipt replace(const FileURL& source, const FileURL& destination, bool copying, const FileURL& journalDirectory,
                const PrepareCopy& prepareCopy, const Publish& publish, const IsCancelled& isCancelled = {});

// After a crash: brings the records left in "preparing" or "backedUp" to an end, so that the
// destination holds either the previous item or the new one. Run once at launch while a
// RecoveryHold keeps this process's replacements waiting (a running replacement's record looks
// the same).
//   backedUp, destination free:   the previous destination comes back from the Trash (rolledBack;
//                                 recoveryNeeded with a note when that fails)
//   backedUp, destination taken:  the new item got into place (completed)
//   preparing, destination there: nothing was moved (rolledBack)
//   preparing, destination gone:  it went to the Trash right before the crash; found there by
//                                 its original path and a deletion time right after the record's
//                                 date, and moved back (rolledBack); when it cannot be found the
//                                 record is settled as recoveryNeeded with a note, once
// A record it settles is never looked at again, so no later launch can take for the previous
// destination an item trashed from the same path afterwards. Answers the records it changed,
// as saved. Never throws.
std::vector<ReplacementJournal::Record> recoverInterrupted(const FileURL& journalDirectory);

// Keeps this process's replacements waiting from its creation until release() or its
// destruction, whichever comes first: the launch takes one before it queues the recovery of
// interrupted replacements, so that no replacement starts before that recovery has run, even
// while the recovery task still waits in the queue or is dropped unrun. The recovery is queued
// in the same step as the hold is taken, ahead of any replacement, so replacements waiting on
// pool threads never keep it from starting.
class RecoveryHold {
public:
    RecoveryHold();
    ~RecoveryHold();
    RecoveryHold(const RecoveryHold&) = delete;
    RecoveryHold& operator=(const RecoveryHold&) = delete;
    void release();

private:
    bool released_ = false; // guarded by the gate's lock
};

// Returns at once when no RecoveryHold is held; otherwise waits until none is, asking
// isCancelled (only while waiting) and throwing CancellationError when it says so.
// Every replacement calls it first.
void waitForRecovery(const IsCancelled& isCancelled);

} // namespace qs::FileReplacement
