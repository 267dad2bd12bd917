#pragma once

#include "operations/BatchRename.h"

namespace qs {

// The undo of one applied batch rename: the plan that renames its items back. It is the
// target of its undo action and lives in the pane's list until that action runs, or until the
// batch ends with nothing renamed.
struct BatchRenameRecord {
    BatchRename::Plan plan;
};

} // namespace qs
