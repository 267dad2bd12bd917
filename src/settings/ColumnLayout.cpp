/*
 * Builds and repairs the list view's column layouts. The tables of ids and defaults feed
 * standard(), and normalized() uses the same tables to drop, complete and clamp the columns of any
 * layout. applying() lays a folder's values over a copy without checking them and leaves the
 * repair to its closing normalized() call.
 */
#include "settings/ColumnLayout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qs {

namespace {

const QString nameID = QStringLiteral("name");

double clampedWidth(const QString& id, double width)
{
    // NaN makes both comparisons below false and would slip through, so it is replaced first.
    // Infinity also becomes the default width here, not the maximum.
    if (!std::isfinite(width))
        width = ColumnLayout::defaultWidth(id);
    // The lower limit depends on the column: a width of 100 is raised to 160 for "name" but stays
    // 100 for "date".
    const double minimum = id == nameID ? ColumnLayout::minimumNameWidth : ColumnLayout::minimumWidth;
    if (width <= minimum)
        width = minimum;
    if (width > ColumnLayout::maximumWidth)
        width = ColumnLayout::maximumWidth;
    return width;
}

} // namespace

const std::vector<QString>& ColumnLayout::allIDs()
{
    static const std::vector<QString> ids = {
        "name", "date", "dateCreated", "dateLastOpened", "dateAdded", "size",
        "kind", "version", "comments", "tags", "shareOwner", "shareLastEditor",
    };
    return ids;
}

const std::map<QString, double>& ColumnLayout::defaultWidths()
{
    static const std::map<QString, double> widths = {
        {"name", 420}, {"date", 180}, {"dateCreated", 180}, {"dateLastOpened", 180},
        {"dateAdded", 180}, {"size", 90}, {"kind", 140}, {"version", 100}, {"comments", 200},
        {"tags", 140}, {"shareOwner", 160}, {"shareLastEditor", 160},
    };
    return widths;
}

const std::set<QString>& ColumnLayout::shownByDefault()
{
    static const std::set<QString> shown = {"name", "date", "size"};
    return shown;
}

double ColumnLayout::defaultWidth(const QString& id)
{
    const auto& widths = defaultWidths();
    const auto found = widths.find(id);
    return found == widths.end() ? fallbackWidth : found->second;
}

ColumnLayout ColumnLayout::standard()
{
    ColumnLayout layout;
    for (const QString& id : allIDs())
        layout.columns.push_back({id, defaultWidth(id), shownByDefault().count(id) > 0});
    return layout;
}

ColumnLayout ColumnLayout::normalized() const
{
    const auto& ids = allIDs();
    std::set<QString> kept;
    ColumnLayout result;
    for (const Column& column : columns) {
        // The first entry of a repeated id wins; the width and visibility of later ones are lost.
        if (std::find(ids.begin(), ids.end(), column.id) == ids.end() || kept.count(column.id))
            continue;
        kept.insert(column.id);
        result.columns.push_back({column.id, clampedWidth(column.id, column.width), column.visible});
    }
    // Ids the layout lacked go to the end in standard order, hidden even when they are shown by
    // default.
    for (const QString& id : ids) {
        if (!kept.count(id))
            result.columns.push_back({id, defaultWidth(id), false});
    }
    // The loops above have put every known id in, so "name" is found and name + 1 is valid. The
    // rotation keeps the order of the others: date, size, name becomes name, date, size.
    const auto name = std::find_if(result.columns.begin(), result.columns.end(),
                                   [](const Column& column) { return column.id == nameID; });
    std::rotate(result.columns.begin(), name, name + 1);
    result.columns.front().visible = true;
    return result;
}

ColumnLayout ColumnLayout::applying(const std::vector<FinderColumn>& finderColumns) const
{
    if (finderColumns.empty())
        return *this;

    ColumnLayout layout = *this;
    for (const FinderColumn& finder : finderColumns) {
        const auto column = std::find_if(layout.columns.begin(), layout.columns.end(),
                                         [&](const Column& c) { return c.id == finder.id; });
        if (column == layout.columns.end())
            continue;
        // An absent width or visibility leaves the layout's own value in place.
        if (finder.width)
            column->width = *finder.width;
        if (finder.visible)
            column->visible = *finder.visible;
    }

    // The first index Finder gives an id is the one that counts.
    std::map<QString, long long> finderIndex;
    for (const FinderColumn& finder : finderColumns)
        finderIndex.try_emplace(finder.id, finder.index);

    // Reorder only the columns Finder names, among the places they already occupy.
    std::vector<size_t> places;
    std::vector<Column> named;
    for (size_t position = 0; position < layout.columns.size(); ++position) {
        if (finderIndex.count(layout.columns[position].id)) {
            places.push_back(position);
            named.push_back(layout.columns[position]);
        }
    }
    // Columns with equal indexes keep their present order because the sort is stable.
    std::stable_sort(named.begin(), named.end(), [&](const Column& a, const Column& b) {
        return finderIndex.at(a.id) < finderIndex.at(b.id);
    });
    // With date, size, kind at places 1, 2, 3 and Finder indexes date 5, kind 0, places 1 and 3
    // receive kind and date, while size stays at 2.
    for (size_t i = 0; i < places.size(); ++i)
        layout.columns[places[i]] = named[i];

    return layout.normalized();
}

} // namespace qs
