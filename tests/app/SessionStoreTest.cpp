/*
 * Checks how a session is written to and read from the defaults as JSON. The helpers build a valid
 * record, tests change one part of it, and load() must return either a complete session or
 * nothing. Loading is strict about missing keys and wrong types but lenient about unknown keys and
 * odd values. The later tests go the full way through save() and load(), with a real file for the
 * round trip and in-memory defaults for the encoding of folder paths.
 */
#include "app/SessionStore.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/JsonCoding.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/TempDir.h"

using namespace qs;
using JsonCoding::Json;

namespace {

// Visibility of the terminal and the right dock is left at the struct's defaults; tests that need
// them set them afterwards.
WindowSnapshot pane(std::string folder, int64_t viewMode = 1)
{
    WindowSnapshot snapshot;
    snapshot.folder = std::move(folder);
    snapshot.viewMode = viewMode;
    snapshot.sidebarVisible = true;
    snapshot.rightDockSelection = 1;
    return snapshot;
}

// These six keys are the required ones of a tab or guest; "panes" is optional and added by the
// caller.
Json paneJson(const std::string& folder)
{
    return {{"folder", folder}, {"viewMode", 1}, {"sidebarVisible", true}, {"terminalVisible", false},
        {"rightDockVisible", false}, {"rightDockSelection", 0}};
}

// A stored record with one group of two tabs, the first hosting a guest.
Json validRecord()
{
    Json host = paneJson("/home/a");
    host["panes"] = Json::array({paneJson("/home/a/guest")});
    return {{"groups", Json::array({Json {{"tabs", Json::array({host, paneJson("/home/b")})}, {"selected", 1},
                                       {"frame", "10 20 800 600 0 0 1920 1080 "}}})}};
}

std::optional<SessionSnapshot> loadText(const std::string& text)
{
    // The text is stored as bytes, the form load() expects. The same record stored as a string is
    // rejected, which a later test checks.
    auto defaults = Defaults::inMemory();
    defaults->set(SessionStore::defaultsKey, QByteArray::fromStdString(text));
    return SessionStore::load(*defaults);
}

std::optional<SessionSnapshot> loadRecord(const Json& record)
{
    return loadText(record.dump());
}

} // namespace

TEST(SessionStore, ReadsAValidRecordAndIgnoresUnknownKeysAndNulls)
{
    const auto session = loadRecord(validRecord());
    ASSERT_TRUE(session);
    ASSERT_EQ(session->groups.size(), 1u);
    const TabGroupSnapshot& group = session->groups[0];
    ASSERT_EQ(group.tabs.size(), 2u);
    EXPECT_EQ(group.selected, 1);
    EXPECT_EQ(group.frame, QStringLiteral("10 20 800 600 0 0 1920 1080 "));
    ASSERT_TRUE(group.tabs[0].panes);
    EXPECT_EQ(group.tabs[0].panes->at(0).folder, "/home/a/guest");
    EXPECT_FALSE(group.tabs[1].panes);

    Json extended = validRecord();
    // One unknown key goes into the record, the group, a tab and a guest, to cover the four levels
    // of nesting.
    extended["version"] = 2;
    extended["groups"][0]["colour"] = "red";
    extended["groups"][0]["tabs"][1]["zoom"] = Json::object();
    extended["groups"][0]["tabs"][0]["panes"][0]["pinnedAt"] = 3.5;
    EXPECT_EQ(loadRecord(extended), session) << "unknown keys are ignored at every level";

    Json nulls = validRecord();
    // For the optional keys null means the same as absent. For a required key such as "tabs" it
    // makes the record unreadable.
    nulls["groups"][0]["frame"] = nullptr;
    nulls["groups"][0]["tabs"][0]["panes"] = nullptr;
    const auto withNulls = loadRecord(nulls);
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->groups[0].frame);
    EXPECT_FALSE(withNulls->groups[0].tabs[0].panes);
}

