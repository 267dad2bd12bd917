#include "settings/ViewPreferences.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace qs {

namespace {

const QString nameID = QStringLiteral("name");

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString fromUTF8(const std::string& text)
{
    return QString::fromStdString(text);
}

template <typename Container>
nlohmann::ordered_json stringArray(const Container& strings)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString& text : strings)
        array.push_back(utf8(text));
    return array;
}

std::optional<std::vector<QString>> decodeStrings(const nlohmann::json& json)
{
    if (!json.is_array())
        return std::nullopt;
    std::vector<QString> strings;
    for (const auto& element : json) {
        if (!element.is_string())
            return std::nullopt;
        strings.push_back(fromUTF8(element.get<std::string>()));
    }
    return strings;
}

std::optional<std::set<QString>> decodeStringSet(const nlohmann::json& json)
{
    const auto strings = decodeStrings(json);
    if (!strings)
        return std::nullopt;
    return std::set<QString>(strings->begin(), strings->end());
}

std::optional<std::map<QString, double>> decodeWidths(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    std::map<QString, double> widths;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_number())
            return std::nullopt;
        widths[fromUTF8(key)] = value.get<double>();
    }
    return widths;
}

nlohmann::ordered_json encodeStartup(const ViewPreferences::Startup& startup)
{
    const auto empty = nlohmann::ordered_json::object();
    switch (startup.kind) {
    case ViewPreferences::Startup::Kind::restore:
        return {{"restore", empty}};
    case ViewPreferences::Startup::Kind::home:
        return {{"home", empty}};
    case ViewPreferences::Startup::Kind::folder:
        return {{"folder", {{"_0", utf8(startup.folderPath)}}}};
    }
    return {{"restore", empty}};
}

// Exactly one of "restore", "home" and "folder" must be present; other keys do not count.
std::optional<ViewPreferences::Startup> decodeStartup(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const int present = int(json.contains("restore")) + int(json.contains("home")) + int(json.contains("folder"));
    if (present != 1)
        return std::nullopt;
    if (json.contains("restore"))
        return json["restore"].is_object() ? std::optional(ViewPreferences::Startup::restore()) : std::nullopt;
    if (json.contains("home"))
        return json["home"].is_object() ? std::optional(ViewPreferences::Startup::home()) : std::nullopt;
    const auto& folder = json["folder"];
    if (!folder.is_object() || !folder.contains("_0") || !folder["_0"].is_string())
        return std::nullopt;
    return ViewPreferences::Startup::folder(fromUTF8(folder["_0"].get<std::string>()));
}

} // namespace

const std::vector<QString>& ViewPreferences::hideableColumns()
{
    static const std::vector<QString> ids(ColumnLayout::allIDs().begin() + 1, ColumnLayout::allIDs().end());
    return ids;
}

const std::set<QString>& ViewPreferences::extraColumns()
{
    static const std::set<QString> ids = {
        "dateCreated", "dateLastOpened", "dateAdded", "kind", "version",
        "comments", "tags", "shareOwner", "shareLastEditor",
    };
    return ids;
}

const std::vector<ViewPreferences::IconSize>& ViewPreferences::allIconSizes()
{
    static const std::vector<IconSize> sizes = {IconSize::small, IconSize::medium, IconSize::large};
    return sizes;
}

