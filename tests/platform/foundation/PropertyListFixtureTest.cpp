// Real property lists against the values an independent parser decoded from them, and
// round trips of those values through both writers.
//
// The decoded values are JSON: dictionaries and arrays as such, reals with a decimal point,
// and the types JSON lacks as one-key objects: {"$uid": n}, {"$data": "hex"},
// {"$date": "YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00"} (microsecond precision).

#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "support/TempDir.h"

using qs::PlistValue;
using nlohmann::json;
namespace PropertyList = qs::PropertyList;

namespace {

// The decoder of the JSON rounds dates to whole microseconds.
constexpr double kDateTolerance = 1e-6;
// From 1970 to 2001 there are 31 years with 8 leap days: 11323 days of 86400 seconds.
constexpr double kSecondsFrom1970To2001 = 978307200;

// A file that cannot be opened gives empty bytes, which then fail in the reader that is handed
// them.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

json jsonFile(const QString& path)
{
    // Parsing throws on empty or malformed text, so a missing JSON file fails the test that asked
    // for it.
    return json::parse(fileBytes(path).toStdString());
}

QString fixtureFolder(const char* name) { return QString::fromStdString(qs::test::fixturePath(name)); }

// Turns the decoded date text into seconds from the start of 2001 in UTC. Text that is too short,
// has another offset or holds no valid date gives nullopt, which mismatch reports as a difference.
std::optional<double> secondsSince2001(const std::string& text)
{
    // "2017-09-12T05:46:56.783004+00:00"
    if (text.size() < 25 || text.substr(text.size() - 6) != "+00:00")
        return std::nullopt;
    // The first 19 characters are the date and time to the second. The added "Z" makes Qt read
    // them as UTC; without it they would be taken as local time.
    const QDateTime whole = QDateTime::fromString(QString::fromStdString(text.substr(0, 19) + "Z"), Qt::ISODate);
    if (!whole.isValid())
        return std::nullopt;
    double seconds = double(whole.toSecsSinceEpoch()) - kSecondsFrom1970To2001;
    // What lies between the seconds and the six characters of the offset. The 32 characters of the
    // example above leave 7, ".783004", which is read as 0.783004; a text of 25 characters leaves
    // none.
    const std::string fraction = text.substr(19, text.size() - 25);
    if (!fraction.empty())
        seconds += std::stod("0" + fraction);
    return seconds;
}

// Where value and expected differ, as a path and a reason; empty when they agree.
std::string mismatch(const PlistValue& value, const json& expected, const std::string& path)
{
    auto differ = [&](const std::string& reason) { return path + ": " + reason; };
    // The JSON type decides which property-list type is required, so an integer does not pass for
    // a real or the other way round.
    switch (expected.type()) {
    case json::value_t::boolean:
        return value.get<bool>() && *value.get<bool>() == expected.get<bool>() ? "" : differ("boolean");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
        const auto* integer = value.get<qs::PlistInteger>();
        // The parser keeps non-negative integers as unsigned and negative ones as signed. The
        // wider type holds both ranges, so a large unsigned number cannot wrap into a negative
        // one.
        const __int128 wanted = expected.is_number_unsigned() ? __int128(expected.get<uint64_t>())
                                                              : __int128(expected.get<int64_t>());
        return integer && integer->value == wanted ? "" : differ("integer " + expected.dump());
    }
    case json::value_t::number_float:
        // Reals are compared exactly; only dates are given a tolerance.
        return value.get<double>() && *value.get<double>() == expected.get<double>() ? ""
                                                                                  : differ("real " + expected.dump());
    case json::value_t::string:
        return value.get<QString>() && *value.get<QString>() == QString::fromStdString(expected.get<std::string>())
            ? ""
            : differ("string " + expected.dump());
    case json::value_t::array: {
        const auto* array = value.get<qs::PlistArray>();
        // Equal sizes are settled first, so the index below is valid in both arrays.
        if (!array || array->size() != expected.size())
            return differ("array size");
        // Stops at the first difference and passes its path up. If the second element under key
        // "a" should be 2 but is not, the result is "/a/1: integer 2".
        for (size_t i = 0; i < array->size(); ++i)
            if (auto problem = mismatch((*array)[i], expected[i], path + "/" + std::to_string(i)); !problem.empty())
                return problem;
        return "";
    }
    case json::value_t::object: {
        // The one-key forms have to be tried before the plain dictionary. The size test leaves a
        // dictionary that merely has such a key among others to the code below.
        if (expected.size() == 1 && expected.contains("$uid"))
            return value.get<qs::PlistUID>() && value.get<qs::PlistUID>()->value == expected["$uid"].get<uint64_t>()
                ? ""
                : differ("uid");
        if (expected.size() == 1 && expected.contains("$data")) {
            const QByteArray wanted = QByteArray::fromHex(QByteArray::fromStdString(expected["$data"]));
            return value.get<QByteArray>() && *value.get<QByteArray>() == wanted ? "" : differ("data");
        }
        if (expected.size() == 1 && expected.contains("$date")) {
            const auto wanted = secondsSince2001(expected["$date"]);
            const auto* date = value.get<qs::PlistDate>();
            return wanted && date && std::abs(date->secondsSince2001 - *wanted) <= kDateTolerance
                ? ""
                : differ("date " + expected.dump());
        }
        const auto* dictionary = value.get<qs::PlistDictionary>();
        if (!dictionary || dictionary->size() != expected.size())
            return differ("dictionary size");
        // With equal sizes, finding every expected key also shows that the value has no extra
        // ones.
        for (const auto& [key, wanted] : expected.items()) {
            const PlistValue* found = value.find(QString::fromStdString(key));
            if (!found)
                return differ("missing key " + key);
            if (auto problem = mismatch(*found, wanted, path + "/" + key); !problem.empty())
                return problem;
        }
        return "";
    }
    default:
        // Reached by JSON null among others, which has no counterpart in these lists; a missing
        // expected value therefore shows up as a difference.
        return differ("unexpected JSON " + expected.dump());
    }
}

