#pragma once

#include "platform/foundation/FileURL.h"

#include <optional>
#include <vector>

namespace qs {

// The pane's one selection as it passes from the view that showed it to the view that shows
// it next (a switch of view, a re-sort, a new filter): the selected items, and the item the
// arrow keys move from and a Shift-click extends from.
struct PaneSelection {
    std::vector<FileURL> items;
    std::optional<FileURL> current;
};

} // namespace qs
