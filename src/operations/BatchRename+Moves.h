#pragma once

#include "operations/BatchRename.h"

#include <QString>

#include <utility>
#include <vector>

// The moves that apply and the launch's recovery share: one step per changing item, and the
// roll back that returns items to their old names.
namespace qs::BatchRename::Moves {

struct Step {
    FileURL oldURL;
    FileURL workingURL; // the hidden name the item is parked under between the phases
    FileURL newURL;
    std::size_t index = 0; // in plan order
};

// A move that may fail: answers whether it happened.
bool tryMove(const FileURL& from, const FileURL& to);

// Returns every item to its old name where possible. placed are the items under their new
// names, parked those under their working names. The placed items are parked again (under
// their own working names, which the plan on disk knows) before any item goes back, so a batch
// that exchanged names is reversed completely. Answers, in plan order, the items that could not
// be returned: (old URL, where the item is now).
std::vector<std::pair<FileURL, FileURL>> rollBack(const std::vector<Step>& placed, const std::vector<Step>& parked);

// "“<old name>” is left as “<name it has now>” in <folder>."
QString leftBehindLine(const FileURL& oldURL, const FileURL& location);

} // namespace qs::BatchRename::Moves