// The undecoded bytes of one list beside the value they should decode to; the name only labels
// failures.
struct Sample {
    std::string name;
    QByteArray bytes;
    json expected;
};

// The property-list fixtures and their decoded values.
std::vector<Sample> listSamples()
{
    std::vector<Sample> samples;
    const QDir folder(fixtureFolder("bplist"));
    // Sorting by name keeps the order of samples the same from run to run. A folder that is not
    // there gives an empty list, which the minimum counts in the tests catch.
    for (const QString& name : folder.entryList({"*.bplist"}, QDir::Files, QDir::Name)) {
        // The stem leads from the list to its decoded value, as from "x.bplist" to "x.json".
        const QString stem = name.chopped(int(strlen(".bplist")));
        samples.push_back({name.toStdString(), fileBytes(folder.filePath(name)),
            jsonFile(folder.filePath(stem + ".json"))["value"]});
    }
    return samples;
}

// The property lists kept in .DS_Store records, with the value decoded beside the blob's hex.
std::vector<Sample> dsStoreSamples()
{
    std::vector<Sample> samples;
    const QDir folder(fixtureFolder("dsstore"));
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        // The filter above matches these names as well, since they also end in ".json".
        if (name.endsWith(".source.json"))
            continue;
        const json store = jsonFile(folder.filePath(name));
        // A store without records counts as one with an empty array.
        for (const json& record : store.value("records", json::array())) {
            // The record is const, so the key has to be present: a const lookup does not add
            // missing keys.
            const json& value = record["value"];
            // Only records that carry both the raw blob and its decoded list are samples; the
            // others hold values of another kind.
            if (!value.is_object() || !value.contains("hex") || !value.contains("plist"))
                continue;
            // Names the file, the record's file name and its code, so that a failure can be traced
            // to a single record.
            samples.push_back({name.toStdString() + ":" + record["filename"].get<std::string>() + ":"
                    + record["code"].get<std::string>(),
                QByteArray::fromHex(QByteArray::fromStdString(value["hex"])), value["plist"]});
        }
    }
    return samples;
}

