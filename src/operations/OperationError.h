#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <exception>
#include <string>

namespace qs {

// The engine's own failures: domain "Quillstack", a code from 1 to 11, and the text the user
// reads. Only changedSinceOperation is ever tested by a caller; every other error is shown as
// its text.
enum class OperationErrorCode {
    transferIntoItself = 1,
    nameInUse = 2,
    badFileName = 3,
    stagingLeftBehind = 4,
    replaceFailed = 5,
    changedSinceOperation = 6,
    trashPathMissing = 7,
    snapshotUnreadable = 8,
    partialCopyLeft = 9,
    copyMismatch = 10,
    originFolderGone = 11,
};

namespace OperationErrors {

inline const QString domain = QStringLiteral("Quillstack");

Error make(OperationErrorCode code, const QString& text);
bool isOperationError(const Error& error, OperationErrorCode code);

// A name inside a text, in typographic quotes; names need not be valid UTF-8.
QString quotedName(const std::string& name);
QString displayName(const std::string& bytes);

Error transferIntoItself();
Error nameInUseAtDestination();
Error nameInUseHere(const std::string& newName);
Error nameAppearedWhileRenaming(const std::string& name);
Error badFileName();
Error stagingLeftBehind(const QString& firstError, const std::string& stagingPath,
                        const QString& removalError);
Error replaceFailed(const QString& text);
Error changedSinceOperation(const std::string& lastPathComponent);
Error trashPathMissing();
Error snapshotUnreadable(const std::string& path);
Error partialCopyLeft(const QString& firstError, const std::string& copyPath,
                      const QString& removalError);
Error copyMismatch(const QString& detail, const std::string& relativePath);
Error originFolderGone(const std::string& folderName);

// The text a caller shows for any error the engine lets through (an Error's message, the
// cancellation's own text, or a foreign exception's what()).
QString localizedDescription(const std::exception_ptr& error);

} // namespace OperationErrors

} // namespace qs
