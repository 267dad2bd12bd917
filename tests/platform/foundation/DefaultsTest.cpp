/*
 * Checks a typed key-value store kept in a JSON file. A change made with set is visible at once in
 * its own instance and reaches the file through synchronize, the destructor or a background write
 * that follows a turn of the main loop. Instances on the same path share only that file, so the
 * tests open a second one to see what was really stored. Several tests need a running
 * QCoreApplication, as they turn its event loop themselves.
 */
#include "platform/foundation/Defaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "support/TempDir.h"

using namespace qs;

namespace {

// Puts raw bytes at the path, making its parent folders first. Binary mode keeps them unchanged,
// and the temporary stream is closed at the end of its statement, so the file is complete when the
// caller opens it.
void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(Defaults, ABoolReadsBackAsABoolInAnotherInstance)
{
    test::TempDir dir;
    const std::string path = dir / "quillery/defaults.json";
    {
        Defaults writer(path);
        writer.set("Flag", true);
        writer.set("Count", 1);
        writer.set("Text", "true");
        ASSERT_TRUE(writer.synchronize());
    }
    Defaults reader(path);
    EXPECT_EQ(reader.kind("Flag"), DefaultsKind::Bool);
    EXPECT_EQ(reader.boolValue("Flag"), true);
    // Kinds are not converted into each other: a stored true is not the integer 1, and below, the
    // integer 1 is not a bool.
    EXPECT_EQ(reader.integerValue("Flag"), std::nullopt);
    EXPECT_EQ(reader.stringValue("Flag"), std::nullopt);
    EXPECT_EQ(reader.boolValue("Count"), std::nullopt) << "holds another kind";
    EXPECT_EQ(reader.integerValue("Count"), 1);
    EXPECT_EQ(reader.boolValue("Text"), std::nullopt);
    EXPECT_EQ(reader.kind("Missing"), std::nullopt);
    EXPECT_EQ(reader.boolValue("Missing"), std::nullopt);
}

TEST(Defaults, EveryKindSurvivesTheFile)
{
    test::TempDir dir;
    const std::string path = dir / "defaults.json";
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 3 escaped bytes, a space and 5 letters make 9. The space also ends the last escape,
    // since the b after it is a hex digit.
    const QByteArray binary("\x00\xff\x10 bytes", 9);
    // Values that plain JSON numbers tend to lose: the largest int64 would round to 2^63 as a
    // double, 2.0 could come back as an integer, and NaN and infinity have no JSON number at all.
    const std::vector<std::pair<QString, DefaultsValue>> values = {
        {"bool", false},
        {"int max", std::numeric_limits<int64_t>::max()},
        {"int min", std::numeric_limits<int64_t>::min()},
        {"double whole", 2.0},
        {"double fine", 0.1 + 0.2},
        {"double nan", std::nan("")},
        {"double -inf", -HUGE_VAL},
        {"string", QStringLiteral("Grüße \"quoted\"")},
        {"data", binary},
        {"date", DefaultsDate {787'654'321.5}},
        {"array", DefaultsArray {1, "two", 3.0, DefaultsArray {true}}},
        {"dictionary", DefaultsDictionary {{"a", 1}, {"nested", DefaultsDictionary {{"b", QByteArray("x")}}}}},
    };
    {
        Defaults writer(path);
        for (const auto& [key, value] : values)
            writer.set(key, value);
        ASSERT_TRUE(writer.synchronize());
    }
    Defaults reader(path);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        const auto read = reader.object(key);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->kind(), value.kind());
        // This also runs for NaN, so the comparison of two DefaultsValue objects must count NaN as
        // equal to NaN, unlike the comparison of plain doubles.
        EXPECT_TRUE(*read == value);
    }
    EXPECT_EQ(reader.doubleValue("double whole"), 2.0);
    EXPECT_EQ(reader.integerValue("double whole"), std::nullopt);
    EXPECT_EQ(reader.dateValue("date"), 787'654'321.5);
    EXPECT_EQ(reader.doubleValue("date"), std::nullopt);
    EXPECT_EQ(reader.dataValue("data"), binary);
}

TEST(Defaults, ACorruptFileReadsAsEmptyAndIsKeptUntilTheNextWrite)
{
    test::TempDir dir;
    const std::string path = dir / "defaults.json";
    // Four sorts of damage: JSON cut off midway, a top level that is no object, "values" that is
    // no object, and bytes that are not JSON text.
    for (const std::string corrupt : {"{\"values\": {\"Flag\": {\"bool\": tru", "[1, 2]", "{\"values\": 3}", "\xff\xfe"}) {
        SCOPED_TRACE(corrupt);
        writeText(path, corrupt);
        {
            Defaults defaults(path);
            EXPECT_EQ(defaults.object("Flag"), std::nullopt);
            // Nothing is pending, so this succeeds without touching the file.
            EXPECT_TRUE(defaults.synchronize());
        }
        // Lets any write posted to the main loop start before the bytes are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(test::readFile(path), corrupt) << "reading and synchronising leave it alone";

        Defaults defaults(path);
        defaults.set("Flag", true);
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_NE(test::readFile(path), corrupt);
        EXPECT_EQ(Defaults(path).boolValue("Flag"), true);
    }
}

