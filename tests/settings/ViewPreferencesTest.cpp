/*
 * Checks how a ViewPreferences value becomes a ColumnLayout, how edits flow back into it and how
 * it survives JSON. The two visibility sets hold only departures from the defaults, so the tests
 * read layout() for the effective result and the fields for what was stored. setColumn and
 * setLayout are the two ways in, while toJSON and fromJSON are tested both as a pair and against
 * exact text. The tests share no preferences object, so they can run in any order.
 */
#include "settings/ViewPreferences.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <limits>

using qs::ColumnLayout;
using qs::ViewPreferences;

namespace {

// Reduces a layout to its column order, so that a test can compare order apart from width and
// visibility.
std::vector<QString> ids(const ColumnLayout& layout)
{
    std::vector<QString> result;
    for (const auto& column : layout.columns)
        result.push_back(column.id);
    return result;
}

} // namespace

TEST(ViewPreferences, DefaultsDescribeTheStandardLayout)
{
    const ViewPreferences preferences;
    EXPECT_EQ(preferences.sortKey, 0);
    EXPECT_TRUE(preferences.sortAscending);
    EXPECT_EQ(preferences.iconSize, ViewPreferences::IconSize::medium);
    EXPECT_TRUE(preferences.hiddenColumns.empty());
    EXPECT_TRUE(preferences.shownExtraColumns.empty());
    EXPECT_FALSE(preferences.columnOrder);
    EXPECT_FALSE(preferences.columnWidths);
    EXPECT_EQ(preferences.startup, ViewPreferences::Startup::restore());
    EXPECT_EQ(preferences.layout(), ColumnLayout::standard().normalized());

    // The layouts below have twelve columns. Leaving out name gives the 11 hideable ones, and
    // leaving out date and size as well gives the 9 extras.
    EXPECT_EQ(ViewPreferences::hideableColumns().size(), 11u);
    EXPECT_EQ(ViewPreferences::hideableColumns().front(), "date");
    EXPECT_EQ(ViewPreferences::extraColumns().size(), 9u);
}

TEST(ViewPreferences, LayoutFollowsTheVisibilityRuleWidthsAndStoredOrder)
{
    ViewPreferences preferences;
    preferences.hiddenColumns = {"size", "kind"}; // kind is extra: hiddenColumns does not show or hide it
    preferences.shownExtraColumns = {"kind", "tags"};
    // Three outcomes for a stored width: 222 is used as it is, the one for label is dropped
    // because no such column exists, and 10 is raised to the minimum for date.
    preferences.columnWidths = std::map<QString, double> {{"kind", 222}, {"label", 10}, {"date", 10}};
    // The second "size" and the unknown "label" must leave no trace, and name must move ahead of
    // size although it is stored after it.
    preferences.columnOrder = std::vector<QString> {"size", "name", "size", "label", "kind"};
    const ColumnLayout layout = preferences.layout();

    // name first by normalisation, then size, kind as listed, then the rest in standard order.
    const std::vector<QString> expected = {"name", "size", "kind", "date", "dateCreated", "dateLastOpened",
        "dateAdded", "version", "comments", "tags", "shareOwner", "shareLastEditor"};
    EXPECT_EQ(ids(layout), expected);
    for (const auto& column : layout.columns) {
        SCOPED_TRACE(column.id.toStdString());
        // name and date are visible by default, kind and tags because they are listed as extras.
        // size is hidden, and the other extras stay hidden because they are not listed.
        EXPECT_EQ(column.visible, column.id == "name" || column.id == "date" || column.id == "kind"
                                      || column.id == "tags");
    }
    EXPECT_EQ(layout.columns[2].width, 222);
    EXPECT_EQ(layout.columns[3].width, 70); // stored 10, limited
}

TEST(ViewPreferences, StoredOrderOfSizeNameSizeAndUnknown)
{
    ViewPreferences preferences;
    preferences.columnOrder = std::vector<QString> {"size", "name", "size", "nothing"};
    // The head is written out, and the tail comes from allIDs(), so the test keeps holding if
    // columns are added to the standard order.
    std::vector<QString> expected = {"name", "size"};
    for (const QString& id : ColumnLayout::allIDs()) {
        if (id != "name" && id != "size")
            expected.push_back(id);
    }
    EXPECT_EQ(ids(preferences.layout()), expected);
}

