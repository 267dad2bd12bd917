#pragma once

#include "operations/Cancellation.h"
#include "operations/FileSnapshot.h"
#include "operations/TrashJournal.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Undo steps and their execution. A step moves the item now at `source` to `destination`, or
// to the Trash when there is none or it lies in a Trash folder (the Trash then picks the name), but only while the item still matches the snapshot taken
// when the operation finished. Steps are grouped in transactions that succeed or fail whole:
// when one step fails, the steps already done in its transaction are undone again.
namespace qs::FileUndo {

struct Step {
    FileURL source;
    std::optional<FileURL> destination; // absent: move the item to the Trash
    FileSnapshot expected;
    // For a step into the Trash: the place the item was trashed from before it was moved out
    // of the Trash, which its new .trashinfo and journal record name; absent: source.
    std::optional<FileURL> trashOrigin = std::nullopt;

    friend bool operator==(const Step&, const Step&) = default;
};

using Transaction = std::vector<Step>;

struct Outcome {
    // What undoes this run: the last completed transaction first, each with its steps in
    // reverse order of execution.
    std::vector<Transaction> inverse;
    // One text per failed transaction (its messages joined by line feeds), and every warning
    // a move reported.
    QStringList failures;
    // Transactions, as given, refused because an item changed since the operation and rolled
    // back cleanly: the caller may run them again accepting the changes.
    std::vector<Transaction> changed;
    // Items this run moved back to a place in the Trash (where from, where to): what Move to
    // Trash had put there, for the trash journal.
    std::vector<TrashedItem> trashed;
};

// Runs the transactions in order. A step already done by other means (its item gone from the
// source and, the same inode, at the destination: Put Back did what Undo Move to Trash would
// do), or a rename inside the Trash of an item no longer there, is skipped, without a failure
// or an inverse step. Reports (transactions ended, all transactions) after each one; a stop,
// asked before each transaction, leaves that one and the rest as they are, and the outcome
// holds what was done until then. Never throws: every problem ends up in the outcome.
Outcome execute(const std::vector<Transaction>& transactions, bool acceptingChanges,
                const std::function<void(int, int)>& progress = {}, const IsCancelled& stopped = {});

// Runs one step and answers its inverse; a move's warning is appended to warnings. Throws the
// code 6 error when the item changed (unless acceptingChanges), code 7 when the Trash gave no
// location, the file-exists error when the destination is taken, or the error of the capture
// or the move. A step between two names in one trash folder renames the item there, its
// .trashinfo and journal record following it.
Step perform(const Step& step, bool acceptingChanges, QStringList& warnings);

} // namespace qs::FileUndo
