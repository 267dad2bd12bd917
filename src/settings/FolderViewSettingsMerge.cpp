/*
 * Merges a change into the records of one entry while keeping what it does not recognise. The
 * overload taking records is the entry point: it sets the view mode records, then edits the list
 * view property list, whose columns are a dictionary keyed by name, and the older one, whose
 * columns are an ordered array. Layouts go to the two other overloads, which start from a copy of
 * the stored columns and overwrite only the keys they own, so unknown columns and extra keys
 * survive. Everything works on values in memory; saving is left to the caller.
 */
#include "settings/FolderViewSettings.h"

#include "settings/DSStore.h"
#include "settings/FolderViewSettingsRecords.h"

#include <algorithm>
#include <cmath>
#include <set>

// Merging a changed view mode, sort or column layout into the records of an entry.
namespace qs::FolderViewSettings {

using namespace detail;

namespace {

// The integer "index" of the dictionary stored under key, when there is one.
std::optional<int64_t> finderIndex(const PlistDictionary& columns, const QString& key)
{
    // A missing column, a value that is not a dictionary and an index that is not an integer all
    // give no value, which makes the layout merge number its columns afresh.
    for (const auto& [name, value] : columns) {
        if (name == key)
            return value.is<PlistDictionary>() ? integerOf(value.find(indexKey)) : std::nullopt;
    }
    return std::nullopt;
}

// Finder stores whole points; halves round away from zero.
int64_t roundedWidth(const ColumnLayout::Column& column)
{
    // `llround` has no defined result for NaN or infinity, so such a width is swapped for the
    // column's default first. A width of 120.5 is stored as 121.
    const double width = std::isfinite(column.width) ? column.width : ColumnLayout::defaultWidth(column.id);
    return int64_t(std::llround(width));
}

// Sets one record of the entry to a property list, unless it cannot be encoded.
void setPropertyList(std::vector<DSStoreRecord>& records, const QString& name, const QString& code,
                     const PlistDictionary& dictionary)
{
    const QByteArray bytes = PropertyList::writeBinary(PlistValue(dictionary));
    // Empty output means the encoding failed; the record already stored, if there is one, then
    // stays.
    if (bytes.isEmpty())
        return;
    records = DSStore::setting({name, code, DSStoreRecord::Value::blob(bytes)}, std::move(records));
}

} // namespace

std::vector<DSStoreRecord> applying(std::optional<ViewMode> mode, std::optional<Sort> sort,
                                    const std::optional<ColumnLayout>& layout, std::vector<DSStoreRecord> records,
                                    const QString& name)
{
    if (mode) {
        const auto& codes = styleCodes();
        const auto code = std::find_if(codes.begin(), codes.end(), [&](const auto& p) { return p.first == *mode; });
        records = DSStore::setting({name, viewStyleCode, DSStoreRecord::Value::typeCode(code->second)},
                                   std::move(records));
        // Written only when absent, so a value that is already there is kept.
        if (!has(records, viewStyleSetCode, name))
            records = DSStore::setting({name, viewStyleSetCode, DSStoreRecord::Value::longInteger(1)},
                                       std::move(records));
    }
    // A change of mode alone ends here and neither creates nor re-encodes a list view record.
    if (!sort && !layout)
        return records;

    std::optional<QString> sortName;
    if (sort) {
        const auto& pairs = sortColumns();
        // The result is used without a test for the end, so the key must be one of those in
        // `FileSortKeys::all`, from which the table is built.
        sortName = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == sort->key; })->second;
    }

    // Where the record is missing or does not decode to a dictionary, the merge starts from one
    // that holds just the version.
    PlistDictionary listView = dictionaryRecord(records, listViewCode, name)
                                   .value_or(PlistDictionary {{versionKey, PlistValue(viewOptionsVersion)}});
    // This is a copy: edits to `named` count only once it is put back under the columns key below.
    PlistDictionary named = columnsDictionary(listView);
    if (sort) {
        // An existing column keeps its width, index and other keys, and only its direction
        // changes. A column made here has no index, so a later layout that includes it triggers
        // renumbering.
        const PlistValue* existing = entry(named, *sortName);
        PlistDictionary column = existing && existing->is<PlistDictionary>() ? *existing->get<PlistDictionary>()
                                                                             : PlistDictionary {};
        put(column, ascendingKey, PlistValue(sort->ascending));
        put(named, *sortName, PlistValue(std::move(column)));
        put(listView, sortColumnKey, PlistValue(*sortName));
    }
    // Runs after the sort so that it builds on the direction just set, which the layout merge
    // preserves.
    if (layout)
        named = applying(*layout, named);
    put(listView, columnsKey, PlistValue(std::move(named)));
    setPropertyList(records, name, listViewCode, listView);

    // The older record is updated if the entry has one, but never created.
    auto oldListView = dictionaryRecord(records, oldListViewCode, name);
    if (!oldListView)
        return records;
    PlistArray ordered = columnsArray(*oldListView);
    if (sort) {
        put(*oldListView, sortColumnKey, PlistValue(*sortName));
        for (PlistValue& element : ordered) {
            // `sortName` holds a value here, so an element without an identifier cannot match. If
            // no element matches, the sort column set above is the only change and no column is
            // added.
            if (identifierOf(element) == sortName) {
                element.set(ascendingKey, PlistValue(sort->ascending));
                break;
            }
        }
    }
    if (layout)
        ordered = applying(*layout, ordered);
    put(*oldListView, columnsKey, PlistValue(std::move(ordered)));
    setPropertyList(records, name, oldListViewCode, *oldListView);
    return records;
}

