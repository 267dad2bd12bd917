#include "model/FileItemSort.h"

#include "model/FolderLink.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/ParallelMerge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace qs {

namespace {

using FileItemSort::Ordering;

// Reading a text (an attribute, an information list) costs a few microseconds each, so
// smaller chunks spread the reads evenly; below this many items starting threads costs more
// than the reads.
constexpr size_t textReadChunkSize = 256;
constexpr size_t parallelReadThreshold = 4096;

using LocalizedStandardOrder::CollationKeys;

Ordering orderingOf(int comparison)
{
    return comparison < 0 ? Ordering::ascending : comparison > 0 ? Ordering::descending : Ordering::same;
}

// Large lists are sorted in parallel parts that are then merged; below this many items one
// thread sorts faster than several start.
constexpr size_t parallelSortThreshold = 16384;

// A stable sort run as one sort per part on several threads, then a stable merge of the
// parts, on as many threads.
template <typename Less>
void parallelStableSort(std::vector<size_t>& order, Less less)
{
    const size_t parts = order.size() < parallelSortThreshold ? 1 : defaultParallelThreads();
    if (parts <= 1) {
        std::stable_sort(order.begin(), order.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = order.size() * i / parts;
    const auto at = [&](size_t bound) { return order.begin() + long(bounds[bound]); };
    runInParallelChunks(parts, 1, [&](size_t part) { std::stable_sort(at(part), at(part + 1), less); }, {},
        unsigned(parts));
    mergeSortedRuns(order, bounds, less, unsigned(parts));
}

// A stable sort of positions 0 ..< count, folders first; `before` decides between two
// positions of the same folder-ness.
template <typename Before>
std::vector<size_t> sortedPositions(const std::vector<char>& isFolder, Before before)
{
    std::vector<size_t> order(isFolder.size());
    std::iota(order.begin(), order.end(), size_t(0));
    parallelStableSort(order, [&](size_t a, size_t b) {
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

CollationKeys nameKeys(const std::vector<FileItem>& items)
{
    return CollationKeys(items.size(), [&](size_t i) { return items[i].name; });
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


inline Ordering compareRanks(size_t a, size_t b)
{
    return a < b ? Ordering::ascending : a > b ? Ordering::descending : Ordering::same;
}

enum class EmptyText { asAnyText, last };

// Each text's place among the distinct texts in localized standard order; texts that
// collate as equal share a place. Listings repeat few texts (kinds, tags, versions), so
// only the distinct ones are collated. With EmptyText::last the empty text comes after all.
std::vector<size_t> textRanks(const std::vector<QString>& texts, EmptyText empty)
{
    std::unordered_map<QString, size_t> distinctIndex;
    std::vector<QString> distinct;
    std::vector<size_t> textToDistinct(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        auto [found, inserted] = distinctIndex.try_emplace(texts[i], distinct.size());
        if (inserted)
            distinct.push_back(texts[i]);
        textToDistinct[i] = found->second;
    }
    const CollationKeys keys(distinct.size(), [&](size_t i) { return distinct[i]; });
    std::vector<size_t> byOrder(distinct.size());
    std::iota(byOrder.begin(), byOrder.end(), size_t(0));
    const auto isEmpty = [&](size_t i) { return empty == EmptyText::last && distinct[i].isEmpty(); };
    std::stable_sort(byOrder.begin(), byOrder.end(), [&](size_t a, size_t b) {
        if (isEmpty(a) != isEmpty(b))
            return isEmpty(b);
        return keys[a].compare(keys[b]) < 0;
    });
    std::vector<size_t> distinctRank(distinct.size());
    size_t rank = 0;
    for (size_t i = 0; i < byOrder.size(); ++i) {
        if (i > 0) {
            const size_t previous = byOrder[i - 1], current = byOrder[i];
            if (isEmpty(previous) != isEmpty(current) || keys[previous].compare(keys[current]) != 0)
                ++rank;
        }
        distinctRank[byOrder[i]] = rank;
    }
    std::vector<size_t> ranks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        ranks[i] = distinctRank[textToDistinct[i]];
    return ranks;
}

// Within each run of neighbours of the same folder-ness whose keys compare the same, puts
// the items in name order in the sort's direction; equal names keep their order.
void orderTiesByName(const std::vector<FileItem>& items, const std::vector<char>& isFolder, std::vector<size_t>& order,
    const std::function<Ordering(size_t, size_t)>& keyOrder, Ordering wanted)
{
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin + 1;
        while (end < order.size() && isFolder[order[end]] == isFolder[order[begin]]
            && keyOrder(order[begin], order[end]) == Ordering::same)
            ++end;
        if (end - begin > 1)
            runs.emplace_back(begin, end);
        begin = end;
    }
    if (runs.empty())
        return;
    std::vector<size_t> tied;
    for (const auto& [begin, end] : runs)
        tied.insert(tied.end(), order.begin() + long(begin), order.begin() + long(end));
    const CollationKeys keys(tied.size(), [&](size_t i) { return items[tied[i]].name; });
    std::vector<std::string_view> keyOf(items.size());
    for (size_t i = 0; i < tied.size(); ++i)
        keyOf[tied[i]] = keys[i];
    for (const auto& [begin, end] : runs) {
        std::stable_sort(order.begin() + long(begin), order.begin() + long(end), [&](size_t a, size_t b) {
            return orderingOf(keyOf[a].compare(keyOf[b])) == wanted;
        });
    }
}

} // namespace

namespace {

// A position with the first sixteen bytes of its name's key in line (big-endian, padded with
// zeros, so that they compare as the key's bytes do): in a large folder most comparisons are
// decided by them, without reading two keys from wherever they lie.
struct KeyedPosition {
    uint64_t head;
    uint64_t next;
    uint32_t position;
    bool isFolder;
};

uint64_t keyBytesAt(std::string_view key, size_t from)
{
    unsigned char bytes[8] = {};
    if (from < key.size())
        std::memcpy(bytes, key.data() + from, std::min<size_t>(sizeof bytes, key.size() - from));
    uint64_t value = 0;
    for (const unsigned char byte : bytes)
        value = value << 8 | byte;
    return value;
}

} // namespace

std::vector<size_t> foldersFirstOrder(const std::vector<char>& isFolder, const std::vector<std::string_view>& names)
{
    // Equal keys keep their positions' order, as a stable sort would.
    const auto before = [&](const KeyedPosition& a, const KeyedPosition& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        if (a.head != b.head)
            return a.head < b.head;
        if (a.next != b.next)
            return a.next < b.next;
        if (const int order = names[a.position].compare(names[b.position]); order != 0)
            return order < 0;
        return a.position < b.position;
    };
    // Each part is keyed and sorted on its own thread, then the parts are merged.
    const size_t count = names.size();
    const size_t parts = count < parallelSortThreshold ? 1 : defaultParallelThreads();
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = count * i / parts;
    std::vector<KeyedPosition> keyed(count);
    runInParallelChunks(parts, 1, [&](size_t part) {
        for (size_t i = bounds[part]; i < bounds[part + 1]; ++i)
            keyed[i] = {keyBytesAt(names[i], 0), keyBytesAt(names[i], 8), uint32_t(i), isFolder[i] != 0};
        std::sort(keyed.begin() + long(bounds[part]), keyed.begin() + long(bounds[part + 1]), before);
    }, {}, unsigned(parts));
    mergeSortedRuns(keyed, bounds, before, unsigned(parts));
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = keyed[i].position;
    return order;
}

static std::vector<size_t> foldersFirstOrder(const std::vector<FileItem>& items)
{
    const auto names = nameKeys(items);
    return foldersFirstOrder(folderFlags(items), names.all());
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

namespace {

std::vector<FileItem> sortedBy(const std::vector<FileItem>& items, FileSortKey key, bool ascending, bool useLastUsedDate,
    const std::vector<QString>* keyTexts)
{
    const Ordering wanted = ascending ? Ordering::ascending : Ordering::descending;
    const std::vector<char> isFolder = folderFlags(items);
    if (key == FileSortKey::name) {
        const auto names = nameKeys(items);
        return permuted(items, sortedPositions(isFolder, [&](size_t a, size_t b) {
            return orderingOf(names[a].compare(names[b])) == wanted;
        }));
    }

    // The per-item value the key compares, gathered once before sorting.
    std::function<Ordering(size_t, size_t)> keyOrder;
    std::vector<std::optional<double>> dates;
    std::vector<size_t> ranks;
    switch (key) {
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
    case FileSortKey::kind: {
        std::vector<QString> kinds;
        kinds.reserve(items.size());
        for (const FileItem& item : items)
            kinds.push_back(item.kind);
        ranks = textRanks(kinds, EmptyText::asAnyText);
        keyOrder = [&](size_t a, size_t b) { return compareRanks(ranks[a], ranks[b]); };
        break;
    }
    default: {
        // Texts the records hold (tags) are taken from them; texts of the disk are the ones
        // given, or read here once per item.
        const bool given = keyTexts && sortsByTextsOnDisk(key) && keyTexts->size() == items.size();
        ranks = textRanks(given ? *keyTexts : readSortTexts(items, key), EmptyText::last);
        keyOrder = [&](size_t a, size_t b) { return compareRanks(ranks[a], ranks[b]); };
        break;
    }
    }

    // Sort by the key, then order each run of equal keys by name: the same order as breaking
    // every tie by name inside one sort, with names collated only for the items that tie.
    std::vector<size_t> order = sortedPositions(isFolder, [&](size_t a, size_t b) { return keyOrder(a, b) == wanted; });
    orderTiesByName(items, isFolder, order, keyOrder, wanted);
    return permuted(items, order);
}

} // namespace

std::vector<FileItem> sorted(const std::vector<FileItem>& items, FileSortKey key, bool ascending, bool useLastUsedDate)
{
    return sortedBy(items, key, ascending, useLastUsedDate, nullptr);
}

std::vector<FileItem> sorted(const std::vector<FileItem>& items, FileSortKey key, bool ascending, bool useLastUsedDate,
    const std::vector<QString>& keyTexts)
{
    return sortedBy(items, key, ascending, useLastUsedDate, &keyTexts);
}

bool sortsByTextsOnDisk(FileSortKey key)
{
    return key == FileSortKey::version || key == FileSortKey::comments || key == FileSortKey::shareOwner
        || key == FileSortKey::shareLastEditor;
}

std::vector<QString> readSortTexts(const std::vector<FileItem>& items, FileSortKey key)
{
    const auto read = textReader(key);
    std::vector<QString> values(items.size());
    if (!read)
        return values;
    // Each item's text is read once; a large list is read in parallel parts, as the reads are
    // file-system calls and independent of one another.
    runInParallelChunks(items.size(), textReadChunkSize, [&](size_t chunk) {
        const size_t end = std::min(items.size(), (chunk + 1) * textReadChunkSize);
        for (size_t i = chunk * textReadChunkSize; i < end; ++i)
            values[i] = (*read)(items[i]);
    }, {}, items.size() < parallelReadThreshold ? 1 : 0);
    return values;
}

std::vector<QString> knownSortTexts(const SortTexts* texts, const std::vector<FileItem>& items)
{
    std::vector<QString> known(items.size());
    if (!texts)
        return known;
    for (size_t i = 0; i < items.size(); ++i)
        if (const auto found = texts->find(items[i].url); found != texts->end())
            known[i] = found->second;
    return known;
}

namespace FileListSort {

std::vector<FileURL> foldersFirst(const std::vector<FileURL>& urls, const std::function<QString(const FileURL&)>& name)
{
    std::vector<char> isFolder(urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        const auto traits = FolderLink::traits(urls[i]);
        isFolder[i] = traits && traits->isDirectory;
    }
    const CollationKeys names(urls.size(), [&](size_t i) { return name(urls[i]); });
    const auto order = sortedPositions(isFolder, [&](size_t a, size_t b) { return names[a].compare(names[b]) < 0; });
    std::vector<FileURL> result;
    result.reserve(urls.size());
    for (size_t position : order)
        result.push_back(urls[position]);
    return result;
}

} // namespace FileListSort
} // namespace qs