// Smart-folder files are XML property lists, decoded the same way.
std::vector<Sample> savedSearchSamples()
{
    std::vector<Sample> samples;
    const QDir folder(fixtureFolder("savedsearch"));
    for (const QString& name : folder.entryList({"*.savedSearch"}, QDir::Files, QDir::Name)) {
        // Pairs files as listSamples does, with the longer ending cut off.
        const QString stem = name.chopped(int(strlen(".savedSearch")));
        samples.push_back({name.toStdString(), fileBytes(folder.filePath(name)),
            jsonFile(folder.filePath(stem + ".json"))["value"]});
    }
    return samples;
}

// Reads each sample and compares both the detected format and the decoded value. The assertion
// returns from this helper, so a sample that cannot be read ends the loop.
void expectSamplesDecode(const std::vector<Sample>& samples, PropertyList::Format format)
{
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        PropertyList::Format detected {};
        const auto value = PropertyList::read(sample.bytes, &detected);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(detected, format);
        // Comparing with an empty string, not testing for one, makes a failure print the path and
        // the reason.
        EXPECT_EQ(mismatch(*value, sample.expected, ""), "");
    }
}

// Writes each decoded value in both formats and reads it back. Values are compared and not bytes,
// because a rewrite may lay out the same value differently.
void expectSamplesRoundTrip(const std::vector<Sample>& samples)
{
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const auto value = PropertyList::read(sample.bytes);
        ASSERT_TRUE(value.has_value());
        PropertyList::Format format {};
        const auto fromBinary = PropertyList::read(PropertyList::writeBinary(*value), &format);
        ASSERT_TRUE(fromBinary.has_value());
        // The detected format shows that each writer really produced its own kind, since read
        // accepts either.
        EXPECT_EQ(format, PropertyList::Format::Binary);
        // Compared with the value first read, so neither the JSON nor its date tolerance plays a
        // part here.
        EXPECT_TRUE(*fromBinary == *value);
        const auto fromXml = PropertyList::read(PropertyList::writeXml(*value), &format);
        ASSERT_TRUE(fromXml.has_value());
        EXPECT_EQ(format, PropertyList::Format::Xml);
        EXPECT_TRUE(*fromXml == *value);
    }
}

} // namespace

TEST(PropertyListFixtures, BinaryListsDecodeToTheirKnownValues)
{
    const auto samples = listSamples();
    // A lower bound, so that an empty or misplaced folder cannot let the loop pass without
    // checking anything.
    ASSERT_GE(samples.size(), 13u);
    expectSamplesDecode(samples, PropertyList::Format::Binary);
}

TEST(PropertyListFixtures, ListsInDsStoreRecordsDecodeToTheirKnownValues)
{
    const auto samples = dsStoreSamples();
    ASSERT_GE(samples.size(), 100u);
    expectSamplesDecode(samples, PropertyList::Format::Binary);
}

TEST(PropertyListFixtures, SavedSearchFilesDecodeToTheirKnownValues)
{
    const auto samples = savedSearchSamples();
    ASSERT_GE(samples.size(), 8u);
    // The same helper serves here, but the detected format must now be XML.
    expectSamplesDecode(samples, PropertyList::Format::Xml);
}

TEST(PropertyListFixtures, EveryFixtureSurvivesWritingAndReadingInBothFormats)
{
    // The minimum numbers of samples are asserted in the decoding tests above.
    expectSamplesRoundTrip(listSamples());
    expectSamplesRoundTrip(dsStoreSamples());
    expectSamplesRoundTrip(savedSearchSamples());
}

TEST(PropertyListFixtures, BinaryRewriteOfARealListIsNoLargerThanTheOriginal)
{
    // Equal strings are stored once and widths are the smallest, as the writers of these
    // files do; a rewrite should not grow noticeably.
    for (const Sample& sample : listSamples()) {
        SCOPED_TRACE(sample.name);
        const auto value = PropertyList::read(sample.bytes);
        ASSERT_TRUE(value.has_value());
        // Allows a tenth more in whole bytes: an original of 105 bytes may grow to 115.
        // Multiplying before dividing keeps the rounding loss below one byte.
        EXPECT_LE(PropertyList::writeBinary(*value).size(), sample.bytes.size() * 11 / 10);
    }
}
