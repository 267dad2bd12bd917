#pragma once

#include "operations/FileUndo.h"
#include "platform/appkit/Alert.h"

#include <QString>
#include <QStringList>

#include <vector>

// The alerts of a pane's undo and redo of file operations. Pure: no state, no interface, no
// file access.
namespace qs::FileUndoAlerts {

// How many names of changed items the question lists; the others are neither listed nor
// hinted at, so the sheet keeps its size however many items changed.
inline constexpr int listedNameLimit = 8;

// The names of the items the changed transactions would move, in order: the last path
// component of every step's source.
QStringList changedNames(const std::vector<FileUndo::Transaction>& changed);

// The question before undoing (or redoing) the action named actionName over items changed
// since: its first button, "Undo Anyway", goes ahead; "Leave Them" leaves them.
Alert changedItems(const QStringList& names, const QString& actionName);

// The sheet listing the transactions that could not be undone, one text per failure.
Alert failures(const QStringList& failureTexts);

} // namespace qs::FileUndoAlerts