TEST(Defaults, SkipsSingleEntriesItCannotRead)
{
    test::TempDir dir;
    const std::string path = dir / "defaults.json";
    // Each entry is judged alone: "Bad" holds a string where an integer belongs, "Unknown" names
    // no known kind, and "Huge" is 2^64 - 1, beyond int64. None of them may cost the reader
    // "Good".
    writeText(path, R"({"version": 1, "values": {"Good": {"integer": 3}, "Bad": {"integer": "3"},
        "Unknown": {"colour": 1}, "Huge": {"integer": 18446744073709551615}}})");
    Defaults defaults(path);
    EXPECT_EQ(defaults.integerValue("Good"), 3);
    EXPECT_EQ(defaults.object("Bad"), std::nullopt);
    EXPECT_EQ(defaults.object("Unknown"), std::nullopt);
    EXPECT_EQ(defaults.object("Huge"), std::nullopt);
}

TEST(Defaults, SeesChangesOtherInstancesWriteAndMergesKeyByKey)
{
    test::TempDir dir;
    const std::string path = dir / "defaults.json";
    Defaults a(path);
    Defaults b(path);
    // Reading before the file exists makes b load the empty state, so the later reads prove that
    // it notices changes and does not just load late.
    EXPECT_EQ(b.object("Shared"), std::nullopt);

    // Several writes in quick succession: time stamps alone cannot tell them apart.
    for (int round = 1; round <= 5; ++round) {
        a.set("Shared", round);
        ASSERT_TRUE(a.synchronize());
        EXPECT_EQ(b.integerValue("Shared"), round);
    }
    a.remove("Shared");
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(b.object("Shared"), std::nullopt);

    // Both change different keys before either writes: both changes survive.
    a.set("FromA", "a");
    b.set("FromB", "b");
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(b.stringValue("FromA"), "a");
    EXPECT_EQ(b.stringValue("FromB"), "b") << "our unwritten change stays visible";
    // b must merge its own key into what a has written; saving its whole memory as it was first
    // loaded would drop "FromA".
    ASSERT_TRUE(b.synchronize());
    EXPECT_EQ(a.stringValue("FromB"), "b");
    EXPECT_EQ(Defaults(path).stringValue("FromA"), "a");

    // The file deleted by someone else reads as empty: at once off the GUI thread, and on it
    // once the check that a read starts in the background has seen it (the GUI thread answers
    // from memory and never waits for the disk).
    std::filesystem::remove(path);
    std::optional<DefaultsValue> offTheGuiThread;
    // The join comes before the result is read, so the other thread has finished with both
    // captured variables by then.
    std::thread([&] { offTheGuiThread = a.object("FromA"); }).join();
    EXPECT_EQ(offTheGuiThread, std::nullopt);
    std::filesystem::remove(path + "2");
    Defaults c(path + "2");
    c.set("Gone", true);
    ASSERT_TRUE(c.synchronize());
    std::filesystem::remove(path + "2");
    EXPECT_EQ(c.boolValue("Gone"), true) << "answered from memory";
    // The wait keeps turning the event loop, which lets the result of the background check arrive;
    // each poll reads again, for up to 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.object("Gone") == std::nullopt; }, 5000));
}

TEST(Defaults, WritesAtomicallyAndReportsAFailedWrite)
{
    test::TempDir dir;
    const std::string path = dir / "config/quillery/defaults.json";
    {
        Defaults defaults(path);
        defaults.set("Key", 1);
    } // written when it goes away
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "config/quillery"))
        names.push_back(entry.path().filename().string());
    // A directory iterator lists entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"defaults.json", "defaults.json.lock"})) << "no temporary file left";
    EXPECT_EQ(Defaults(path).integerValue("Key"), 1);

    // A folder that cannot be created: its parent is a file.
    const std::string blocked = dir.write("plain-file") + "/quillery/defaults.json";
    Defaults defaults(blocked);
    defaults.set("Key", 2);
    // A failed write is reported but does not discard the change, which the next line still reads.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerValue("Key"), 2) << "the change stays pending in memory";
}

TEST(Defaults, WritesPendingChangesInTheBackgroundAfterTheTurnOfTheMainLoop)
{
    test::TempDir dir;
    const std::string path = dir / "defaults.json";
    Defaults writer(path);
    writer.set("Key", 7);
    writer.set("Other", 8);
    // Setting a key only schedules the write, so both changes made in this turn are still in
    // memory alone.
    EXPECT_FALSE(std::filesystem::exists(path));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The write runs on the background writer; wait for it without a main loop turn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A fresh instance is opened on each pass so that the answer comes from the file and not from
    // the writer's memory. The deadline turns a write that never happens into failed expectations
    // below instead of an endless loop.
    while (!Defaults(path).integerValue("Other") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Defaults reader(path);
    EXPECT_EQ(reader.integerValue("Key"), 7);
    EXPECT_EQ(reader.integerValue("Other"), 8);
    writer.set("Key", 9); // changed after the write: still pending, and answered from memory
    EXPECT_EQ(writer.integerValue("Key"), 9);
    EXPECT_TRUE(writer.synchronize());
    EXPECT_EQ(Defaults(path).integerValue("Key"), 9);
}

TEST(Defaults, InMemoryDomainsAndTheStandardFile)
{
    auto memory = Defaults::inMemory();
    memory->set("Key", "value");
    // Without a file there is nothing to write, and that counts as success.
    EXPECT_TRUE(memory->synchronize());
    EXPECT_EQ(memory->stringValue("Key"), "value");
    EXPECT_TRUE(memory->filePath().empty());
    EXPECT_EQ(Defaults::inMemory()->object("Key"), std::nullopt) << "each domain is its own";

    // XDG_CONFIG_HOME must be set when this runs, because a std::string cannot be built from the
    // null pointer getenv returns otherwise.
    EXPECT_EQ(Defaults::standardFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillery/defaults.json");
    EXPECT_EQ(Defaults::standard().filePath(), Defaults::standardFilePath());
}