TEST(SessionStore, AnyMissingKeyOrWrongTypeMakesTheWholeRecordUnreadable)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
    };
    // Both helpers return references into the record, so a case can spoil it in place: tab is the
    // second tab, guest the one hosted by the first.
    auto tab = [](Json& r) -> Json& { return r["groups"][0]["tabs"][1]; };
    auto guest = [](Json& r) -> Json& { return r["groups"][0]["tabs"][0]["panes"][0]; };
    std::vector<Case> cases = {
        {"no groups", [](Json& r) { r.erase("groups"); }},
        {"groups an object", [](Json& r) { r["groups"] = Json::object(); }},
        {"group not an object", [](Json& r) { r["groups"][0] = 5; }},
        {"no tabs", [](Json& r) { r["groups"][0].erase("tabs"); }},
        {"tabs null", [](Json& r) { r["groups"][0]["tabs"] = nullptr; }},
        {"no selected", [](Json& r) { r["groups"][0].erase("selected"); }},
        {"selected text", [](Json& r) { r["groups"][0]["selected"] = "1"; }},
        {"selected fraction", [](Json& r) { r["groups"][0]["selected"] = 1.5; }},
        {"selected bool", [](Json& r) { r["groups"][0]["selected"] = true; }},
        {"frame a number", [](Json& r) { r["groups"][0]["frame"] = 3; }},
        {"panes not a list", [](Json& r) { r["groups"][0]["tabs"][0]["panes"] = "x"; }},
        {"guest misses a key", [&](Json& r) { guest(r).erase("terminalVisible"); }},
        {"tab a string", [](Json& r) { r["groups"][0]["tabs"][0] = "/home/a"; }},
    };
    for (const char* key : {"folder", "viewMode", "sidebarVisible", "terminalVisible", "rightDockVisible",
             "rightDockSelection"}) {
        // The key is captured by value because the loop variable is gone by the time the case
        // runs; tab outlives the list and can be captured by reference.
        cases.push_back({key, [&, key](Json& r) { tab(r).erase(key); }});
    }
    cases.push_back({"folder a number", [&](Json& r) { tab(r)["folder"] = 5; }});
    cases.push_back({"viewMode text", [&](Json& r) { tab(r)["viewMode"] = "1"; }});
    // 2^63 is one more than the largest int64_t, so it has to be refused instead of wrapping to a
    // negative number.
    cases.push_back({"viewMode too large", [&](Json& r) { tab(r)["viewMode"] = uint64_t(1) << 63; }});
    cases.push_back({"sidebarVisible a number", [&](Json& r) { tab(r)["sidebarVisible"] = 1; }});
    cases.push_back({"rightDockVisible null", [&](Json& r) { tab(r)["rightDockVisible"] = nullptr; }});
    cases.push_back({"rightDockSelection a bool", [&](Json& r) { tab(r)["rightDockSelection"] = false; }});

    // The unspoiled record must load, otherwise the cases below would pass for the wrong reason.
    ASSERT_TRUE(loadRecord(validRecord()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps one change from hiding behind another.
        Json record = validRecord();
        c.spoil(record);
        EXPECT_EQ(loadRecord(record), std::nullopt);
    }
    for (const std::string text : {"", "not json", "[]", "{\"groups\": [", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(loadText(text), std::nullopt);
    }
    auto defaults = Defaults::inMemory();
    EXPECT_EQ(SessionStore::load(*defaults), std::nullopt) << "nothing stored";
    defaults->set(SessionStore::defaultsKey, QString::fromStdString(validRecord().dump()));
    EXPECT_EQ(SessionStore::load(*defaults), std::nullopt) << "text rather than data";
}

TEST(SessionStore, ClampsSelectedAndDropsEmptyGroupsWithoutCheckingOtherValues)
{
    struct Case {
        int64_t selected;
        int64_t expected;
    };
    // The group has two tabs, so valid indexes are 0 and 1: 7 becomes 1, -3 becomes 0. INT64_MIN
    // checks the lower end of the type.
    for (const Case c : {Case {7, 1}, Case {-3, 0}, Case {0, 0}, Case {1, 1}, Case {INT64_MIN, 0}}) {
        Json record = validRecord();
        record["groups"][0]["selected"] = c.selected;
        const auto session = loadRecord(record);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->groups[0].selected, c.expected) << c.selected;
    }

    Json record = validRecord();
    // Values of the right type are passed through without a range check, so whoever uses viewMode
    // or rightDockSelection must handle numbers like 99 or -4.
    record["groups"][0]["tabs"][1]["viewMode"] = 99;
    record["groups"][0]["tabs"][1]["rightDockSelection"] = -4;
    const Json oneTab = {{"tabs", Json::array({paneJson("/srv")})}, {"selected", 0}};
    const Json empty = {{"tabs", Json::array()}, {"selected", 0}};
    // The initializer copies the existing group before the assignment replaces the array. Of the
    // four groups the two empty ones are dropped, and the others keep their order.
    record["groups"] = Json::array({empty, record["groups"][0], empty, oneTab});
    const auto session = loadRecord(record);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->groups.size(), 2u);
    EXPECT_EQ(session->groups[0].tabs[1].viewMode, 99);
    EXPECT_EQ(session->groups[0].tabs[1].rightDockSelection, -4);
    EXPECT_EQ(session->groups[1].tabs[0].folder, "/srv");

    // If no group is left after the empty ones are dropped, the result is no session at all, not a
    // session without windows.
    EXPECT_EQ(loadRecord({{"groups", Json::array({empty})}}), std::nullopt) << "only an empty group";
    EXPECT_EQ(loadRecord({{"groups", Json::array()}}), std::nullopt);
}

