// Malformed and hostile binary property lists: every one is refused (or read) without a
// crash, a hang or an allocation sized by an unchecked count.

#include "platform/foundation/PropertyList.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/TempDir.h"

using qs::PlistValue;
namespace PropertyList = qs::PropertyList;

namespace {

QByteArray bigEndian(uint64_t value, unsigned width)
{
    QByteArray bytes;
    for (unsigned i = width; i-- > 0;)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A binary list assembled from raw object bytes, with every trailer field open to tampering.
struct RawList {
    std::vector<QByteArray> objects;
    unsigned offsetSize = 1;
    unsigned refSize = 1;
    uint64_t top = 0;
    std::optional<uint64_t> objectCount;
    std::optional<uint64_t> offsetTableStart;
    std::map<size_t, uint64_t> offsetOverrides;

    QByteArray bytes() const
    {
        QByteArray out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const QByteArray& object : objects) {
            offsets.push_back(uint64_t(out.size()));
            out += object;
        }
        const uint64_t tableStart = uint64_t(out.size());
        for (size_t i = 0; i < offsets.size(); ++i)
            out += bigEndian(offsetOverrides.count(i) ? offsetOverrides.at(i) : offsets[i], offsetSize);
        out += QByteArray(6, '\0');
        out += char(offsetSize);
        out += char(refSize);
        out += bigEndian(objectCount.value_or(objects.size()), 8);
        out += bigEndian(top, 8);
        out += bigEndian(offsetTableStart.value_or(tableStart), 8);
        return out;
    }
};

RawList raw(std::vector<QByteArray> objects, unsigned width = 1)
{
    RawList list;
    list.objects = std::move(objects);
    list.offsetSize = list.refSize = width;
    return list;
}

// ["x"], which the cases below spoil one field at a time.
RawList validList() { return raw({QByteArray("\xA1\x01", 2), QByteArray("\x51x", 2)}); }

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

// An array of n references to `next`, with a large count written as an 8-byte integer.
QByteArray arrayMarker(uint64_t count)
{
    if (count < 15)
        return bytes({0xA0 | int(count)});
    return bytes({0xAF, 0x13}) + bigEndian(count, 8);
}

// A chain of `depth` arrays, each holding the next, ending in an empty array.
RawList nestedArrays(int depth)
{
    RawList list;
    list.refSize = 4;
    list.offsetSize = 4;
    for (int i = 0; i < depth; ++i)
        list.objects.push_back(bytes({0xA1}) + bigEndian(uint64_t(i + 1), 4));
    list.objects.push_back(bytes({0xA0}));
    return list;
}

struct HostileCase {
    const char* name;
    QByteArray data;
};

std::vector<HostileCase> hostileCases()
{
    const RawList valid = validList();
    std::vector<HostileCase> cases;
    auto add = [&](const char* name, const QByteArray& data) { cases.push_back({name, data}); };

    add("empty input", {});
    add("magic only", "bplist00");
    add("truncated trailer", valid.bytes().chopped(1));
    add("trailer without objects", "bplist00" + QByteArray(32, '\0'));

    RawList list = valid;
    list.offsetTableStart = 0xFFFFFFFFFFFFFFF0ull;
    add("offset table beyond the file", list.bytes());
    list = valid;
    list.objectCount = 0x2000000000000001ull; // times 8-byte offsets wraps to a small size
    list.offsetSize = 8;
    add("offset table size wraps around", list.bytes());
    list = valid;
    list.objectCount = 1000;
    add("more objects than the table holds", list.bytes());
    list = valid;
    list.offsetOverrides[1] = 0xFFFF;
    add("object offset beyond the file", list.bytes());
    list = valid;
    list.offsetOverrides[1] = 3;
    add("object offset inside the magic", list.bytes());
    list = valid;
    list.offsetOverrides[1] = 13; // the offset table itself
    add("object offset inside the offset table", list.bytes());
    list = valid;
    list.top = 2;
    add("top object out of range", list.bytes());
    list = valid;
    list.offsetSize = 0;
    add("offset size zero", list.bytes());
    list = valid;
    list.refSize = 9;
    add("reference size nine", list.bytes());

    add("object reference out of range", raw({bytes({0xA1, 0x05}), bytes({0x09})}).bytes());
    add("array holding itself", raw({bytes({0xA1, 0x00})}).bytes());
    add("arrays holding each other", raw({bytes({0xA1, 0x01}), bytes({0xA1, 0x00})}).bytes());
    add("dictionary holding itself as a value",
        raw({bytes({0xD1, 0x01, 0x00}), bytes({0x51, 'k'})}).bytes());
    add("deep nesting", nestedArrays(100000).bytes());

    add("huge array count", raw({arrayMarker(0x4000000000000000ull) + bytes({0x00})}).bytes());
    add("array count times reference size wraps",
        raw({arrayMarker(0x8000000000000000ull) + bytes({0x00, 0x00})}, 2).bytes());
    add("huge dictionary count",
        raw({bytes({0xDF, 0x13}) + bigEndian(0x7FFFFFFFFFFFFFFFull, 8) + bytes({0x00, 0x00})}).bytes());
    add("huge data length", raw({bytes({0x4F, 0x13}) + bigEndian(~0ull, 8)}).bytes());
    add("ASCII string longer than the file", raw({bytes({0x5F, 0x11, 0x10, 0x00, 'a'})}).bytes());
    add("UTF-16 length beyond the file", raw({bytes({0x6F, 0x10, 0x40, 0x00, 0x41})}).bytes());
    add("UTF-16 length whose byte size wraps",
        raw({bytes({0x6F, 0x13}) + bigEndian(0x8000000000000001ull, 8) + bytes({0x00, 0x41})}).bytes());
    add("UTF-16 string cut in the middle of a unit", raw({bytes({0x62, 0x00, 0x41, 0x00})}).bytes());
    add("count marker that is not an integer", raw({bytes({0x5F, 0x51, 0x05})}).bytes());
    add("count marker of sixteen bytes", raw({bytes({0x5F, 0x14}) + QByteArray(16, '\1')}).bytes());

    add("integer of thirty-two bytes", raw({bytes({0x15}) + QByteArray(32, '\0')}).bytes());
    add("integer cut short", raw({bytes({0x13, 0x00, 0x00})}).bytes());
    add("real of two bytes", raw({bytes({0x21, 0x00, 0x00})}).bytes());
    add("date cut short", raw({bytes({0x33, 0x00, 0x00, 0x00})}).bytes());
    add("UID of nine bytes", raw({bytes({0x88}) + QByteArray(9, '\0')}).bytes());
    add("null object", raw({bytes({0x00})}).bytes());
    add("fill byte as an object", raw({bytes({0x0F})}).bytes());
    add("unknown marker", raw({bytes({0x70})}).bytes());
    add("dictionary key that is a number", raw({bytes({0xD1, 0x01, 0x01}), bytes({0x10, 0x01})}).bytes());
    return cases;
}

QByteArray smallFixture()
{
    QFile file(QString::fromStdString(
        qs::test::fixturePath("bplist/gooqiao__Mackup__com.apple.iChat.AIM.plist__9271b90b.bplist")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PropertyListHostile, MalformedBinaryListsAreRefused)
{
    ASSERT_EQ(PropertyList::read(validList().bytes()), PlistValue(qs::PlistArray {"x"}));
    for (const HostileCase& hostile : hostileCases()) {
        SCOPED_TRACE(hostile.name);
        EXPECT_FALSE(PropertyList::read(hostile.data).has_value());
    }
}

TEST(PropertyListHostile, NestingUpToTheLimitIsRead)
{
    // Real lists nest a handful of levels; a couple of hundred still reads.
    const auto value = PropertyList::read(nestedArrays(200).bytes());
    ASSERT_TRUE(value.has_value());
    const PlistValue* inner = &*value;
    int depth = 0;
    while (!inner->get<qs::PlistArray>()->empty()) {
        inner = &inner->get<qs::PlistArray>()->front();
        ++depth;
    }
    EXPECT_EQ(depth, 200);
}

TEST(PropertyListHostile, SharedContainersMayRepeatButNotExplode)
{
    // An array naming the same small array twice is fine (a value may be shared)...
    const auto shared = PropertyList::read(raw({bytes({0xA2, 0x01, 0x01}), bytes({0xA1, 0x02}),
        bytes({0x09})}).bytes());
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(*shared, PlistValue(qs::PlistArray {qs::PlistArray {true}, qs::PlistArray {true}}));

    // ...but sixty levels of arrays each naming the next one twice would unfold into 2^60
    // values: refused once the values outnumber what the size of the file can justify.
    RawList doubling;
    constexpr int kLevels = 60;
    for (int i = 0; i < kLevels; ++i)
        doubling.objects.push_back(bytes({0xA2, i + 1, i + 1}));
    doubling.objects.push_back(bytes({0x09}));
    EXPECT_FALSE(PropertyList::read(doubling.bytes()).has_value());
}

TEST(PropertyListHostile, DataNamedManyTimesIsHeldOnce)
{
    // A megabyte of data named by every one of a hundred thousand references would need a
    // hundred gigabytes if each reference made its own copy.
    constexpr int kReferences = 100000;
    constexpr uint64_t kDataSize = 1 << 20;
    const QByteArray data = bytes({0x4F, 0x12}) + bigEndian(kDataSize, 4) + QByteArray(kDataSize, 'd');
    RawList list = raw({arrayMarker(kReferences) + QByteArray(kReferences, '\1'), data});
    list.offsetSize = 4;
    const auto value = PropertyList::read(list.bytes());
    ASSERT_TRUE(value.has_value());
    const auto& array = *value->get<qs::PlistArray>();
    ASSERT_EQ(array.size(), size_t(kReferences));
    EXPECT_EQ(array.front().get<QByteArray>()->size(), qsizetype(kDataSize));
    EXPECT_EQ(array.front().get<QByteArray>()->constData(), array.back().get<QByteArray>()->constData());
}

TEST(PropertyListHostile, EveryTruncationAndSingleByteChangeOfARealListIsSafe)
{
    // Under the sanitizers this proves no read goes out of bounds; results may be values or not.
    const QByteArray original = smallFixture();
    ASSERT_FALSE(original.isEmpty());
    for (qsizetype length = 0; length < original.size(); ++length)
        EXPECT_FALSE(PropertyList::read(original.left(length)).has_value()) << length;
    for (qsizetype position = 0; position < original.size(); ++position) {
        QByteArray changed = original;
        for (int value = 0; value < 256; ++value) {
            changed[position] = char(value);
            (void)PropertyList::read(changed);
        }
    }
}
