/*
 * Checks how view preferences are read from and written to a defaults store as JSON bytes. Most
 * tests take one complete record, change single members of it, load the result from a fresh
 * in-memory store and compare it with an expected value. They separate three outcomes: a malformed
 * record gives the defaults as a whole, some out-of-range or unknown values are repaired on their
 * own, and unknown keys are ignored. Loading must leave the stored value as it was. The remaining
 * tests cover saving: the encoded form, the change post, a value that cannot be encoded and the
 * write to the real defaults file.
 */
#include "settings/ViewPreferencesStore.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"

#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <limits>

using qs::ViewPreferences;
namespace ViewPreferencesStore = qs::ViewPreferencesStore;

namespace {

// The base that record() edits. It leaves out the optional column order and widths.
// RepairsAndOptionalKeys builds the same values by hand as its expected result, so a change here
// has to be made there too.
const char* const completeRecord = R"({"sortKey":3,"sortAscending":false,"iconSize":"large",)"
                                   R"("hiddenColumns":["size"],"shownExtraColumns":["tags"],)"
                                   R"("startup":{"home":{}}})";

// Puts the bytes in as they are, without checking them, so that broken JSON and invalid UTF-8
// reach the loader.
ViewPreferences loadStored(const std::string& json)
{
    auto defaults = qs::Defaults::inMemory();
    defaults->set(ViewPreferencesStore::defaultsKey, QByteArray::fromStdString(json));
    return ViewPreferencesStore::load(*defaults);
}

// A record with every required key, with `replacements` spliced over its members.
std::string record(const std::string& members)
{
    nlohmann::json json = nlohmann::json::parse(completeRecord);
    const nlohmann::json changes = nlohmann::json::parse("{" + members + "}");
    // Replaces whole top-level members and does not merge into them: a new "startup" drops the old
    // {"home":{}} entirely.
    for (const auto& [key, value] : changes.items()) {
        // A null removes the key, which is how the cases make a member missing. A stored null
        // therefore cannot be produced through this helper.
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
    }
    return json.dump();
}

// Counts the posts that arrive before the action returns, and checks that each one carries no
// sender and no user info.
int postsDuring(const std::function<void()>& action)
{
    int posts = 0;
    const auto token = qs::NotificationCenter::defaultCenter().addObserver(
        qs::quillStackViewPreferencesDidChange, [&](const qs::Notification& notification) {
            EXPECT_EQ(notification.sender, nullptr);
            EXPECT_TRUE(notification.userInfo.isEmpty());
            ++posts;
        });
    action();
    return posts;
}

} // namespace

TEST(ViewPreferencesStore, NothingStoredGivesTheDefaults)
{
    auto defaults = qs::Defaults::inMemory();
    const ViewPreferences loaded = ViewPreferencesStore::load(*defaults);
    EXPECT_EQ(loaded, ViewPreferences());
    // The layout drawn from default preferences must equal the standard layout in its normalized
    // form, the form that layout() returns.
    EXPECT_EQ(loaded.layout(), qs::ColumnLayout::standard().normalized());
}

TEST(ViewPreferencesStore, InvalidRecordsLoadTheDefaults)
{
    struct Case {
        const char* what;
        std::string stored;
    };
    // Most rows spoil a single member of the complete record. Expecting plain defaults shows that
    // the record is refused as a whole: if only the bad member were dropped, the large icons and
    // the hidden size column would remain. The rows that are not valid JSON objects, and the one
    // with the byte 0xFF, are written out by hand because record() can only produce well-formed
    // JSON.
    const std::vector<Case> cases = {
        {"not JSON", "{sortKey: 1"},
        {"not an object", "[1,2]"},
        {"empty object", "{}"},
        {"unknown icon size", record(R"("iconSize":"huge")")},
        {"icon size of the wrong case", record(R"("iconSize":"Large")")},
        {"sort key missing", record(R"("sortKey":null)")},
        {"sort key as text", record(R"("sortKey":"1")")},
        {"sort key as fraction", record(R"("sortKey":1.5)")},
        {"direction as number", record(R"("sortAscending":1)")},
        {"hidden columns missing", record(R"("hiddenColumns":null)")},
        {"hidden column not text", record(R"("hiddenColumns":["date",3])")},
        {"shown columns not an array", record(R"("shownExtraColumns":"kind")")},
        {"column order not text", record(R"("columnOrder":[1])")},
        {"column width not a number", record(R"("columnWidths":{"name":"wide"})")},
        {"startup missing", record(R"("startup":null)")},
        {"startup not an object", record(R"("startup":"home")")},
        {"startup with restore and home", record(R"("startup":{"restore":{},"home":{}})")},
        {"startup with none of the three", record(R"("startup":{"desktop":{}})")},
        {"startup restore not an object", record(R"("startup":{"restore":true})")},
        {"startup folder without a path", record(R"("startup":{"folder":{}})")},
        {"startup folder path not text", record(R"("startup":{"folder":{"_0":7}})")},
        {"text that is not UTF-8", "{\"sortKey\":1,\"iconSize\":\"\xff\"}"},
    };
    ASSERT_NE(loadStored(completeRecord), ViewPreferences()); // the base record itself loads
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadStored(c.stored), ViewPreferences());
    }
}