TEST(SessionStore, TwoWindowsRoundTripThroughTheDefaultsFile)
{
    test::TempDir dir;
    const std::string path = dir / "quillery/defaults.json";

    TabGroupSnapshot first;
    first.tabs = {pane("/home/user/Documents", 0)};
    first.frame = QStringLiteral("0 0 1000 700 0 0 1920 1080 ");
    TabGroupSnapshot second;
    WindowSnapshot host = pane("/home/user/Projects", 2);
    host.terminalVisible = true;
    // A guest is stored inside its host's snapshot, so this round trip also covers nested panes.
    host.panes = std::vector<WindowSnapshot> {pane("/srv/shared", 3)};
    WindowSnapshot middle = pane("/home/user/Pictures", 3);
    middle.rightDockVisible = true;
    second.tabs = {host, middle, pane("/tmp", 1)};
    second.selected = 1;
    const SessionSnapshot saved {{first, second}};

    {
        // The writer goes out of scope before the file is read, so the loads below see what
        // reached the disk and not its memory.
        Defaults writer(path);
        SessionStore::save(saved, writer);
    }
    const auto loaded = SessionStore::load(Defaults(path));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, saved);
    EXPECT_EQ(loaded->groups[1].selected, 1);
    EXPECT_FALSE(loaded->groups[1].frame);
    EXPECT_FALSE(loaded->groups[1].tabs[1].panes);

    // An empty session leaves the stored one in place.
    Defaults defaults(path);
    // Without this rule, saving when no window is open would erase the session to be restored next
    // time.
    SessionStore::save(SessionSnapshot {}, defaults);
    EXPECT_EQ(SessionStore::load(Defaults(path)), saved);

    // The stored text has only the documented keys; absent optionals are not written.
    const auto json = JsonCoding::parse(*Defaults(path).dataValue(SessionStore::defaultsKey));
    ASSERT_TRUE(json);
    // This is the middle tab, which has no guests, in the group without a frame, so both optional
    // keys should be missing and the six required ones remain.
    const Json& tab = (*json)["groups"][1]["tabs"][1];
    EXPECT_FALSE(tab.contains("panes"));
    EXPECT_FALSE((*json)["groups"][1].contains("frame"));
    EXPECT_EQ(tab.size(), 6u);
}

TEST(SessionStore, FoldersAreStoredByteForByteAndPlainPathsAreStillRead)
{
    auto defaults = Defaults::inMemory();
    // The byte E9 on its own is not valid UTF-8, so it could not stand in JSON text as it is.
    const std::string odd = "/tmp/caf\xE9 & co";
    SessionStore::save(SessionSnapshot {{TabGroupSnapshot {{pane(odd)}, 0, std::nullopt}}}, *defaults);
    const auto loaded = SessionStore::load(*defaults);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->groups[0].tabs[0].folder, odd);
    const auto json = JsonCoding::parse(*defaults->dataValue(SessionStore::defaultsKey));
    ASSERT_TRUE(json);
    // Storing the folder as a file URL solves that: E9 becomes %E9 and the space %20, while the
    // ampersand stays. The closing slash marks a folder and is dropped again on loading.
    EXPECT_EQ((*json)["groups"][0]["tabs"][0]["folder"], "file:///tmp/caf%E9%20&%20co/");

    // Records written before keep their plain paths; URL text that does not parse stays text.
    struct Case {
        std::string stored;
        std::string folder;
    };
    // An empty host and "localhost" both mean this machine, so those URLs become plain paths.
    // "%zz" is not a valid escape and "server" is another host, so both texts are kept unchanged
    // as the folder.
    for (const Case& c : {Case {"/home/a", "/home/a"}, Case {"/tmp/bad\xEF\xBF\xBD", "/tmp/bad\xEF\xBF\xBD"},
             Case {"file:///home/a%20b/", "/home/a b"}, Case {"file://localhost/srv/", "/srv"},
             Case {"file:///x%zz", "file:///x%zz"}, Case {"file://server/share/", "file://server/share/"}}) {
        SCOPED_TRACE(c.stored);
        Json record = validRecord();
        record["groups"][0]["tabs"][1]["folder"] = c.stored;
        const auto session = loadRecord(record);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->groups[0].tabs[1].folder, c.folder);
    }
}
