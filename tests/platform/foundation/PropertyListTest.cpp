/*
 * Checks that property lists are written and read correctly in both the binary and the XML form.
 * Values travel either in a round trip, through writeBinary or writeXml and back through read, or
 * one way, from hand-written bytes that pin down the format itself. xmlList and binaryList wrap
 * one body or object in the surroundings that read needs, so a case states just the part it is
 * about. read works out the format from the data and returns an empty optional on refusal, so
 * tests assert has_value before they dereference a result.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qs::PlistArray;
using qs::PlistDate;
using qs::PlistDictionary;
using qs::PlistInteger;
using qs::PlistUID;
using qs::PlistValue;
namespace PropertyList = qs::PropertyList;

namespace {

// The limits are held in 128 bits so that the cases below can step one past them, as in kInt64Max
// + 1 or kInt64Min - 1, without overflow.
constexpr __int128 kUInt64Max = std::numeric_limits<uint64_t>::max();
constexpr __int128 kInt64Max = std::numeric_limits<int64_t>::max();
constexpr __int128 kInt64Min = std::numeric_limits<int64_t>::min();

// Wraps one element in the header and root that writeXml produces. The layout test compares whole
// documents against this text, so a changed space or line break here breaks it.
QByteArray xmlList(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
        + body + "\n</plist>\n";
}

// A binary list of one object (besides those it names), written by hand.
QByteArray binaryList(const QByteArray& object)
{
    // The magic is eight bytes long, so the object lies at offset 8 and the table right after it
    // at 8 + object.size(). Both are stored in one byte, which limits the object to 247 bytes.
    QByteArray out = "bplist00" + object;
    out += char(8);                // the offset table: the object starts right after the magic
    out += QByteArray(6, '\0');
    out += char(1);                // offset size
    out += char(1);                // reference size
    out += QByteArray(7, '\0') + char(1); // one object
    out += QByteArray(8, '\0');    // the top object
    // The trailer ends with the start of the offset table as a big-endian 8-byte number. For the
    // two-byte object 10 00 that is seven zeros and then 10.
    out += QByteArray(7, '\0') + char(8 + object.size());
    return out;
}

// One dictionary with a value of each type plus the edge cases of each. Equality between lists
// treats NaN as equal to NaN, so the "nan" entry does not spoil a comparison of the whole.
PlistValue everyType()
{
    PlistValue value;
    value.set("true", true);
    value.set("false", false);
    value.set("zero", 0);
    value.set("small", 200);
    value.set("negative", int64_t(-5));
    value.set("int64 min", PlistInteger {kInt64Min});
    value.set("uint64 max", PlistInteger {kUInt64Max});
    // One below the smallest int64 fits neither 64-bit type, so it survives only if both formats
    // carry wider integers.
    value.set("below int64", PlistInteger {kInt64Min - 1});
    value.set("real", 0.1);
    value.set("negative zero", -0.0);
    value.set("nan", std::numeric_limits<double>::quiet_NaN());
    value.set("infinity", -std::numeric_limits<double>::infinity());
    value.set("tiny", 5e-324);
    value.set("date", PlistDate {526887416.783004});
    // 366 days of 86400 seconds make 31622400, and the extra quarter second puts this at
    // 23:59:59.75 on the last day of 1999. Written as text, the second must be rounded down so
    // that the fraction stays positive.
    value.set("early date", PlistDate {-31622400.25}); // 2000-01-01, before the epoch
    value.set("tiny fraction date", PlistDate {5e-324}); // a thousand digits after the point
    // The explicit length is needed because the data starts with a zero byte, at which a plain C
    // string would end.
    value.set("data", QByteArray("\x00\xff bytes", 8));
    value.set("empty data", QByteArray());
    value.set("ascii", "plain & <simple>");
    value.set("unicode", QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"));
    // An XML parser turns a bare carriage return into a line feed, so this text comes back whole
    // only if the writer escapes it.
    value.set("line ends", "one\r\ntwo\rthree\n\ttab");
    value.set("spaces", "  padded  ");
    value.set("uid", PlistUID {7});
    value.set("big uid", PlistUID {0x123456789AULL});
    value.set("empty array", PlistArray {});
    value.set("empty dictionary", PlistDictionary {});
    value.set("nested", PlistArray {PlistArray {1, "two", PlistDictionary {{"three", 3.5}}}});
    PlistArray long_;
    for (int i = 0; i < 300; ++i)
        long_.push_back(i % 3 == 0 ? PlistValue(i) : PlistValue(QString::number(i % 7)));
    // 300 entries fit neither the low four bits of a binary marker nor a one-byte count, so the
    // longer form of the count is used. The strings repeat just seven texts, "0" to "6", so equal
    // values occur many times.
    value.set("long array", long_);
    return value;
}

} // namespace

TEST(PropertyList, EveryTypeSurvivesBothFormats)
{
    const PlistValue value = everyType();
    const auto fromBinary = PropertyList::read(PropertyList::writeBinary(value));
    ASSERT_TRUE(fromBinary.has_value());
    // This comparison ignores the order of keys, so it does not show that the order was kept.
    EXPECT_EQ(*fromBinary, value);
    const auto fromXml = PropertyList::read(PropertyList::writeXml(value));
    ASSERT_TRUE(fromXml.has_value()) << PropertyList::writeXml(value).toStdString();
    EXPECT_EQ(*fromXml, value);
    // The exact bits of reals and dates come back, not just equal values.
    for (const auto* read : {&*fromBinary, &*fromXml}) {
        // -0.0 == 0.0 holds, so a lost sign would pass the comparison above and has to be looked
        // for by itself.
        EXPECT_TRUE(std::signbit(*read->find("negative zero")->get<double>()));
        EXPECT_EQ(read->find("date")->get<PlistDate>()->secondsSince2001, 526887416.783004);
        EXPECT_EQ(read->find("early date")->get<PlistDate>()->secondsSince2001, -31622400.25);
        EXPECT_EQ(read->find("tiny fraction date")->get<PlistDate>()->secondsSince2001, 5e-324);
    }
}

TEST(PropertyList, XmlIsWrittenInTheCustomaryLayout)
{
    // Keys are expected in the order they were set. XML has no element for a UID, so it becomes a
    // dictionary whose single key is CF$UID, and an empty array collapses to one tag.
    PlistValue value;
    value.set("Name", "a < b");
    value.set("List", PlistArray {1, -2.5, true});
    value.set("Empty", PlistArray {});
    value.set("Blob", QByteArray("hello"));
    value.set("When", PlistDate {0});
    value.set("Ref", PlistUID {3});
    EXPECT_EQ(PropertyList::writeXml(value).toStdString(),
        xmlList("<dict>\n"
                "\t<key>Name</key>\n"
                "\t<string>a &lt; b</string>\n"
                "\t<key>List</key>\n"
                "\t<array>\n"
                "\t\t<integer>1</integer>\n"
                "\t\t<real>-2.5</real>\n"
                "\t\t<true/>\n"
                "\t</array>\n"
                "\t<key>Empty</key>\n"
                "\t<array/>\n"
                "\t<key>Blob</key>\n"
                "\t<data>\n"
                "\taGVsbG8=\n"
                "\t</data>\n"
                "\t<key>When</key>\n"
                "\t<date>2001-01-01T00:00:00Z</date>\n"
                "\t<key>Ref</key>\n"
                "\t<dict>\n"
                "\t\t<key>CF$UID</key>\n"
                "\t\t<integer>3</integer>\n"
                "\t</dict>\n"
                "</dict>")
            .toStdString());
}

// The low four bits of an integer marker give the width as a power of two: 0x10 is one byte, 0x12
// is four and 0x14 is sixteen. 70000 is 0x11170, too big for two bytes, so it takes four.
TEST(PropertyList, BinaryIntegersTakeTheirCustomaryWidths)
{
    struct Case {
        __int128 value;
        QByteArray encoded; // marker and bytes
    };
    // Widths below eight bytes are read as unsigned, as FF for 255 shows, so -1 needs all eight.
    // From kInt64Max + 1 on, eight bytes would read as negative, so sixteen are used.
    const std::vector<Case> cases = {
        {0, QByteArray("\x10\x00", 2)},
        {255, QByteArray("\x10\xff", 2)},
        {256, QByteArray("\x11\x01\x00", 3)},
        {70000, QByteArray("\x12\x00\x01\x11\x70", 5)},
        {int64_t(1) << 40, QByteArray("\x13\x00\x00\x01\x00\x00\x00\x00\x00", 9)},
        {-1, QByteArray("\x13\xff\xff\xff\xff\xff\xff\xff\xff", 9)},
        {kInt64Max + 1, QByteArray("\x14\0\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0", 17)},
        {kUInt64Max, QByteArray("\x14\0\0\0\0\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\xff", 17)},
    };
    for (const Case& c : cases) {
        // The trace is cut to 64 bits to make it printable, so kUInt64Max shows up as -1 in a
        // failure message.
        SCOPED_TRACE(int64_t(c.value));
        const QByteArray written = PropertyList::writeBinary(PlistInteger {c.value});
        // With a single integer as the whole list, its encoding comes straight after the eight
        // bytes of magic.
        EXPECT_EQ(written.mid(8, c.encoded.size()).toHex(), c.encoded.toHex());
        EXPECT_EQ(PropertyList::read(binaryList(c.encoded)), PlistValue(PlistInteger {c.value}));
    }
}

TEST(PropertyList, BinaryStringsAndRealsDecode)
{
    struct Case {
        const char* name;
        QByteArray object;
        PlistValue expected;
    };
    // The low four bits count bytes for ASCII (0x53 is three) but two-byte units for UTF-16 (0x62
    // is four bytes). For a UID they hold the length minus one, so 0x82 is followed by three
    // bytes, and 01 00 00 gives 65536. Some literals are split after the marker because a hex
    // escape would otherwise swallow letters such as the "abc" behind it.
    const std::vector<Case> cases = {
        {"ASCII", QByteArray("\x53" "abc"), "abc"},
        // Marked ASCII but holding UTF-8, as some writers do: read as the UTF-8 it is.
        {"UTF-8 marked ASCII", QByteArray("\x56" "caf\xc3\xa9!"), QString::fromUtf8("caf\xc3\xa9!")},
        // Not valid UTF-8 either: each byte is one Latin-1 character.
        {"Latin-1 marked ASCII", QByteArray("\x54" "caf\xe9"), QString::fromUtf8("caf\xc3\xa9")},
        {"UTF-16", QByteArray("\x62\x00\x41\x26\x03", 5), QString::fromUtf8("A\xe2\x98\x83")},
        {"UTF-16 pair", QByteArray("\x62\xd8\x3d\xde\x00", 5), QString::fromUtf8("\xf0\x9f\x98\x80")},
        {"UTF-16 lone surrogate", QByteArray("\x62\xd8\x3d\x00\x41", 5), QString::fromUtf8("\xef\xbf\xbd" "A")},
        {"real of four bytes", QByteArray("\x22\x3f\xc0\x00\x00", 5), 1.5},
        {"real of eight bytes", QByteArray("\x23\x3f\xf8\0\0\0\0\0\0", 9), 1.5},
        {"date", QByteArray("\x33\x3f\xf8\0\0\0\0\0\0", 9), PlistDate {1.5}},
        {"UID of one byte", QByteArray("\x80\x2a", 2), PlistUID {42}},
        {"UID of three bytes", QByteArray("\x82\x01\x00\x00", 4), PlistUID {65536}},
        {"data", QByteArray("\x42\x00\x01", 3), QByteArray("\x00\x01", 2)},
        {"set, read as an array", QByteArray("\xC0"), PlistArray {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropertyList::read(binaryList(c.object)), c.expected);
    }
}

TEST(PropertyList, RepeatedKeysKeepTheFirstPlaceAndTheLastValue)
{
    // {"a": 1, "b": 2, "a": 3} in binary: keys at 1, 2, 1; values at 3, 4, 5.
    QByteArray binary = "bplist00";
    // D3 announces three entries: first the three key references, then the three value references.
    // Keys 1 and 1 both name the object "a", which is how the key repeats.
    const std::vector<QByteArray> objects = {QByteArray("\xD3\x01\x02\x01\x03\x04\x05", 7), "\x51" "a", "\x51" "b",
        QByteArray("\x10\x01"), QByteArray("\x10\x02"), QByteArray("\x10\x03")};
    QByteArray table;
    for (const QByteArray& object : objects) {
        // The offset has to be noted before the object is appended. The six objects start at 8,
        // 15, 17, 19, 21 and 23.
        table += char(binary.size());
        binary += object;
    }
    // Taken before the table itself is added, when the size is 25 and thus the position where the
    // table will start.
    const char tableStart = char(binary.size());
    binary += table + QByteArray(6, '\0') + "\x01\x01" + QByteArray(7, '\0') + char(objects.size())
        + QByteArray(8, '\0') + QByteArray(7, '\0') + tableStart;
    // "a" stays in front of "b", where it first appeared, but holds 3 rather than 1.
    const PlistValue expected(PlistDictionary {{"a", 3}, {"b", 2}});
    const auto fromBinary = PropertyList::read(binary);
    ASSERT_TRUE(fromBinary.has_value());
    // The dictionaries are compared directly, since equality of PlistValue ignores key order and
    // would miss a moved key.
    EXPECT_EQ(*fromBinary->get<PlistDictionary>(), *expected.get<PlistDictionary>());

    const auto fromXml = PropertyList::read(xmlList(
        "<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer><key>a</key><integer>3</integer></dict>"));
    ASSERT_TRUE(fromXml.has_value());
    EXPECT_EQ(*fromXml->get<PlistDictionary>(), *expected.get<PlistDictionary>());
}

TEST(PropertyList, XmlElementsDecode)
{
    struct Case {
        const char* body;
        PlistValue expected;
    };
    // The integers include surrounding spaces, hexadecimal and values just outside int64. The date
    // of 1970 lies 11323 days before the epoch of 2001, hence -978307200. &#13; yields a carriage
    // return that a literal one would not. CF$UID makes a UID only when its value is an integer;
    // with a string it stays an ordinary dictionary.
    const std::vector<Case> cases = {
        {"<integer>-42</integer>", int64_t(-42)},
        {"<integer> 18446744073709551615 </integer>", PlistInteger {kUInt64Max}},
        {"<integer>9223372036854775808</integer>", PlistInteger {kInt64Max + 1}},
        {"<integer>-9223372036854775809</integer>", PlistInteger {kInt64Min - 1}},
        {"<integer>0x1F</integer>", 31},
        {"<real>3.25</real>", 3.25},
        {"<real>-1e-3</real>", -1e-3},
        {"<real>16</real>", 16.0},
        {"<real>+infinity</real>", std::numeric_limits<double>::infinity()},
        {"<real>nan</real>", std::numeric_limits<double>::quiet_NaN()},
        {"<true/>", true},
        {"<false></false>", false},
        {"<date>2001-01-01T00:00:00Z</date>", PlistDate {0}},
        {"<date>2017-09-12T05:46:56.5Z</date>", PlistDate {526888016.5}},
        {"<date>1970-01-01T00:00:00Z</date>", PlistDate {-978307200}},
        {"<data>\n\taGVs\n\tbG8=\n\t</data>", QByteArray("hello")},
        {"<data></data>", QByteArray()},
        {"<string>a &amp; b &lt;c&gt; &#x263A;</string>", QString::fromUtf8("a & b <c> \xe2\x98\xba")},
        {"<string>line&#13;\nnext</string>", "line\r\nnext"},
        {"<string><![CDATA[<raw>]]></string>", "<raw>"},
        {"<string/>", ""},
        {"<array><!-- note --><string>x</string> <integer>1</integer></array>", PlistArray {"x", 1}},
        {"<dict><key>CF$UID</key><integer>12</integer></dict>", PlistUID {12}},
        {"<dict><key>CF$UID</key><string>12</string></dict>", PlistDictionary {{"CF$UID", "12"}}},
        {"<dict><key>k</key><dict/></dict>", PlistDictionary {{"k", PlistDictionary {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        PropertyList::Format format {};
        EXPECT_EQ(PropertyList::read(xmlList(c.body), &format), c.expected);
        EXPECT_EQ(format, PropertyList::Format::Xml);
    }
}

TEST(PropertyList, MalformedXmlIsRefused)
{
    // These go to read without xmlList, as several break the root or the header themselves. The
    // long integer is 2^128, one more than 128 bits can hold. In the nested entities ten letters
    // grow tenfold twice, so &c; stands for 1000 letters, and each further level would multiply
    // that by ten.
    const std::vector<QByteArray> documents = {
        "",
        "not xml at all",
        "<plist version=\"1.0\"></plist>",
        "<dict/>",
        "<plist><string>unclosed</plist>",
        "<plist><string>one</string><string>two</string></plist>",
        "<plist><dict><key>k</key></dict></plist>",
        "<plist><dict><string>no key</string><true/></dict></plist>",
        "<plist><integer>12a</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><integer>340282366920938463463374607431768211456</integer></plist>",
        "<plist><real>1.5.2</real></plist>",
        "<plist><date>2001-02-30T00:00:00Z</date></plist>",
        "<plist><date>2001-01-01 00:00:00</date></plist>",
        "<plist><data>not*base64</data></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><unknown/></plist>",
        "<plist><string>&undeclared;</string></plist>",
        // Entities declared by the document (here a "billion laughs") are refused outright.
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
        "<plist><string>&c;</string></plist>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
        "<plist><string>&e;</string></plist>",
        "<plist><string>trailing</string></plist><plist/>",
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.toStdString());
        EXPECT_FALSE(PropertyList::read(document).has_value());
    }
}

TEST(PropertyList, DeepXmlNestingIsRefused)
{
    // Each array is closed again, so the document is well formed and depth is the one ground for
    // refusing it.
    constexpr int kDeep = 5000;
    QByteArray body;
    for (int i = 0; i < kDeep; ++i)
        body += "<array>";
    for (int i = 0; i < kDeep; ++i)
        body += "</array>";
    EXPECT_FALSE(PropertyList::read(xmlList(body)).has_value());
}

TEST(PropertyList, AccessorsAndEquality)
{
    // A value that holds nothing yet turns into a dictionary at the first set.
    PlistValue value;
    value.set("b", 1);
    value.set("a", "text");
    value.set("b", 2); // replaces in place
    ASSERT_EQ(value.get<PlistDictionary>()->size(), 2u);
    EXPECT_EQ(value.get<PlistDictionary>()->front().first, "b");
    EXPECT_EQ(value.find("b")->toInt64(), 2);
    EXPECT_EQ(value.find("a")->toString(), "text");
    // find returns a null pointer for a missing key, so a caller must check before using the
    // result.
    EXPECT_EQ(value.find("missing"), nullptr);
    EXPECT_EQ(value.find("a")->toInt64(), std::nullopt);
    // A number out of range gives no result instead of wrapping to -1.
    EXPECT_EQ(PlistValue(PlistInteger {kUInt64Max}).toInt64(), std::nullopt);
    EXPECT_EQ(PlistValue(3).toDouble(), 3.0);
    EXPECT_EQ(PlistValue(true).toBool(), true);
    // Conversion is one-sided: an integer can be read as a double, but 1 does not count as true.
    EXPECT_EQ(PlistValue(1).toBool(), std::nullopt);

    PlistValue notADictionary(5);
    // Setting a key on something other than a dictionary discards the old value, here 5.
    notADictionary.set("k", true);
    EXPECT_EQ(notADictionary, PlistValue(PlistDictionary {{"k", true}}));

    // Dictionaries are equal whatever the order of their keys; types must match.
    EXPECT_EQ(PlistValue(PlistDictionary {{"x", 1}, {"y", 2}}), PlistValue(PlistDictionary {{"y", 2}, {"x", 1}}));
    // The type counts even when the numbers agree, so the integer 1 differs from the real 1.0.
    EXPECT_NE(PlistValue(PlistDictionary {{"x", 1}}), PlistValue(PlistDictionary {{"x", 1.0}}));
    EXPECT_NE(PlistValue(PlistDate {1}), PlistValue(1.0));
    // The two NaNs carry different payloads and == on doubles would reject them; equality here
    // accepts any pair.
    EXPECT_EQ(PlistValue(std::nan("1")), PlistValue(std::nan("2")));
}
