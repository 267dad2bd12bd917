#include "model/FileItemSort.h"

#include "model/FolderLink.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/ParallelChunks.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace qs {

namespace {

using FileItemSort::Ordering;

// Collation keys are made in parallel above this many texts; below it starting threads
// costs more than the collation.
constexpr size_t parallelKeyThreshold = 4096;
constexpr size_t keyChunkSize = 1024;

// One collation key per text, made once so that comparisons touch only memory.
std::vector<QCollatorSortKey> collationKeys(size_t count, const std::function<QString(size_t)>& text)
{
    std::vector<std::optional<QCollatorSortKey>> pending(count);
    auto makeChunk = [&](size_t chunk) {
        const size_t end = std::min(count, (chunk + 1) * keyChunkSize);
        for (size_t i = chunk * keyChunkSize; i < end; ++i)
            pending[i].emplace(LocalizedStandardOrder::sortKey(text(i)));
    };
    runInParallelChunks(count, keyChunkSize, makeChunk, {}, count < parallelKeyThreshold ? 1 : 0);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (auto& entry : pending)
        keys.push_back(std::move(*entry));
    return keys;
}

Ordering orderingOf(int comparison)
{
    return comparison < 0 ? Ordering::ascending : comparison > 0 ? Ordering::descending : Ordering::same;
}

// A stable sort of positions 0 ..< count, folders first; `before` decides between two
// positions of the same folder-ness.
template <typename Before>
std::vector<size_t> sortedPositions(const std::vector<char>& isFolder, Before before)
{
    std::vector<size_t> order(isFolder.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (isFolder[a] != isFolder[b])
            return bool(isFolder[a]);
        return before(a, b);
    });
    return order;
}

std::vector<FileItem> permuted(const std::vector<FileItem>& items, const std::vector<size_t>& order)
{
    std::vector<FileItem> result;
    result.reserve(items.size());
    for (size_t position : order)
        result.push_back(items[position]);
    return result;
}

std::vector<FileItem> permuted(std::vector<FileItem>&& items, const std::vector<size_t>& order)
{
    std::vector<FileItem> result;
    result.reserve(items.size());
    for (size_t position : order)
        result.push_back(std::move(items[position]));
    return result;
}

