/*
 * Moves through a pane's visited locations, and derives a query's title and a folder's enclosing
 * folder from a location. record, goBack and goForward share the entries and the index; stepping
 * moves the index alone, so the entries ahead stay until the next record.
 */
#include "views/NavigationHistory.h"

namespace qs {

void NavigationHistory::record(const Location& location)
{
    // With A, B, C and index 1, recording D erases C and leaves A, B, D at index 2. Index -1
    // erases from the start.
    entries.erase(entries.begin() + (index + 1), entries.end());
    entries.push_back(location);
    index = int(entries.size()) - 1;
}

std::optional<Location> NavigationHistory::goBack()
{
    if (!canGoBack())
        return std::nullopt;
    --index;
    return entries[size_t(index)];
}

std::optional<Location> NavigationHistory::goForward()
{
    if (!canGoForward())
        return std::nullopt;
    ++index;
    return entries[size_t(index)];
}

std::optional<QString> queryLocationTitle(const Location& location)
{
    switch (location.kind()) {
    case Location::Kind::folder:
        return std::nullopt;
    case Location::Kind::saved:
        return location.savedSearch()->title();
    case Location::Kind::search:
        return location.searchQuery()->title();
    case Location::Kind::recents:
        return QStringLiteral("Recents");
    }
    return std::nullopt;
}

std::optional<Location> enclosingLocation(const Location& location)
{
    const FileURL* folder = location.folderURL();
    // The root has no enclosing folder; stripping its last component would give "/..".
    if (!folder || folder->path() == "/")
        return std::nullopt;
    return Location::folder(folder->deletingLastPathComponent());
}

} // namespace qs