QString ViewPreferences::iconSizeName(IconSize size)
{
    switch (size) {
    case IconSize::small:
        return QStringLiteral("small");
    case IconSize::medium:
        return QStringLiteral("medium");
    case IconSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

std::optional<ViewPreferences::IconSize> ViewPreferences::iconSizeNamed(const QString& name)
{
    for (IconSize size : allIconSizes()) {
        if (iconSizeName(size) == name)
            return size;
    }
    return std::nullopt;
}

bool ViewPreferences::isShown(const QString& id) const
{
    if (id == nameID)
        return true;
    if (extraColumns().count(id))
        return shownExtraColumns.count(id) > 0;
    return hiddenColumns.count(id) == 0;
}

ColumnLayout ViewPreferences::layout() const
{
    ColumnLayout layout = ColumnLayout::standard();
    for (ColumnLayout::Column& column : layout.columns) {
        column.visible = isShown(column.id);
        if (columnWidths) {
            if (const auto width = columnWidths->find(column.id); width != columnWidths->end())
                column.width = width->second;
        }
    }
    if (columnOrder) {
        // A later duplicate in the stored order is ignored; unlisted columns go after the rest.
        std::map<QString, size_t> position;
        for (size_t index = 0; index < columnOrder->size(); ++index)
            position.try_emplace((*columnOrder)[index], index);
        const size_t unlisted = columnOrder->size();
        std::stable_sort(layout.columns.begin(), layout.columns.end(),
                         [&](const ColumnLayout::Column& a, const ColumnLayout::Column& b) {
                             const auto pa = position.find(a.id);
                             const auto pb = position.find(b.id);
                             return (pa == position.end() ? unlisted : pa->second)
                                 < (pb == position.end() ? unlisted : pb->second);
                         });
    }
    return layout.normalized();
}

void ViewPreferences::setLayout(const ColumnLayout& given)
{
    const ColumnLayout layout = given.normalized();
    std::vector<QString> order;
    std::map<QString, double> widths;
    for (const ColumnLayout::Column& column : layout.columns) {
        order.push_back(column.id);
        widths[column.id] = column.width;
    }
    columnOrder = std::move(order);
    columnWidths = std::move(widths);

    // Member by member, so that members which are no column stay until the next load.
    for (const ColumnLayout::Column& column : layout.columns) {
        const auto& hideable = hideableColumns();
        if (column.id == nameID || std::find(hideable.begin(), hideable.end(), column.id) == hideable.end())
            continue;
        if (extraColumns().count(column.id)) {
            if (column.visible)
                shownExtraColumns.insert(column.id);
            else
                shownExtraColumns.erase(column.id);
        } else {
            if (column.visible)
                hiddenColumns.erase(column.id);
            else
                hiddenColumns.insert(column.id);
        }
    }
}

void ViewPreferences::setColumn(const QString& id, bool hidden)
{
    const auto& hideable = hideableColumns();
    if (std::find(hideable.begin(), hideable.end(), id) == hideable.end())
        return;
    if (extraColumns().count(id)) {
        if (hidden)
            shownExtraColumns.erase(id);
        else
            shownExtraColumns.insert(id);
    } else {
        if (hidden)
            hiddenColumns.insert(id);
        else
            hiddenColumns.erase(id);
    }
}

std::optional<nlohmann::ordered_json> ViewPreferences::toJSON() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["sortKey"] = sortKey;
    json["sortAscending"] = sortAscending;
    json["iconSize"] = utf8(iconSizeName(iconSize));
    json["hiddenColumns"] = stringArray(hiddenColumns);
    json["shownExtraColumns"] = stringArray(shownExtraColumns);
    if (columnOrder)
        json["columnOrder"] = stringArray(*columnOrder);
    if (columnWidths) {
        nlohmann::ordered_json widths = nlohmann::ordered_json::object();
        for (const auto& [id, width] : *columnWidths) {
            if (!std::isfinite(width))
                return std::nullopt;
            widths[utf8(id)] = width;
        }
        json["columnWidths"] = std::move(widths);
    }
    json["startup"] = encodeStartup(startup);
    return json;
}

std::optional<ViewPreferences> ViewPreferences::fromJSON(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    ViewPreferences preferences;

    const auto sortKey = json.find("sortKey");
    if (sortKey == json.end() || !sortKey->is_number_integer()
        || (sortKey->is_number_unsigned() && sortKey->get<uint64_t>() > uint64_t(INT64_MAX)))
        return std::nullopt;
    preferences.sortKey = sortKey->get<int64_t>();

    const auto ascending = json.find("sortAscending");
    if (ascending == json.end() || !ascending->is_boolean())
        return std::nullopt;
    preferences.sortAscending = ascending->get<bool>();

    const auto iconSize = json.find("iconSize");
    if (iconSize == json.end() || !iconSize->is_string())
        return std::nullopt;
    const auto size = iconSizeNamed(fromUTF8(iconSize->get<std::string>()));
    if (!size)
        return std::nullopt;
    preferences.iconSize = *size;

    const auto hidden = json.find("hiddenColumns");
    if (hidden == json.end())
        return std::nullopt;
    const auto hiddenSet = decodeStringSet(*hidden);
    if (!hiddenSet)
        return std::nullopt;
    preferences.hiddenColumns = *hiddenSet;

    if (const auto shown = json.find("shownExtraColumns"); shown != json.end() && !shown->is_null()) {
        const auto shownSet = decodeStringSet(*shown);
        if (!shownSet)
            return std::nullopt;
        preferences.shownExtraColumns = *shownSet;
    }

    if (const auto order = json.find("columnOrder"); order != json.end() && !order->is_null()) {
        preferences.columnOrder = decodeStrings(*order);
        if (!preferences.columnOrder)
            return std::nullopt;
    }

    if (const auto widths = json.find("columnWidths"); widths != json.end() && !widths->is_null()) {
        preferences.columnWidths = decodeWidths(*widths);
        if (!preferences.columnWidths)
            return std::nullopt;
    }

    const auto startup = json.find("startup");
    if (startup == json.end())
        return std::nullopt;
    const auto decodedStartup = decodeStartup(*startup);
    if (!decodedStartup)
        return std::nullopt;
    preferences.startup = *decodedStartup;

    return preferences;
}

} // namespace qs
