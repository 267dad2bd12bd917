#include "operations/FileUndo.h"

#include "operations/CrossVolumeMove.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "operations/TrashRecovery.h"
#include "platform/files/Trash.h"

namespace qs::FileUndo {

namespace {

// The platform's code for "a file with that name already exists" on a write.
constexpr int kFileWriteFileExistsCode = 516;

Error fileExistsError(const FileURL& destination)
{
    Error error(Error::cocoaDomain, kFileWriteFileExistsCode,
                QStringLiteral("The file ") + OperationErrors::quotedName(destination.lastPathComponent())
                    + QStringLiteral(" couldn\u2019t be saved in the folder ")
                    + OperationErrors::quotedName(destination.deletingLastPathComponent().lastPathComponent())
                    + QStringLiteral(" because a file with the same name already exists."));
    error.withPath(destination.path());
    return error;
}

FileSnapshot captureOrKeep(const FileURL& url, const FileSnapshot& fallback)
{
    try {
        return FileSnapshot::capture(url, FileSnapshot::standardMaximumEntries);
    } catch (...) {
        return fallback; // the inverse then expects what the item looked like before the move
    }
}

bool isChangedError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return OperationErrors::isOperationError(e, OperationErrorCode::changedSinceOperation);
    } catch (...) {
        return false;
    }
}

// Two places in the same trash folder's "files": a step between them is a rename inside the
// Trash (the undo of one), not a move into the Trash.
bool isRenameInTrash(const FileURL& source, const FileURL& destination)
{
    const std::optional<FileURL> folder = Trash::current().trashFolderHolding(source);
    return folder && Trash::current().trashFolderHolding(destination) == folder;
}

// A step whose item already lies where the step would take it, and no longer where it would
// take it from, has been done by other means: Put Back returned an item that Undo Move to
// Trash would bring back. So is the undo of a rename inside the Trash once its item has left
// the Trash. Such a step is spent; running it would only fail.
bool isSpent(const Step& step)
{
    if (!step.destination || FileMoves::entryExists(step.source))
        return false;
    // A rename inside the Trash whose item has left the Trash has nothing left to rename.
    if (isRenameInTrash(step.source, *step.destination))
        return true;
    if (!FileMoves::entryExists(*step.destination))
        return false;
    // One level is enough to tell the item: its inode and type.
    constexpr int identityOnly = 1;
    try {
        const auto there = FileSnapshot::capture(*step.destination, identityOnly).rootIdentity();
        return there && there == step.expected.rootIdentity();
    } catch (...) {
        return false;
    }
}

// The text of a step's failure, naming its item: an error of the system alone ("No such file
// or directory") would not say which of the items it was.
QString failureText(const Step& step, const std::exception_ptr& error)
{
    const QString text = OperationErrors::localizedDescription(error);
    // The engine's own errors and the platform's file errors name their items already.
    try {
        std::rethrow_exception(error);
    } catch (const Error& thrown) {
        if (thrown.domain() != Error::posixDomain)
            return text;
    } catch (...) {
    }
    const QString name = OperationErrors::quotedName(step.source.lastPathComponent());
    const QString where = !step.destination || Trash::current().trashFolderHolding(*step.destination)
        ? QStringLiteral("the Trash")
        : OperationErrors::quotedName(step.destination->deletingLastPathComponent().lastPathComponent());
    return name + QStringLiteral(" could not be moved to ") + where + QStringLiteral(": ") + text;
}

} // namespace

Step perform(const Step& step, bool acceptingChanges, QStringList& warnings)
{
    const FileSnapshot current = FileSnapshot::capture(step.source, FileSnapshot::standardMaximumEntries);
    if (!acceptingChanges && current != step.expected)
        throw OperationErrors::changedSinceOperation(step.source.lastPathComponent());

    if (step.destination && isRenameInTrash(step.source, *step.destination)) {
        const FileURL renamed = FileMoves::rename(step.source, step.destination->lastPathComponent())
                                    .asDirectory(step.destination->hasDirectoryPath());
        return Step{renamed, step.source, captureOrKeep(renamed, current)};
    }
    // A step back into the Trash (the redo of Move to Trash, the undo of a move out of it)
    // trashes through the Trash itself, so the item gets its .trashinfo and can be put back.
    if (!step.destination || Trash::current().trashFolderHolding(*step.destination)) {
        const std::optional<FileURL> trashed = Trash::current().trashItem(step.source, step.trashOrigin);
        if (!trashed)
            throw OperationErrors::trashPathMissing();
        return Step{*trashed, step.source, captureOrKeep(*trashed, current)};
    }
    if (FileMoves::entryExists(*step.destination))
        throw fileExistsError(*step.destination);
    // An item that comes out of the Trash leaves no record of itself there; when the record
    // named another place than the destination, the inverse keeps it, so that the item goes
    // back to the Trash as coming from there.
    std::optional<FileURL> origin = Trash::current().trashFolderHolding(step.source)
        ? TrashRecovery::originalPlace(step.source, {})
        : std::nullopt;
    if (origin && origin->standardized().path() == step.destination->standardized().path())
        origin.reset();
    if (const auto warning = CrossVolumeMove::move(step.source, *step.destination))
        warnings.append(*warning);
    Trash::current().forgetItem(step.source);
    return Step{*step.destination, step.source, captureOrKeep(*step.destination, current), origin};
}

namespace {

// Runs one transaction whole or not at all, adding what happened to outcome.
void runTransaction(const Transaction& transaction, bool acceptingChanges, Outcome& outcome)
{
    Transaction done; // inverse steps, most recent first
    std::vector<TrashedItem> backInTrash;
    std::exception_ptr failure;
    const Step* failedStep = nullptr;
    for (const Step& step : transaction) {
        if (isSpent(step))
            continue;
        failedStep = &step;
        try {
            done.insert(done.begin(), perform(step, acceptingChanges, outcome.failures));
            if (step.destination && Trash::current().trashFolderHolding(*step.destination)
                && !isRenameInTrash(step.source, *step.destination))
                backInTrash.push_back({step.trashOrigin.value_or(step.source), done.front().source});
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    if (!failure) {
        outcome.trashed.insert(outcome.trashed.end(), backInTrash.begin(), backInTrash.end());
        // A transaction whose steps were all spent leaves nothing to redo.
        if (!done.empty() || transaction.empty())
            outcome.inverse.insert(outcome.inverse.begin(), std::move(done));
        return;
    }

    QStringList messages{failureText(*failedStep, failure)};
    bool rollbackFailed = false;
    for (const Step& inverse : done) {
        try {
            perform(inverse, true, messages);
        } catch (...) {
            rollbackFailed = true;
            messages.append(QStringLiteral("Rollback failed; recover the item at ")
                            + OperationErrors::displayName(inverse.source.path()) + QStringLiteral(": ")
                            + OperationErrors::localizedDescription(std::current_exception()));
        }
    }
    if (isChangedError(failure) && !rollbackFailed)
        outcome.changed.push_back(transaction);
    else
        outcome.failures.append(messages.join(QLatin1Char('\n')));
}

} // namespace

Outcome execute(const std::vector<Transaction>& transactions, bool acceptingChanges,
                const std::function<void(int, int)>& progress, const IsCancelled& stopped)
{
    Outcome outcome;
    const int total = int(transactions.size());
    for (int ended = 0; ended < total; ++ended) {
        if (isCancelled(stopped))
            break;
        runTransaction(transactions[size_t(ended)], acceptingChanges, outcome);
        if (progress)
            progress(ended + 1, total);
    }
    return outcome;
}

} // namespace qs::FileUndo
