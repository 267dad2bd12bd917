#include "settings/ViewPreferences.h"

#include <climits>
#include <cmath>

// The stored JSON form of the view preferences.
namespace qs {

namespace {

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