std::vector<char> folderFlags(const std::vector<FileItem>& items)
{
    std::vector<char> flags(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        flags[i] = items[i].isDirectory;
    return flags;
}

std::vector<QCollatorSortKey> nameKeys(const std::vector<FileItem>& items)
{
    return collationKeys(items.size(), [&](size_t i) { return items[i].name; });
}

// The text a key sorts by, for the keys that sort by a text read from the file or the record.
std::optional<std::function<QString(const FileItem&)>> textReader(FileSortKey key)
{
    switch (key) {
    case FileSortKey::tags:
        return [](const FileItem& item) { return item.tagNames.join(QStringLiteral(", ")); };
    case FileSortKey::version:
        return [](const FileItem& item) { return item.version().value_or(QString()); };
    case FileSortKey::comments:
        return [](const FileItem& item) { return FileItem::finderComment(item.url).value_or(QString()); };
    case FileSortKey::shareOwner:
        return [](const FileItem& item) {
            return FileItem::personName(item.url, FileItem::PersonKey::shareOwner).value_or(QString());
        };
    case FileSortKey::shareLastEditor:
        return [](const FileItem& item) {
            return FileItem::personName(item.url, FileItem::PersonKey::shareMostRecentEditor).value_or(QString());
        };
    default:
        return std::nullopt;
    }
}

std::optional<double> dateOf(const FileItem& item, FileSortKey key, bool useLastUsedDate)
{
    switch (key) {
    case FileSortKey::date:
        return useLastUsedDate ? item.lastUsedDate : item.modificationDate;
    case FileSortKey::dateCreated:
        return item.creationDate;
    case FileSortKey::dateLastOpened:
        return item.lastOpenedDate;
    case FileSortKey::dateAdded:
        return item.addedDate;
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<size_t> foldersFirstOrder(const std::vector<char>& isFolder, const std::vector<const QCollatorSortKey*>& names)
{
    return sortedPositions(isFolder, [&](size_t a, size_t b) { return names[a]->compare(*names[b]) < 0; });
}

static std::vector<size_t> foldersFirstOrder(const std::vector<FileItem>& items)
{
    const auto names = nameKeys(items);
    return sortedPositions(folderFlags(items), [&](size_t a, size_t b) { return names[a].compare(names[b]) < 0; });
}

std::vector<FileItem> foldersFirstSorted(const std::vector<FileItem>& items)
{
    return permuted(items, foldersFirstOrder(items));
}

std::vector<FileItem> foldersFirstSorted(std::vector<FileItem>&& items)
{
    const auto order = foldersFirstOrder(items);
    return permuted(std::move(items), order);
}

std::vector<FileItem> sorted(const std::vector<FileItem>& items, FileSortKey key, bool ascending, bool useLastUsedDate)
{
    const auto names = nameKeys(items);
    const auto nameOrder = [&](size_t a, size_t b) { return orderingOf(names[a].compare(names[b])); };

    // The per-item value the key compares, gathered once before sorting.
    std::function<Ordering(size_t, size_t)> keyOrder;
    std::vector<std::optional<double>> dates;
    std::vector<QCollatorSortKey> texts;
    std::vector<char> textIsEmpty;
    switch (key) {
    case FileSortKey::name:
        break;
    case FileSortKey::date:
    case FileSortKey::dateCreated:
    case FileSortKey::dateLastOpened:
    case FileSortKey::dateAdded:
        dates.reserve(items.size());
        for (const FileItem& item : items)
            dates.push_back(dateOf(item, key, useLastUsedDate));
        keyOrder = [&](size_t a, size_t b) { return FileItemSort::compare(dates[a], dates[b]); };
        break;
    case FileSortKey::size:
        keyOrder = [&](size_t a, size_t b) { return FileItemSort::compare(items[a].size, items[b].size); };
        break;
    case FileSortKey::kind:
        texts = collationKeys(items.size(), [&](size_t i) { return items[i].kind; });
        keyOrder = [&](size_t a, size_t b) { return orderingOf(texts[a].compare(texts[b])); };
        break;
    default: {
        const auto read = *textReader(key);
        std::vector<QString> values;
        values.reserve(items.size());
        for (const FileItem& item : items)
            values.push_back(read(item));
        textIsEmpty.resize(items.size());
        for (size_t i = 0; i < values.size(); ++i)
            textIsEmpty[i] = values[i].isEmpty();
        texts = collationKeys(items.size(), [&](size_t i) { return values[i]; });
        // Empty texts sort after every other text in ascending order.
        keyOrder = [&](size_t a, size_t b) {
            if (textIsEmpty[a] != textIsEmpty[b])
                return textIsEmpty[a] ? Ordering::descending : Ordering::ascending;
            return orderingOf(texts[a].compare(texts[b]));
        };
        break;
    }
    }

    const Ordering wanted = ascending ? Ordering::ascending : Ordering::descending;
    const auto order = sortedPositions(folderFlags(items), [&](size_t a, size_t b) {
        Ordering result = keyOrder ? keyOrder(a, b) : nameOrder(a, b);
        if (result == Ordering::same && keyOrder)
            result = nameOrder(a, b);
        return result == wanted;
    });
    return permuted(items, order);
}

namespace FileListSort {

std::vector<FileURL> foldersFirst(const std::vector<FileURL>& urls, const std::function<QString(const FileURL&)>& name)
{
    std::vector<char> isFolder(urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        const auto traits = FolderLink::traits(urls[i]);
        isFolder[i] = traits && traits->isDirectory;
    }
    const auto names = collationKeys(urls.size(), [&](size_t i) { return name(urls[i]); });
    const auto order = sortedPositions(isFolder, [&](size_t a, size_t b) { return names[a].compare(names[b]) < 0; });
    std::vector<FileURL> result;
    result.reserve(urls.size());
    for (size_t position : order)
        result.push_back(urls[position]);
    return result;
}

} // namespace FileListSort
} // namespace qs
