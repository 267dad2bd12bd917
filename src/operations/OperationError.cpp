/*
 * Builds the engine's own errors and turns caught exceptions into text for the user. Each factory
 * composes its wording and hands it to make, which adds the shared domain and the numeric code.
 * File names and paths arrive as raw bytes and pass through displayName or quotedName before they
 * join a sentence. No state changes here, so the calls need no order.
 */
#include "operations/OperationError.h"

namespace qs::OperationErrors {

namespace {
const QString kLeftQuote = QStringLiteral("\u201C");
const QString kRightQuote = QStringLiteral("\u201D");
}

Error make(OperationErrorCode code, const QString& text)
{
    return Error(domain, int(code), text);
}

// Domain and number must both match: 2 is nameInUse here but ENOENT among the POSIX errors.
bool isOperationError(const Error& error, OperationErrorCode code)
{
    return error.is(domain, int(code));
}

// For showing only: bytes that are not valid UTF-8 become replacement characters, so the result
// may not lead back to the file, and two different names can look alike.
QString displayName(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString quotedName(const std::string& name)
{
    return kLeftQuote + displayName(name) + kRightQuote;
}

Error transferIntoItself()
{
    return make(OperationErrorCode::transferIntoItself,
                QStringLiteral("A folder cannot be transferred into itself or one of its subfolders."));
}

Error nameInUseAtDestination()
{
    return make(OperationErrorCode::nameInUse,
                QStringLiteral("An item with this name already exists at the destination."));
}

// Shares its code with nameInUseAtDestination and nameAppearedWhileRenaming, so isOperationError
// cannot tell the three apart; only the text differs.
Error nameInUseHere(const std::string& newName)
{
    return make(OperationErrorCode::nameInUse,
                QStringLiteral("An item named ") + quotedName(newName) + QStringLiteral(" already exists here."));
}

Error nameAppearedWhileRenaming(const std::string& name)
{
    return make(OperationErrorCode::nameInUse,
                quotedName(name) + QStringLiteral(" appeared in the folder while renaming."));
}

Error badFileName()
{
    return make(OperationErrorCode::badFileName,
                QStringLiteral("Enter a single file name without slashes or null characters."));
}

// Keeps the first failure in front, since it is the cause, and puts the failed cleanup on a second
// line. "Disk full", "/a/tmp" and "Busy" give "Disk full", then "Temporary output could not be
// removed at /a/tmp: Busy".
Error stagingLeftBehind(const QString& firstError, const std::string& stagingPath,
                        const QString& removalError)
{
    return make(OperationErrorCode::stagingLeftBehind,
                firstError + QStringLiteral("\nTemporary output could not be removed at ")
                    + displayName(stagingPath) + QStringLiteral(": ") + removalError);
}

Error replaceFailed(const QString& text)
{
    return make(OperationErrorCode::replaceFailed, text);
}

Error changedSinceOperation(const std::string& lastPathComponent)
{
    return make(OperationErrorCode::changedSinceOperation,
                displayName(lastPathComponent)
                    + QStringLiteral(" changed since the operation. It was left untouched."));
}

Error trashPathMissing()
{
    return make(OperationErrorCode::trashPathMissing,
                QStringLiteral("The item was moved to Trash but its recovery path was not returned."));
}

Error snapshotUnreadable(const std::string& path)
{
    return make(OperationErrorCode::snapshotUnreadable,
                QStringLiteral("Cannot read the identity and metadata required for safe undo at ")
                    + displayName(path) + QStringLiteral("."));
}

Error partialCopyLeft(const QString& firstError, const std::string& copyPath, const QString& removalError)
{
    return make(OperationErrorCode::partialCopyLeft,
                firstError + QStringLiteral("\nThe original is intact, but the partial copy at ")
                    + displayName(copyPath) + QStringLiteral(" could not be removed: ") + removalError);
}

// The detail and the path share one pair of brackets: "size" and "a/b.txt" read "(size at
// a/b.txt)".
Error copyMismatch(const QString& detail, const std::string& relativePath)
{
    return make(OperationErrorCode::copyMismatch,
                QStringLiteral("The copy did not match the original (") + detail + QStringLiteral(" at ")
                    + displayName(relativePath) + QStringLiteral("), so the original was kept."));
}

Error originFolderGone(const std::string& folderName)
{
    return make(OperationErrorCode::originFolderGone,
                QStringLiteral("The folder ") + quotedName(folderName)
                    + QStringLiteral(" it came from no longer exists."));
}

// The pointer must hold an exception, because rethrowing a null one is undefined.
QString localizedDescription(const std::exception_ptr& error)
{
    // Rethrowing is the way to reach the type behind an exception_ptr. The specific handlers come
    // first, as the std::exception one would take whatever derives from it.
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const CancellationError&) {
        return QStringLiteral("The operation was cancelled.");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace qs::OperationErrors
