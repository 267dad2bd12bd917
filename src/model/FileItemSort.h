#pragma once

#include "model/FileItem.h"
#include "model/FileSortKey.h"

#include <QCollatorSortKey>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qs {

// The browser's sort: folders first in both directions, then by the key; ties broken by
// name in the sort's own direction; items whose names also tie keep their order.
// Ascending puts absent dates and sizes first and empty texts (tags, versions, comments,
// share names) last. The texts of the version, comments and share keys are read once per
// item before sorting. The input is left as it was.
std::vector<FileItem> sorted(const std::vector<FileItem>& items, FileSortKey key, bool ascending,
    bool useLastUsedDate);

// Folders first, then by name in localized standard order; stable, always ascending.
std::vector<FileItem> foldersFirstSorted(const std::vector<FileItem>& items);
// The same for a list the caller gives up: records are moved, not copied.
std::vector<FileItem> foldersFirstSorted(std::vector<FileItem>&& items);
// The folders-first name order of records kept elsewhere, given whether each is a folder and
// the collation key of its name (LocalizedStandardOrder::sortKey): positions as they should
// follow one another.
std::vector<size_t> foldersFirstOrder(const std::vector<char>& isFolder, const std::vector<const QCollatorSortKey*>& names);

namespace FileItemSort {

enum class Ordering { ascending = -1, same = 0, descending = 1 };

// Two optional values (std::optional or a record's packed ones): an absent value comes
// before every present one.
template <typename Optional>
Ordering compare(const Optional& a, const Optional& b)
{
    if (!a && !b)
        return Ordering::same;
    if (!a)
        return Ordering::ascending;
    if (!b)
        return Ordering::descending;
    if (*a < *b)
        return Ordering::ascending;
    if (*b < *a)
        return Ordering::descending;
    return Ordering::same;
}

} // namespace FileItemSort

namespace FileListSort {

// URLs folders first (a link to a folder counts as one), then by the name the function
// gives, in localized standard order; stable.
std::vector<FileURL> foldersFirst(const std::vector<FileURL>& urls, const std::function<QString(const FileURL&)>& name);

} // namespace FileListSort
} // namespace qs
