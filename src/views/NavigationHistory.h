#pragma once

#include "views/Location.h"

#include <QString>

#include <optional>
#include <vector>

namespace qs {

// A pane's back/forward list: visited locations, oldest first, and the index of the current one
// (-1 before the first navigation).
struct NavigationHistory {
    std::vector<Location> entries;
    int index = -1;

    // Drops the forward part, appends the location (even when it equals the current entry; there
    // is no upper bound) and makes it current.
    void record(const Location& location);
    bool canGoBack() const { return index > 0; }
    bool canGoForward() const { return index < int(entries.size()) - 1; }
    // Steps back or forward and gives the entry to re-enter (unrecorded); nothing at either end.
    std::optional<Location> goBack();
    std::optional<Location> goForward();
};

// The pane title of a search, saved search or Recents; nothing for a folder, whose title comes
// from the file system's display name.
std::optional<QString> queryLocationTitle(const Location& location);

// Where Go Up leads from a location: the enclosing folder of a folder; nothing (the caller beeps
// and stays) at the root folder and for searches, saved searches and Recents.
std::optional<Location> enclosingLocation(const Location& location);

} // namespace qs