PlistDictionary applying(const ColumnLayout& layout, const PlistDictionary& namedColumns)
{
    // Pairs each layout column with its Finder name and drops those that have none. The pointers
    // refer into `layout`, which outlives them.
    std::vector<std::pair<const ColumnLayout::Column*, QString>> taken;
    for (const ColumnLayout::Column& column : layout.columns) {
        if (const auto name = finderName(column.id))
            taken.emplace_back(&column, *name);
    }

    std::vector<int64_t> indexes;
    for (const auto& [column, name] : taken) {
        if (const auto index = finderIndex(namedColumns, name))
            indexes.push_back(*index);
    }
    // Columns trade the places they already hold: the indexes are sorted and dealt out in layout
    // order. With name at 0, dateModified at 1, an unknown column at 2 and size at 3, the layout
    // name, size, date gives name 0, size 1 and dateModified 3, and the unknown column keeps 2.
    std::sort(indexes.begin(), indexes.end());
    // Fewer indexes than columns means at least one column has no place yet, so the gathered ones
    // are thrown away and all are numbered again.
    if (indexes.size() != taken.size()) {
        // Number our columns afresh around the places of Finder columns we do not know.
        std::set<int64_t> reserved;
        for (const auto& [name, value] : namedColumns) {
            if (columnID(name))
                continue;
            if (const auto index = value.is<PlistDictionary>() ? integerOf(value.find(indexKey)) : std::nullopt)
                reserved.insert(*index);
        }
        indexes.clear();
        // Counts up from 0 past the reserved places: with 1 reserved, three columns get 0, 2 and
        // 3.
        for (int64_t candidate = 0; indexes.size() < taken.size(); ++candidate) {
            if (!reserved.count(candidate))
                indexes.push_back(candidate);
        }
    }

    PlistDictionary result = namedColumns;
    for (size_t i = 0; i < taken.size(); ++i) {
        const auto& [column, name] = taken[i];
        const PlistValue* existing = entry(namedColumns, name);
        // Only a column without a stored dictionary gets the ascending default; an existing one
        // keeps its direction.
        PlistDictionary dictionary = existing && existing->is<PlistDictionary>()
                                         ? *existing->get<PlistDictionary>()
                                         : PlistDictionary {{ascendingKey, PlistValue(true)}};
        put(dictionary, indexKey, PlistValue(indexes[i]));
        put(dictionary, widthKey, PlistValue(roundedWidth(*column)));
        put(dictionary, visibleKey, PlistValue(column->visible));
        put(result, name, PlistValue(std::move(dictionary)));
    }
    return result;
}

PlistArray applying(const ColumnLayout& layout, const PlistArray& orderedColumns)
{
    std::vector<std::pair<const ColumnLayout::Column*, QString>> taken;
    for (const ColumnLayout::Column& column : layout.columns) {
        if (const auto name = finderName(column.id))
            taken.emplace_back(&column, *name);
    }
    std::set<QString> takenNames;
    for (const auto& [column, name] : taken)
        takenNames.insert(name);

    // Here the order is the position in the array itself. These are the slots held by columns of
    // the layout, found in rising order, so they need no sorting.
    std::vector<size_t> positions;
    for (size_t position = 0; position < orderedColumns.size(); ++position) {
        const auto identifier = identifierOf(orderedColumns[position]);
        if (identifier && takenNames.count(*identifier))
            positions.push_back(position);
    }

    std::vector<PlistValue> dictionaries;
    for (const auto& [column, finderColumnName] : taken) {
        const QString& name = finderColumnName; // a plain reference: lambdas cannot capture bindings
        const auto existing = std::find_if(orderedColumns.begin(), orderedColumns.end(),
                                           [&](const PlistValue& element) { return identifierOf(element) == name; });
        // Starting from the stored element keeps its other keys; a new one needs its identifier,
        // by which later merges find it.
        PlistValue dictionary = existing != orderedColumns.end()
                                    ? *existing
                                    : PlistValue(PlistDictionary {{identifierKey, PlistValue(name)},
                                                                  {ascendingKey, PlistValue(true)}});
        dictionary.set(widthKey, PlistValue(roundedWidth(*column)));
        dictionary.set(visibleKey, PlistValue(column->visible));
        dictionaries.push_back(std::move(dictionary));
    }

    // Refills our slots in layout order and leaves other elements where they are; columns left
    // over go at the end. From name, X, size, with X unknown, the layout size, name, date gives
    // size, X, name, dateModified.
    PlistArray result = orderedColumns;
    size_t next = 0;
    for (; next < dictionaries.size() && next < positions.size(); ++next)
        result[positions[next]] = std::move(dictionaries[next]);
    for (; next < dictionaries.size(); ++next)
        result.push_back(std::move(dictionaries[next]));
    return result;
}

} // namespace qs::FolderViewSettings
