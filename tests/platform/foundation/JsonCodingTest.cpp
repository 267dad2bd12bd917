/*
 * Covers the helpers that move values in and out of JSON without losing precision or guessing at
 * types. Values go through real text by way of roundTrip, then through a decoder. The decode
 * functions answer nullopt for a value of the wrong kind, while the require functions throw
 * DecodingError.
 */
#include "platform/foundation/JsonCoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qs;
using JsonCoding::Json;

namespace {

// The parse result is dereferenced unchecked, so this is only for values whose serialized text
// parses again.
Json roundTrip(const Json& value)
{
    return *JsonCoding::parse(JsonCoding::serialize(value));
}

} // namespace

TEST(JsonCoding, IntegersStayExactOverSixtyFourBits)
{
    // This is 6 above the largest signed 64-bit value. Doubles near 2^63 lie 2048 apart, so a
    // detour through double would lose the 5.
    const uint64_t inode = (uint64_t(1) << 63) + 5;
    const Json read = roundTrip(Json {{"inode", inode}, {"min", std::numeric_limits<int64_t>::min()}});
    EXPECT_EQ(JsonCoding::decodeUInt64(read["inode"]), inode);
    EXPECT_EQ(JsonCoding::decodeInt64(read["inode"]), std::nullopt) << "too large for a signed integer";
    EXPECT_EQ(JsonCoding::decodeInt64(read["min"]), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(JsonCoding::decodeUInt64(read["min"]), std::nullopt);
    // A number written with a decimal point is refused as an integer even when it is whole; the
    // other way round, an integer is accepted as a double.
    EXPECT_EQ(JsonCoding::decodeInt64(*JsonCoding::parse(std::string("1.0"))), std::nullopt);
    EXPECT_EQ(JsonCoding::decodeDouble(*JsonCoding::parse(std::string("3"))), 3.0);
}

TEST(JsonCoding, DatesUUIDsAndURLsUseTheirTextForms)
{
    const double date = 787'654'321.123456789;
    // Compared exactly, so the text must carry enough digits to restore the same double.
    EXPECT_EQ(JsonCoding::decodeDate(roundTrip(JsonCoding::encodeDate(date))), date);

    const QUuid uuid = QUuid::fromString(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    const Json uuidJson = JsonCoding::encodeUUID(uuid);
    // Writing gives upper case without braces; reading takes lower case as well.
    EXPECT_EQ(uuidJson, "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(JsonCoding::decodeUUID(Json("6ba7b810-9dad-11d1-80b4-00c04fd430c8")), uuid);
    EXPECT_EQ(JsonCoding::decodeUUID(Json("not a uuid")), std::nullopt);
    EXPECT_EQ(JsonCoding::decodeUUID(Json(5)), std::nullopt);

    // The byte 0xff is not valid UTF-8 and could not stand in a JSON string; the percent-escaped
    // URL text carries it.
    const FileURL url = FileURL::fromPath(std::string("/tmp/odd \xff name"), true);
    const Json urlJson = roundTrip(JsonCoding::encodeURL(url));
    EXPECT_EQ(urlJson, url.absoluteString());
    EXPECT_EQ(JsonCoding::decodeURL(urlJson), url);
    EXPECT_EQ(JsonCoding::decodeURL(Json("http://example.com/")), std::nullopt);
}

TEST(JsonCoding, StrictReadersRejectMissingKeysAndWrongTypes)
{
    const Json object = *JsonCoding::parse(std::string(R"({"b": true, "i": 7, "s": "x", "a": [], "d": 1.5, "n": null})"));
    EXPECT_TRUE(JsonCoding::requireBool(object, "b"));
    EXPECT_EQ(JsonCoding::requireInt64(object, "i"), 7);
    EXPECT_EQ(JsonCoding::requireString(object, "s"), "x");
    EXPECT_TRUE(JsonCoding::requireArray(object, "a").empty());
    EXPECT_EQ(JsonCoding::requireDouble(object, "i"), 7.0);
    // A missing key gives a null pointer, while a key holding JSON null gives a pointer to that
    // null.
    EXPECT_EQ(JsonCoding::optionalMember(object, "missing"), nullptr);
    EXPECT_NE(JsonCoding::optionalMember(object, "n"), nullptr);

    struct Case {
        const char* key;
        // The read is deferred so that it throws inside EXPECT_THROW and not while the table is
        // built.
        std::function<void()> read;
    };
    const std::vector<Case> failures = {
        {"missing bool", [&] { JsonCoding::requireBool(object, "missing"); }},
        {"integer as bool", [&] { JsonCoding::requireBool(object, "i"); }},
        {"bool as integer", [&] { JsonCoding::requireInt64(object, "b"); }},
        {"fraction as integer", [&] { JsonCoding::requireInt64(object, "d"); }},
        {"integer as string", [&] { JsonCoding::requireString(object, "i"); }},
        {"null as string", [&] { JsonCoding::requireString(object, "n"); }},
        {"string as array", [&] { JsonCoding::requireArray(object, "s"); }},
        {"array as object", [&] { JsonCoding::requireObject(object["a"], "a"); }},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.key);
        EXPECT_THROW(c.read(), JsonCoding::DecodingError);
    }
    // Malformed text is reported as nullopt, not as a DecodingError.
    EXPECT_EQ(JsonCoding::parse(std::string("{\"unterminated\": ")), std::nullopt);
}
