/*
 * Checks how a list of columns is brought into a valid form and how settings from outside are
 * merged into it. normalized returns the full set of twelve columns with name first and visible,
 * unknown or repeated ones dropped and widths kept within limits. applying takes entries with an
 * id, an index and an optional width and visibility, reorders the named columns among the slots
 * they already hold, and normalises the result. The helpers ids and column reduce a layout to its
 * order or to one entry, so that each test can check one aspect.
 */
#include "settings/ColumnLayout.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <limits>

using qs::ColumnLayout;
using Column = ColumnLayout::Column;
using FinderColumn = ColumnLayout::FinderColumn;

namespace {

std::vector<QString> ids(const ColumnLayout& layout)
{
    std::vector<QString> result;
    for (const Column& column : layout.columns)
        result.push_back(column.id);
    return result;
}

// Returns a reference into the layout. A temporary may be passed only if the result is used within
// the same expression, as the comparisons with standard() do. An absent id throws, which fails the
// test.
const Column& column(const ColumnLayout& layout, const QString& id)
{
    for (const Column& c : layout.columns) {
        if (c.id == id)
            return c;
    }
    throw std::runtime_error("no column " + id.toStdString());
}

} // namespace

TEST(ColumnLayout, StandardShowsNameDateAndSizeAndIsAlreadyNormal)
{
    const ColumnLayout standard = ColumnLayout::standard();
    EXPECT_EQ(ids(standard), ColumnLayout::allIDs());
    for (const Column& c : standard.columns) {
        SCOPED_TRACE(c.id.toStdString());
        // Compares in both directions: these three have to be visible and the other nine hidden.
        EXPECT_EQ(c.visible, c.id == "name" || c.id == "date" || c.id == "size");
        EXPECT_EQ(c.width, ColumnLayout::defaultWidth(c.id));
    }
    EXPECT_EQ(column(standard, "name").width, 420);
    EXPECT_EQ(column(standard, "date").width, 180);
    EXPECT_EQ(column(standard, "size").width, 90);
    EXPECT_EQ(standard.normalized(), standard);
    // "label" is not one of the columns, yet asking for its width gives a general default instead
    // of failing.
    EXPECT_EQ(ColumnLayout::defaultWidth("label"), 120);
}

TEST(ColumnLayout, NormalisingALoneNarrowSizeColumnFillsInTheRest)
{
    const ColumnLayout layout {{{"size", 40, true}}};
    const ColumnLayout normal = layout.normalized();
    // Name is put in front, the given column follows, and the absent ones are added behind it in
    // their standard order.
    const std::vector<QString> expectedOrder = {"name", "size", "date", "dateCreated", "dateLastOpened",
        "dateAdded", "kind", "version", "comments", "tags", "shareOwner", "shareLastEditor"};
    EXPECT_EQ(ids(normal), expectedOrder);
    EXPECT_EQ(normal.columns[0], (Column {"name", 420, true}));
    EXPECT_EQ(normal.columns[1], (Column {"size", 70, true}));
    // Added columns are hidden, even date, which the standard layout shows. Only name is made
    // visible.
    for (size_t i = 2; i < normal.columns.size(); ++i) {
        EXPECT_FALSE(normal.columns[i].visible);
        EXPECT_EQ(normal.columns[i].width, ColumnLayout::defaultWidth(normal.columns[i].id));
    }
    // A hidden size stays hidden.
    const ColumnLayout hiddenSize {{{"size", 40, false}}};
    EXPECT_FALSE(hiddenSize.normalized().columns[1].visible);
}

