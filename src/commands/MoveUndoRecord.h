#pragma once

#include "operations/FileMoves+Transfer.h"
#include "operations/FileUndo.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace qs {

// One registered action of a pane's file-operation undo history: the undo manager's target,
// and what its handler runs. The record of an opposite action is registered before its steps
// are known (they come from the run that registers it) and is filled in afterwards.
struct MoveUndoRecord {
    std::vector<FileUndo::Transaction> transactions;
};

using MoveUndoRecords = std::vector<std::shared_ptr<MoveUndoRecord>>;

// The pane's list of registered records and the steps a transfer hands it. Pure: no state of
// its own, no interface, no file access.
namespace MoveUndoList {

// The records a pane keeps before it lets the oldest go; the undo manager holds far fewer
// levels, so a dropped record's action has long left the menus.
inline constexpr size_t recordLimit = 400;
// How many of the oldest records go at once when the list passes the limit, so the list is
// not trimmed again at every registration.
inline constexpr size_t recordsDroppedAtLimit = 100;

// Appends the record; past recordLimit, the oldest recordsDroppedAtLimit records go.
void append(MoveUndoRecords& records, std::shared_ptr<MoveUndoRecord> record);
// Removes every occurrence of the record.
void remove(MoveUndoRecords& records, const MoveUndoRecord* record);

// One transaction per transfer that carries undo steps, its steps as they stand, the last
// transfer's first: undoing then takes the items back in the reverse order of their arrival.
std::vector<FileUndo::Transaction> transactions(const std::vector<FileMoves::Transfer>& transfers);

} // namespace MoveUndoList
} // namespace qs
