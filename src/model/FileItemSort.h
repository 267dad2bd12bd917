#pragma once

#include "model/FileItem.h"
#include "model/FileSortKey.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qs {

// The browser's sort: folders first in both directions, then by the key; ties broken by
// name in the sort's own direction; items whose names also tie keep their order.
// Ascending puts absent dates and sizes first and empty texts (tags, versions, comments,
// share names) last. The texts of the version, comments and share keys are read once per
// item before sorting (file-system reads: off the main thread only). The input is left as it
// was.
std::vector<FileItem> sorted(const std::vector<FileItem>& items, FileSortKey key, bool ascending,
    bool useLastUsedDate);
// The same with the key's texts given, one per item in the items' order: reads nothing.
std::vector<FileItem> sorted(const std::vector<FileItem>& items, FileSortKey key, bool ascending,
    bool useLastUsedDate, const std::vector<QString>& keyTexts);

// Whether the key sorts by a text read from the disk for each item (version, comments, share
// names) rather than one its record holds.
bool sortsByTextsOnDisk(FileSortKey key);
// Those texts of the items, one per item; empty for any other key. A large list is read in
// parallel parts.
std::vector<QString> readSortTexts(const std::vector<FileItem>& items, FileSortKey key);
// Texts of a key read earlier, by item URL.
using SortTexts = std::unordered_map<FileURL, QString>;
// The texts of the items as read earlier, one per item: empty for an item not read (or no texts).
std::vector<QString> knownSortTexts(const SortTexts* texts, const std::vector<FileItem>& items);

// Folders first, then by name in localized standard order; stable, always ascending.
std::vector<FileItem> foldersFirstSorted(const std::vector<FileItem>& items);
// The same for a list the caller gives up: records are moved, not copied.
std::vector<FileItem> foldersFirstSorted(std::vector<FileItem>&& items);
// The folders-first name order of records kept elsewhere, given whether each is a folder and
// the collation key of its name (LocalizedStandardOrder::sortKey): positions as they should
// follow one another.
std::vector<size_t> foldersFirstOrder(const std::vector<char>& isFolder, const std::vector<std::string_view>& names);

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
