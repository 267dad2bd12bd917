#pragma once

#include "settings/ColumnLayout.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qs {

// The app-wide look of the browsing views where a folder has no settings of its own: the
// list's sort, the icon grid's item size, the list columns and what opens at launch. Kept in
// the user defaults as one JSON document (ViewPreferencesStore); every reader loads it afresh.
struct ViewPreferences {
    enum class IconSize { small, medium, large };

    // What the application opens at launch.
    struct Startup {
        enum class Kind { restore, home, folder };
        Kind kind = Kind::restore;
        QString folderPath; // only for `folder`; stored unchanged

        static Startup restore() { return {Kind::restore, {}}; }
        static Startup home() { return {Kind::home, {}}; }
        static Startup folder(QString path) { return {Kind::folder, std::move(path)}; }
        friend bool operator==(const Startup&, const Startup&) = default;
    };

    // Raw value of a FileSortKey (0 is name); 64 bits wide so that a stored value outside the
    // keys survives decoding until the store repairs it.
    int64_t sortKey = 0;
    bool sortAscending = true;
    IconSize iconSize = IconSize::medium;
    // Opposite senses: the standard columns the user hid, and the extra columns turned on.
    std::set<QString> hiddenColumns;
    std::set<QString> shownExtraColumns;
    std::optional<std::vector<QString>> columnOrder;
    std::optional<std::map<QString, double>> columnWidths;
    Startup startup;

    friend bool operator==(const ViewPreferences&, const ViewPreferences&) = default;

    // Every column id but "name", in standard order: what the column header menu offers.
    static const std::vector<QString>& hideableColumns();
    // The columns hidden unless turned on.
    static const std::set<QString>& extraColumns();

    static QString iconSizeName(IconSize size);
    static std::optional<IconSize> iconSizeNamed(const QString& name);
    static const std::vector<IconSize>& allIconSizes();

    // The column layout these preferences describe, normalised.
    ColumnLayout layout() const;
    // Stores a layout's order, widths and visibility.
    void setLayout(const ColumnLayout& layout);
    // Shows or hides one column without touching order and widths.
    void setColumn(const QString& id, bool hidden);

    // Whether the visibility rule shows a column: "name" always, an extra column when turned
    // on, "date" and "size" unless hidden.
    bool isShown(const QString& id) const;

    // The stored JSON form, keys in field order; nothing when a width is not finite (JSON has
    // no form for it). `fromJSON` takes the record whole or gives nothing.
    std::optional<nlohmann::ordered_json> toJSON() const;
    static std::optional<ViewPreferences> fromJSON(const nlohmann::json& json);
};

} // namespace qs