TEST(ColumnLayout, WidthLimits)
{
    struct Case {
        QString id;
        double width;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite widths are moved to the nearest limit, 160 to 1200 for name and 70 to 1200 for the
    // others tested here. Infinities and NaN are replaced by the column's default instead, so an
    // infinite kind width becomes 140 and not 1200. NaN needs its own check, since each ordered
    // comparison with it is false.
    const std::vector<Case> cases = {
        {"name", 100, 160}, {"name", 5000, 1200}, {"name", inf, 420}, {"name", -inf, 420},
        {"name", std::numeric_limits<double>::quiet_NaN(), 420}, {"name", 160, 160},
        {"kind", 70, 70}, {"kind", 69.5, 70}, {"kind", 70.5, 70.5}, {"kind", 1200, 1200},
        {"kind", 1200.5, 1200}, {"kind", inf, 140}, {"size", 0, 70}, {"size", -20, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + std::to_string(c.width));
        const ColumnLayout normal = ColumnLayout {{{c.id, c.width, true}}}.normalized();
        EXPECT_EQ(column(normal, c.id).width, c.expected);
    }
}

TEST(ColumnLayout, UnknownAndDuplicateColumnsAreDroppedAndNameMovesFrontVisible)
{
    const ColumnLayout layout {{
        {"date", 200, true},
        {"label", 300, true},
        {"name", 500, false},
        {"date", 250, false},
        {"kind", 150, true},
    }};
    const ColumnLayout normal = layout.normalized();
    ASSERT_EQ(normal.columns.size(), 12u);
    // Name was third and hidden. It moves to the front and becomes visible but keeps its width of
    // 500.
    EXPECT_EQ(normal.columns[0], (Column {"name", 500, true}));
    // The first date entry wins, and the later one with 250 and hidden is ignored as a whole.
    EXPECT_EQ(normal.columns[1], (Column {"date", 200, true}));
    EXPECT_EQ(normal.columns[2], (Column {"kind", 150, true}));
    EXPECT_EQ(ids(normal)[3], "dateCreated");
}

TEST(ColumnLayout, ApplyingFinderColumnsReordersOnlyTheirSlots)
{
    // The indexes only rank the named columns and are not positions. Date and size hold slots 1
    // and 5. Size has the lower index, so it gets slot 1 and date gets slot 5, not slot 3.
    const ColumnLayout applied = ColumnLayout::standard().applying({
        {"date", 3, std::nullopt, std::nullopt},
        {"size", 1, std::nullopt, std::nullopt},
    });
    std::vector<QString> expected = ColumnLayout::allIDs();
    std::swap(expected[1], expected[5]); // size takes date's slot, date takes size's
    EXPECT_EQ(ids(applied), expected);
    // Only the order changed.
    EXPECT_EQ(column(applied, "date"), column(ColumnLayout::standard(), "date"));
    EXPECT_EQ(column(applied, "size"), column(ColumnLayout::standard(), "size"));
}

TEST(ColumnLayout, ApplyingSetsWidthAndVisibilityLaterEntriesWinAndFirstIndexCounts)
{
    const ColumnLayout applied = ColumnLayout::standard().applying({
        {"kind", 0, 200.0, true},
        {"size", 5, 30.0, false},
        {"kind", 9, 250.0, std::nullopt},  // later width wins, visibility kept from the first
        {"label", 0, 999.0, true},         // no such column: skipped
    });
    EXPECT_EQ(column(applied, "kind"), (Column {"kind", 250, true}));
    EXPECT_EQ(column(applied, "size"), (Column {"size", 70, false})); // raised to the minimum
    // kind's index is 0 (its first entry), size's 5: kind takes the earlier of their two slots.
    const auto order = ids(applied);
    const auto kindAt = std::find(order.begin(), order.end(), "kind") - order.begin();
    const auto sizeAt = std::find(order.begin(), order.end(), "size") - order.begin();
    // If the last entry's index 9 counted for kind, size with 5 would come first and both columns
    // would stay where they were, size in slot 5 and kind in 6.
    EXPECT_EQ(sizeAt, 6);
    EXPECT_EQ(kindAt, 5);
}

TEST(ColumnLayout, ApplyingKeepsLayoutOrderForEqualIndexesAndNormalises)
{
    ColumnLayout layout = ColumnLayout::standard();
    layout.columns[0].visible = false; // not normal: name hidden
    // Size is listed before date on purpose: settling the tie by the order of the entries would
    // put size first.
    const ColumnLayout applied = layout.applying({
        {"size", 4, std::nullopt, std::nullopt},
        {"date", 4, std::nullopt, std::nullopt},
        {"name", 7, std::nullopt, std::nullopt},
    });
    // Slots 0, 1, 5 get date, size (equal indexes: layout order), name; normalisation then
    // moves name to the front and shows it.
    EXPECT_EQ(ids(applied)[0], "name");
    EXPECT_TRUE(applied.columns[0].visible);
    EXPECT_EQ(ids(applied)[1], "date");
    EXPECT_EQ(ids(applied)[2], "size");
    EXPECT_EQ(ids(applied)[3], "dateCreated");
}

TEST(ColumnLayout, ApplyingNothingReturnsTheLayoutUntouched)
{
    const ColumnLayout odd {{{"size", 10, true}, {"label", 50, true}}};
    // The layout has a width below the minimum, an unknown column and no name, so the equality
    // shows that an empty list also skips normalisation.
    EXPECT_EQ(odd.applying({}), odd);
}
