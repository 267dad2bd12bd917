/*
 * Turns the .DS_Store records of one entry into a FolderViewStyle. style() is the way in: it takes
 * the mode from the style record or, without a usable one, from which view dictionaries exist,
 * then reads the sort and the columns from the "lsvp" dictionary alone. A sort or column value
 * that is missing or of the wrong type is left out, and the rest is still read.
 */
#include "settings/FolderViewSettings.h"

#include "settings/DSStore.h"
#include "settings/FolderViewSettingsRecords.h"

#include <algorithm>

// Reading a folder's style from the records of its entry.
namespace qs::FolderViewSettings {

using namespace detail;

namespace {

std::optional<ViewMode> modeFromRecords(const std::vector<DSStoreRecord>& records, const QString& name)
{
    const auto style = DSStore::value(viewStyleCode, name, records);
    if (style && style->kind() == DSStoreRecord::Value::Kind::type) {
        for (const auto& [mode, code] : styleCodes()) {
            if (code == style->text())
                return mode;
        }
        // A style code that matches no mode ends the search here, so the dictionaries below are
        // not consulted to guess another one.
        return std::nullopt;
    }
    const bool list = has(records, listViewCode, name);
    const bool icons = has(records, iconViewCode, name);
    // Just one of the two dictionaries is evidence of a mode: "icvp" alone gives icons, while both
    // or neither tell nothing.
    if (list == icons)
        return std::nullopt;
    return list ? ViewMode::list : ViewMode::icons;
}

void readSort(const PlistDictionary& listView, FolderViewStyle& style)
{
    const PlistValue* sortColumn = entry(listView, sortColumnKey);
    if (!sortColumn || !sortColumn->is<QString>())
        return;
    const QString sortName = *sortColumn->get<QString>();
    const auto& pairs = sortColumns();
    const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == sortName; });
    if (pair == pairs.end())
        return;
    // The key stands from here on, even when the column's own entry is missing and the direction
    // stays absent.
    style.sortKey = pair->first;
    const PlistValue* columns = entry(listView, columnsKey);
    if (!columns || !columns->is<PlistDictionary>())
        return;
    const PlistValue* column = columns->find(sortName);
    if (column && column->is<PlistDictionary>())
        style.sortAscending = boolOf(column->find(ascendingKey));
}

std::vector<ColumnLayout::FinderColumn> readColumns(const PlistDictionary& listView)
{
    std::vector<ColumnLayout::FinderColumn> result;
    const PlistValue* columns = entry(listView, columnsKey);
    if (!columns || !columns->is<PlistDictionary>())
        return result;
    for (const auto& [name, value] : *columns->get<PlistDictionary>()) {
        const auto id = columnID(name);
        if (!id || !value.is<PlistDictionary>())
            continue;
        const auto index = integerOf(value.find(indexKey));
        // Without an integer index a column has no place in the order and is dropped; a missing
        // width or visibility only leaves that field empty.
        if (!index)
            continue;
        ColumnLayout::FinderColumn column {*id, *index, std::nullopt, std::nullopt};
        if (const PlistValue* width = value.find(widthKey); width && (width->is<PlistInteger>() || width->is<double>()))
            column.width = width->toDouble();
        column.visible = boolOf(value.find(visibleKey));
        result.push_back(std::move(column));
    }
    return result;
}

} // namespace

FolderViewStyle style(const std::vector<DSStoreRecord>& records, const QString& name)
{
    FolderViewStyle style;
    style.mode = modeFromRecords(records, name);
    if (const auto listView = dictionaryRecord(records, listViewCode, name)) {
        readSort(*listView, style);
        style.columns = readColumns(*listView);
    }
    return style;
}

} // namespace qs::FolderViewSettings
