/*
 * Trims and filters a pane's undo records, and gathers a transfer batch's undo steps for one of
 * them.
 */
#include "commands/MoveUndoRecord.h"

#include <algorithm>

namespace qs::MoveUndoList {

void append(MoveUndoRecords& records, std::shared_ptr<MoveUndoRecord> record)
{
    // Trimming starts at the 401st record: the oldest 100 go and 301 stay, the new one last.
    records.push_back(std::move(record));
    if (records.size() > recordLimit)
        records.erase(records.begin(), records.begin() + recordsDroppedAtLimit);
}

void remove(MoveUndoRecords& records, const MoveUndoRecord* record)
{
    std::erase_if(records, [record](const std::shared_ptr<MoveUndoRecord>& each) { return each.get() == record; });
}

std::vector<FileUndo::Transaction> transactions(const std::vector<FileMoves::Transfer>& transfers)
{
    // Transfers A, B and C, where B has no steps, give C then A.
    std::vector<FileUndo::Transaction> result;
    for (auto transfer = transfers.rbegin(); transfer != transfers.rend(); ++transfer)
        if (!transfer->undo.empty())
            result.push_back(transfer->undo);
    return result;
}

} // namespace qs::MoveUndoList