TEST(ViewPreferencesStore, RepairsAndOptionalKeys)
{
    struct Case {
        const char* what;
        std::string stored;
        std::function<void(ViewPreferences&)> expectedChange; // applied to the complete record's value
    };
    // The decoded value of completeRecord, which each case then alters.
    ViewPreferences complete;
    complete.sortKey = 3;
    complete.sortAscending = false;
    complete.iconSize = ViewPreferences::IconSize::large;
    complete.hiddenColumns = {"size"};
    complete.shownExtraColumns = {"tags"};
    complete.startup = ViewPreferences::Startup::home();

    // A sort key that is a readable integer but out of range becomes 0 and the rest of the record
    // stays: 42, -1 and 2^40 do so, while 11 is kept. The value 18446744073709551615 is 2^64 - 1,
    // too large for a signed 64-bit integer, and costs the whole record. Column lists are
    // filtered: of name, kind, date and nothing, only date may be hidden.
    const std::vector<Case> cases = {
        {"complete record", completeRecord, [](ViewPreferences&) {}},
        {"sort key 42", record(R"("sortKey":42)"), [](ViewPreferences& p) { p.sortKey = 0; }},
        {"sort key -1", record(R"("sortKey":-1)"), [](ViewPreferences& p) { p.sortKey = 0; }},
        {"sort key 11", record(R"("sortKey":11)"), [](ViewPreferences& p) { p.sortKey = 11; }},
        {"sort key beyond 64 bits", record(R"("sortKey":18446744073709551615)"), nullptr},
        {"sort key 2^40", record(R"("sortKey":1099511627776)"), [](ViewPreferences& p) { p.sortKey = 0; }},
        {"hidden columns only date and size", record(R"("hiddenColumns":["name","kind","date","nothing"])"),
         [](ViewPreferences& p) { p.hiddenColumns = {"date"}; }},
        {"shown extra columns only extra ones", record(R"("shownExtraColumns":["kind","size"])"),
         [](ViewPreferences& p) { p.shownExtraColumns = {"kind"}; }},
        {"no shown extra columns", record(R"("shownExtraColumns":null)"),
         [](ViewPreferences& p) { p.shownExtraColumns.clear(); }},
        {"startup folder", record(R"("startup":{"folder":{"_0":"/Users/ann/Work"}})"),
         [](ViewPreferences& p) { p.startup = ViewPreferences::Startup::folder("/Users/ann/Work"); }},
        {"startup home and an unknown key", record(R"("startup":{"home":{"x":1},"desktop":3})"),
         [](ViewPreferences&) {}},
        {"startup restore", record(R"("startup":{"restore":{}})"),
         [](ViewPreferences& p) { p.startup = ViewPreferences::Startup::restore(); }},
        {"order and widths kept as stored", record(R"("columnOrder":["x","size"],"columnWidths":{"x":1,"name":9000})"),
         [](ViewPreferences& p) {
             // An unknown column and an extreme width survive loading, so code that uses these two
             // members cannot assume that they hold only known names or sensible sizes.
             p.columnOrder = std::vector<QString> {"x", "size"};
             p.columnWidths = std::map<QString, double> {{"x", 1}, {"name", 9000}};
         }},
        {"unknown keys ignored", record(R"("future":{"a":[1]})"), [](ViewPreferences&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewPreferences expected = complete;
        // Without a change function the case expects the defaults and not the complete record.
        if (c.expectedChange)
            c.expectedChange(expected);
        else
            expected = ViewPreferences();
        EXPECT_EQ(loadStored(c.stored), expected);
    }
}

TEST(ViewPreferencesStore, AValueOfTheWrongTypeLoadsTheDefaultsAndStays)
{
    // The first value is valid JSON, but stored as text instead of bytes, so the type alone is
    // enough to refuse it. The dictionary is refused likewise, although it holds a proper key.
    for (const qs::DefaultsValue& wrong : {qs::DefaultsValue(QString(completeRecord)), qs::DefaultsValue(7),
             qs::DefaultsValue(qs::DefaultsDictionary {{"sortKey", 1}})}) {
        auto defaults = qs::Defaults::inMemory();
        defaults->set(ViewPreferencesStore::defaultsKey, wrong);
        EXPECT_EQ(ViewPreferencesStore::load(*defaults), ViewPreferences());
        // Loading must not write the defaults back over a value it cannot read.
        EXPECT_EQ(defaults->object(ViewPreferencesStore::defaultsKey), wrong);
    }
    // The same for stored bytes that are no valid record.
    auto defaults = qs::Defaults::inMemory();
    defaults->set(ViewPreferencesStore::defaultsKey, QByteArray("garbage"));
    EXPECT_EQ(ViewPreferencesStore::load(*defaults), ViewPreferences());
    EXPECT_EQ(defaults->dataValue(ViewPreferencesStore::defaultsKey), QByteArray("garbage"));
}

TEST(ViewPreferencesStore, SaveStoresCompactDataAndPostsOnlyWhenAsked)
{
    auto defaults = qs::Defaults::inMemory();
    ViewPreferences preferences;
    preferences.sortKey = 2;
    // False shows the column: "kind" is an extra one, so it goes into shownExtraColumns.
    preferences.setColumn("kind", false);

    EXPECT_EQ(postsDuring([&] { ViewPreferencesStore::save(preferences, *defaults, false); }), 0);
    const auto data = defaults->dataValue(ViewPreferencesStore::defaultsKey);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->contains('\n'));
    // The sort key comes first, so the members are written in a fixed order of their own; sorted
    // by name, "hiddenColumns" would stand before it.
    EXPECT_TRUE(data->startsWith(R"({"sortKey":2,)"));
    EXPECT_EQ(ViewPreferencesStore::load(*defaults), preferences);

    preferences.iconSize = ViewPreferences::IconSize::small;
    // The same call with true posts exactly once, and the new icon size replaces the earlier
    // record.
    EXPECT_EQ(postsDuring([&] { ViewPreferencesStore::save(preferences, *defaults, true); }), 1);
    EXPECT_EQ(ViewPreferencesStore::load(*defaults), preferences);
}

TEST(ViewPreferencesStore, ARecordThatCannotBeEncodedLeavesTheStoredOneAndPostsNothing)
{
    auto defaults = qs::Defaults::inMemory();
    ViewPreferences stored;
    // Differs from the default, so the final check can tell a kept record from a lost one.
    stored.sortKey = 4;
    ViewPreferencesStore::save(stored, *defaults, false);

    ViewPreferences broken;
    // JSON has no way to write NaN, so this record cannot be encoded.
    broken.columnWidths = std::map<QString, double> {{"name", std::numeric_limits<double>::quiet_NaN()}};
    // A post was asked for, yet none may come, since nothing was stored.
    EXPECT_EQ(postsDuring([&] { ViewPreferencesStore::save(broken, *defaults, true); }), 0);
    EXPECT_EQ(ViewPreferencesStore::load(*defaults), stored);
}

TEST(ViewPreferencesStore, SaveReachesTheDefaultsFile)
{
    // The standard defaults live in this test process's own temporary XDG config folder.
    qs::Defaults& standard = qs::Defaults::standard();
    ViewPreferences preferences;
    preferences.startup = ViewPreferences::Startup::folder("/srv/projects");
    ViewPreferencesStore::save(preferences, standard, false);
    // Written in the background, soon after the turn of the event loop that saved.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // A new object on each try reads the file itself; asking the standard defaults would only
        // show the value they already hold in memory.
        qs::Defaults other(qs::Defaults::standardFilePath());
        return ViewPreferencesStore::load(other) == preferences;
    }));
    // These defaults are shared by the whole test process, so the record is taken out again for
    // the tests that follow.
    standard.remove(ViewPreferencesStore::defaultsKey);
    standard.synchronize();
}
