#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qs {

// The list view's columns: which exist, their order (left to right), widths and visibility.
// The view preferences keep one as the app-wide base; a folder's Finder columns can be laid
// over it with `applying`.
struct ColumnLayout {
    struct Column {
        QString id;
        double width = 0;
        bool visible = false;
        friend bool operator==(const Column&, const Column&) = default;
    };

    // One column as a folder's .DS_Store records it, already translated to our column id.
    struct FinderColumn {
        QString id;
        long long index = 0; // position among Finder's columns
        std::optional<double> width;
        std::optional<bool> visible;
        friend bool operator==(const FinderColumn&, const FinderColumn&) = default;
    };

    std::vector<Column> columns;

    friend bool operator==(const ColumnLayout&, const ColumnLayout&) = default;

    // The twelve column ids in their standard order; "name" first.
    static const std::vector<QString>& allIDs();
    static const std::map<QString, double>& defaultWidths();
    static const std::set<QString>& shownByDefault();
    // The default width of a column id; ids without one get `fallbackWidth`.
    static double defaultWidth(const QString& id);

    // Every column in standard order with its default width, shown when shown by default.
    static ColumnLayout standard();

    // A layout holding each known id exactly once, "name" first and visible, every width
    // finite and within limits, keeping as much of this layout as possible.
    ColumnLayout normalized() const;

    // This layout with the Finder columns' widths, visibility and relative order laid over
    // it, normalised; this layout unchanged when `finderColumns` is empty.
    ColumnLayout applying(const std::vector<FinderColumn>& finderColumns) const;

    // Width for an id the default table does not know.
    static constexpr double fallbackWidth = 120;
    // The name column carries the file icon and the disclosure triangle, so it needs more room.
    static constexpr double minimumNameWidth = 160;
    // Narrower than this a column shows nothing but an ellipsis.
    static constexpr double minimumWidth = 70;
    // Wider than this a column only pushes the others off screen.
    static constexpr double maximumWidth = 1200;
};

} // namespace qs
