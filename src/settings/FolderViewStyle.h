#pragma once

#include "model/FileSortKey.h"
#include "settings/ColumnLayout.h"
#include "settings/ViewMode.h"

#include <optional>
#include <vector>

namespace qs {

// One folder's own view settings as read from a .DS_Store: each part absent when the folder
// records nothing usable for it.
struct FolderViewStyle {
    std::optional<ViewMode> mode;
    std::optional<FileSortKey> sortKey;
    std::optional<bool> sortAscending;
    // Finder's list columns; their order means nothing, each one's `index` gives its place.
    std::vector<ColumnLayout::FinderColumn> columns;

    // Whether the folder has a style at all: a mode, a sort key or columns.
    bool hasStyle() const { return mode || sortKey || !columns.empty(); }

    friend bool operator==(const FolderViewStyle&, const FolderViewStyle&) = default;
};

} // namespace qs