// An ordinary column is recorded only when hidden and an extra one only when shown. A change that
// matches the default therefore leaves both sets empty, as do name and an unknown id.
TEST(ViewPreferences, SetColumnTouchesOnlyTheRightSet)
{
    struct Case {
        QString id;
        bool hidden;
        std::set<QString> hiddenColumns;
        std::set<QString> shownExtraColumns;
    };
    const std::vector<Case> cases = {
        {"name", true, {}, {}},
        {"label", true, {}, {}},
        {"kind", false, {}, {"kind"}},
        {"kind", true, {}, {}},
        {"date", true, {"date"}, {}},
        {"size", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + (c.hidden ? " hidden" : " shown"));
        ViewPreferences preferences;
        preferences.setColumn(c.id, c.hidden);
        EXPECT_EQ(preferences.hiddenColumns, c.hiddenColumns);
        EXPECT_EQ(preferences.shownExtraColumns, c.shownExtraColumns);
        // Changing visibility must not store an order, or the standard order would be frozen into
        // the preferences.
        EXPECT_FALSE(preferences.columnOrder);
    }
}

TEST(ViewPreferences, SetLayoutThenLayoutGivesTheSameNormalisedLayout)
{
    ColumnLayout layout = ColumnLayout::standard();
    std::swap(layout.columns[1], layout.columns[6]); // kind where date was
    layout.columns[1].visible = true;                  // kind shown
    layout.columns[5].visible = false;                 // size hidden
    layout.columns[0].width = 100;                     // below the name minimum
    layout.columns.push_back({"label", 99, true});     // no such column

    ViewPreferences preferences;
    // An id that matches no column must outlast setLayout: afterwards the set holds it next to the
    // newly hidden size.
    preferences.hiddenColumns = {"obsolete"};
    preferences.setLayout(layout);
    EXPECT_EQ(preferences.layout(), layout.normalized());
    EXPECT_EQ(preferences.hiddenColumns, (std::set<QString> {"obsolete", "size"}));
    EXPECT_EQ(preferences.shownExtraColumns, (std::set<QString> {"kind"}));
    ASSERT_TRUE(preferences.columnOrder);
    // The layout passed in had thirteen entries, and the unknown label is not stored.
    EXPECT_EQ(preferences.columnOrder->size(), 12u);
    // The width is stored after limiting, so 100 comes back as 160.
    EXPECT_EQ(preferences.columnWidths->at("name"), 160);
}

TEST(ViewPreferences, JSONRoundTripKeepsEveryField)
{
    ViewPreferences preferences;
    preferences.sortKey = 7;
    preferences.sortAscending = false;
    preferences.iconSize = ViewPreferences::IconSize::large;
    preferences.hiddenColumns = {"date"};
    preferences.shownExtraColumns = {"kind", "tags"};
    preferences.columnOrder = std::vector<QString> {"name", "kind"};
    preferences.columnWidths = std::map<QString, double> {{"name", 300.5}, {"kind", 90}};
    // The three startup kinds are encoded differently, and the folder path has a non-ASCII letter
    // to exercise the text encoding.
    for (const auto& startup : {ViewPreferences::Startup::restore(), ViewPreferences::Startup::home(),
             ViewPreferences::Startup::folder(QStringLiteral("/Users/ann/Pröjects"))}) {
        preferences.startup = startup;
        const auto json = preferences.toJSON();
        ASSERT_TRUE(json);
        // Going through dump and parse tests the text that would be stored, not just the JSON
        // object in memory.
        const auto decoded = ViewPreferences::fromJSON(nlohmann::json::parse(json->dump()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, preferences);
    }
}

TEST(ViewPreferences, StoredFormHasTheDocumentedKeysInFieldOrder)
{
    ViewPreferences preferences;
    // The unset columnOrder and columnWidths are left out of the text altogether, not written as
    // null.
    EXPECT_EQ(preferences.toJSON()->dump(),
              R"({"sortKey":0,"sortAscending":true,"iconSize":"medium","hiddenColumns":[],)"
              R"("shownExtraColumns":[],"startup":{"restore":{}}})");
    preferences.startup = ViewPreferences::Startup::folder("/tmp/x");
    preferences.columnOrder = std::vector<QString> {"name"};
    preferences.columnWidths = std::map<QString, double> {{"name", 200}};
    const auto json = *preferences.toJSON();
    EXPECT_EQ(json["startup"].dump(), R"({"folder":{"_0":"/tmp/x"}})");
    EXPECT_EQ(json["columnOrder"].dump(), R"(["name"])");
    EXPECT_EQ(json["columnWidths"]["name"].get<double>(), 200);
}

// JSON has no way to write infinity, so toJSON must answer with an empty optional instead of
// altering the width.
TEST(ViewPreferences, AWidthThatJSONCannotHoldFailsTheEncoding)
{
    ViewPreferences preferences;
    preferences.columnWidths = std::map<QString, double> {{"name", std::numeric_limits<double>::infinity()}};
    EXPECT_FALSE(preferences.toJSON());
}
