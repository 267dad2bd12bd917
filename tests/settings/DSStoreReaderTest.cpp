/*
 * Checks that DSStore::parse returns the exact records of a valid store and an empty optional for
 * a damaged one. Most tests let DSStore::serialize write a valid file, find the fields in it with
 * dsStoreLayout and overwrite them with writeU32, or swap in a new root block with withRootBlock.
 * Block offsets count from byte 4 of the file, which is why 4 is added wherever a position is
 * computed by hand. The remaining tests cover the order of records, the kinds of value, the block
 * reader's bounds and the lookup of a value.
 */
#include "settings/DSStore.h"
#include "settings/DSStoreReader.h"

#include <gtest/gtest.h>

#include <functional>

#include "DSStoreTestSupport.h"

using namespace qs;
using namespace qs::test;
using Value = DSStoreRecord::Value;

namespace {

// A file of three tree levels (a root, internal nodes and leaves) written by our own writer,
// the base that the refusal cases damage.
QByteArray threeLevelFile()
{
    // Built once and shared by later calls. If the writer fails, the array is empty and the checks
    // at the start of the damage test stop it.
    static const QByteArray file = [] {
        auto bytes = DSStore::serialize(iconPositionRecords(6000, QStringLiteral("a-rather-long-icon-name")));
        return bytes.value_or(QByteArray());
    }();
    return file;
}

// The file offset of the first record of the leaf in block `number`.
std::int64_t firstRecordOf(const DSStoreLayout& layout, std::uint32_t number)
{
    // A node starts with two words, a child block number P and a count, which take these 8 bytes.
    return layout.blockStart(number) + 8;
}

} // namespace

TEST(DSStoreReader, EverySampleParsesToTheRecordsItsDescriptionLists)
{
    const auto samples = dsStoreSamples();
    ASSERT_EQ(samples.size(), 55u);
    int emptyStores = 0;
    for (const DSStoreSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const auto records = DSStore::parse(sample.bytes);
        ASSERT_TRUE(records.has_value());
        EXPECT_EQ(*records, sample.expected);
        emptyStores += records->empty() ? 1 : 0;
    }
    // An empty store is a valid result with no records, different from the empty optional of a
    // refused file.
    EXPECT_EQ(emptyStores, 1);
}

TEST(DSStoreReader, RefusesDamagedFiles)
{
    const QByteArray base = threeLevelFile();
    const DSStoreLayout layout = dsStoreLayout(base);
    // The count leaves out one of the three tiers, so 2 means a root, internal nodes and leaves.
    // The cases about ancestors and repeated nodes need that middle tier.
    ASSERT_EQ(layout.levels, 2u);
    // The undamaged file has to parse, otherwise each refusal below would prove nothing.
    ASSERT_TRUE(DSStore::parse(base).has_value());
    const std::int64_t rootNode = layout.blockStart(layout.rootNode);
    const std::uint32_t firstLeaf = 2;
    // The root block begins with the block count and one more word. The addresses follow 8 bytes
    // in, and the count is therefore at addressList - 8.
    const std::int64_t addressList = 4 + layout.rootOffset + 8;
    auto setAddress = [&](QByteArray& file, std::uint32_t number, std::uint32_t address) {
        writeU32(file, addressList + 4 * number, address);
    };
    auto middleNode = [&] { return readU32(base, rootNode); };  // the root's P is an internal node

    // An address word combines an offset that is a multiple of 32 with the exponent of the block's
    // size in the low five bits, so "| 5" means 32 bytes. "Beyond the end" rounds the file size
    // down to a multiple of 32, where not even 32 bytes are left. "Straddling the end" starts
    // fewer than 96 bytes before the end but claims 2^12 = 4,096. The case with two parents makes
    // the root name the same child twice, as P and in its first pair.
    const std::vector<std::pair<const char*, std::function<void(QByteArray&)>>> cases = {
        {"cut to 35 bytes", [](QByteArray& f) { f.truncate(35); }},
        {"cut in the middle", [](QByteArray& f) { f.truncate(f.size() / 2); }},
        {"last byte missing", [](QByteArray& f) { f.chop(1); }},
        {"leading word not 1", [](QByteArray& f) { writeU32(f, 0, 2); }},
        {"wrong magic", [](QByteArray& f) { f[4] = 'b'; }},
        {"root offsets differ", [](QByteArray& f) { writeU32(f, 16, readU32(f, 8) + 32); }},
        {"root size below 16", [](QByteArray& f) { writeU32(f, 12, 15); }},
        {"root size of 16 MiB", [](QByteArray& f) { writeU32(f, 12, 0x1000000); }},
        {"block count 0", [&](QByteArray& f) { writeU32(f, addressList - 8, 0); }},
        {"block count above 524,288", [&](QByteArray& f) { writeU32(f, addressList - 8, 0x80001); }},
        {"block address beyond the end",
         [&](QByteArray& f) { setAddress(f, firstLeaf, (std::uint32_t(f.size()) & ~31u) | 5); }},
        {"block straddling the end",
         [&](QByteArray& f) { setAddress(f, firstLeaf, ((std::uint32_t(f.size()) - 64) & ~31u) | 12); }},
        {"block exponent 4", [&](QByteArray& f) { setAddress(f, firstLeaf, (layout.addresses[firstLeaf] & ~31u) | 4); }},
        {"block exponent 31", [&](QByteArray& f) { setAddress(f, firstLeaf, (layout.addresses[firstLeaf] & ~31u) | 31); }},
        {"root node beyond the block list",
         [&](QByteArray& f) { writeU32(f, layout.blockStart(1), std::uint32_t(layout.addresses.size())); }},
        {"node that points to itself", [&](QByteArray& f) { writeU32(f, rootNode, layout.rootNode); }},
        {"node that names its ancestor",
         [&](QByteArray& f) { writeU32(f, layout.blockStart(middleNode()), layout.rootNode); }},
        {"node shared by two parents",
         [&](QByteArray& f) { writeU32(f, rootNode + 8, middleNode()); }},
        {"levels count too small for the tree", [&](QByteArray& f) { writeU32(f, layout.blockStart(1) + 4, 0); }},
        {"leaf count one larger than its records",
         [&](QByteArray& f) { writeU32(f, layout.blockStart(firstLeaf) + 4, readU32(f, layout.blockStart(firstLeaf) + 4) + 1); }},
        {"leaf count of 100,000", [&](QByteArray& f) { writeU32(f, layout.blockStart(firstLeaf) + 4, 100000); }},
        {"leaf count of 2^32 - 1", [&](QByteArray& f) { writeU32(f, layout.blockStart(firstLeaf) + 4, 0xFFFFFFFF); }},
        {"record count one more than the tree holds",
         [&](QByteArray& f) { writeU32(f, layout.blockStart(1) + 8, layout.recordCount + 1); }},
        {"record count one less than the tree holds",
         [&](QByteArray& f) { writeU32(f, layout.blockStart(1) + 8, layout.recordCount - 1); }},
        {"unknown type tag",
         [&](QByteArray& f) {
             // A record is a name length, the name in two-byte units, a four-byte code, a
             // four-byte type tag and the value. Adding 4 + 2n + 4 to its start therefore reaches
             // the tag.
             const std::int64_t tag = firstRecordOf(layout, firstLeaf) + 4 + 2 * readU32(f, firstRecordOf(layout, firstLeaf)) + 4;
             // Proves that the computed offset hits the tag before it is changed. A failure here
             // leaves only the lambda, not the whole test.
             ASSERT_EQ(f.mid(tag, 4), "blob");
             f[qsizetype(tag + 1)] = 'u';
         }},
        {"name of 2^31 units", [&](QByteArray& f) { writeU32(f, firstRecordOf(layout, firstLeaf), 0x80000000); }},
        {"blob longer than its node",
         [&](QByteArray& f) {
             // Adds 8 instead of 4 after the name, to pass both the code and the tag and reach the
             // blob's length.
             const std::int64_t count = firstRecordOf(layout, firstLeaf) + 4 + 2 * readU32(f, firstRecordOf(layout, firstLeaf)) + 8;
             writeU32(f, count, 4000);
         }},
        {"records out of order",
         [&](QByteArray& f) {
             // Renames the first record of the first leaf so that it sorts after its neighbour.
             const std::int64_t name = firstRecordOf(layout, firstLeaf) + 4;
             // Name units are stored with the high byte first, so the second byte holds the
             // letter.
             f[qsizetype(name + 1)] = 'z';
         }},
    };
    for (const auto& [description, damage] : cases) {
        SCOPED_TRACE(description);
        // Each case damages its own copy, so that changes do not add up from one case to the next.
        QByteArray file = base;
        damage(file);
        EXPECT_FALSE(DSStore::parse(file).has_value());
    }
}

TEST(DSStoreReader, RefusesTablesOfContentsItCannotUse)
{
    const QByteArray base = DSStore::serialize(iconPositionRecords(3)).value();
    const std::vector<std::uint32_t> addresses = dsStoreLayout(base).addresses;
    auto parseWith = [&](const std::vector<std::uint32_t>& list, std::vector<std::pair<std::string, std::uint32_t>> toc) {
        return DSStore::parse(withRootBlock(base, rootBlockBytes(list, toc)));
    };
    // The rebuilt file has to parse with an unchanged list. This shows that later refusals come
    // from the altered table and not from the rebuilding.
    EXPECT_EQ(parseWith(addresses, {{"DSDB", 1}}), iconPositionRecords(3));

    // The usable entry comes last, so the reader has to get past all the others. 62 + 1 entries
    // are accepted, and one more in front makes 64 and is refused.
    std::vector<std::pair<std::string, std::uint32_t>> many(62, {"free", 0});
    many.push_back({"DSDB", 1});
    EXPECT_TRUE(parseWith(addresses, many).has_value()) << "63 entries";
    many.insert(many.begin(), {"free", 0});
    EXPECT_FALSE(parseWith(addresses, many).has_value()) << "64 entries";

    EXPECT_FALSE(parseWith(addresses, {{"free", 1}, {"DSDb", 1}}).has_value()) << "no DSDB";
    // Block numbers start at 0, so the size of the list is the first number without a block.
    EXPECT_FALSE(parseWith(addresses, {{"DSDB", std::uint32_t(addresses.size())}}).has_value());
    // Block 0 is the root block itself and cannot serve as the tree's header. The result thus
    // shows which of two equal names was used: the file parses only if the last one is block 1.
    EXPECT_TRUE(parseWith(addresses, {{"DSDB", 0}, {"DSDB", 1}}).has_value()) << "the later entry counts";
    EXPECT_FALSE(parseWith(addresses, {{"DSDB", 1}, {"DSDB", 0}}).has_value());

    // Unused blocks past the nodes only change how many padding words follow the list.
    for (std::size_t count : {255u, 256u, 257u, 511u, 512u}) {
        SCOPED_TRACE(count);
        std::vector<std::uint32_t> longer = addresses;
        // The added addresses are zero and no node refers to them, so the records must come out
        // the same.
        longer.resize(count, 0);
        EXPECT_EQ(parseWith(longer, {{"DSDB", 1}}), iconPositionRecords(3));
    }

    QByteArray cut = withRootBlock(base, rootBlockBytes(addresses, {{"DSDB", 1}}));
    // Removes the 32 words behind the table of contents, 128 bytes, and one byte of its last
    // entry.
    cut.chop(32 * 4 + 1);  // the table of contents' last entry no longer fits the root block
    // The root block's size in the header shrinks by the same 129 bytes. Otherwise the file would
    // be refused because the block runs past its end, and the table would not be tested.
    writeU32(cut, 12, readU32(cut, 12) - (32 * 4 + 1));
    EXPECT_FALSE(DSStore::parse(cut).has_value());
}

// A hostile store of about 10 MB whose 65,536 leaves are windows on one run of 32-byte units,
// each window starting one unit later: every unit reads both as a leaf header announcing
// 99,999 records and as one record, so each leaf holds 99,999 records of the same bytes.
QByteArray overlappingLeavesFile(std::uint32_t announcedRecords)
{
    constexpr std::uint32_t leafCount = 65536;
    constexpr std::uint32_t entriesPerLeaf = 99999;
    constexpr std::uint32_t rootNodeOffset = 1u << 20;
    constexpr std::uint32_t leavesOffset = 4u << 20;
    constexpr std::uint32_t leafExponent = 22;
    // The last window starts just under 2 MiB after the first and is 4 MiB long. The units
    // therefore run on to 10 MiB, so that each window lies within the file. A leaf's 99,999
    // records of 32 bytes need about 3.2 million bytes, which fit into one window.
    constexpr std::uint32_t unitsOffsetEnd = leavesOffset + 32 * leafCount + (1u << leafExponent);
    constexpr std::uint32_t rootBlockOffset = unitsOffsetEnd;

    QByteArray file(4 + rootBlockOffset, '\0');
    writeU32(file, 0, 1);
    file.replace(4, 4, "Bud1");
    writeU32(file, 4 + 32, 2);  // the tree: root node, one level, the announced count
    writeU32(file, 4 + 36, 1);
    writeU32(file, 4 + 40, announcedRecords);
    // The root node: one pair per leaf but the last, which is its P.
    std::int64_t at = 4 + rootNodeOffset;
    // Blocks 0, 1 and 2 are the root block, the tree's header and this node. The leaves are blocks
    // 3 to 2 + leafCount, and P names the last of them.
    writeU32(file, at, 2 + leafCount);
    writeU32(file, at + 4, leafCount - 1);
    at += 8;
    // A pair takes 17 bytes: the child's number, a name length left at zero, a code, a type tag
    // and one byte for the boolean.
    for (std::uint32_t leaf = 0; leaf + 1 < leafCount; ++leaf, at += 17) {
        writeU32(file, at, 3 + leaf);
        file.replace(at + 8, 8, "aaaabool");
    }
    // Units: [0][99,999][name length 0]["aaaa"]["blob"][16] then 16 blob bytes, the last eight
    // of which are the next unit's first two words.
    for (std::int64_t unit = 4 + leavesOffset; unit + 32 <= 4 + std::int64_t(unitsOffsetEnd); unit += 32) {
        // The word before this one stays zero, which marks a leaf. A record starts 8 bytes into a
        // unit and is 4 + 4 + 4 + 4 + 16 = 32 bytes long, so the next one starts 8 bytes into the
        // following unit and the pattern goes on without a gap.
        writeU32(file, unit + 4, entriesPerLeaf);
        file.replace(unit + 12, 8, "aaaablob");
        writeU32(file, unit + 20, 16);
    }
    std::vector<std::uint32_t> addresses = {rootBlockOffset | 19, 32 | 5, rootNodeOffset | 21};
    // Windows start 32 bytes apart, which keeps the low five bits free for the exponent.
    for (std::uint32_t leaf = 0; leaf < leafCount; ++leaf)
        addresses.push_back((leavesOffset + 32 * leaf) | leafExponent);
    return withRootBlock(file, rootBlockBytes(addresses, {{"DSDB", 1}}));
}

TEST(DSStoreReader, OverlappingNodesCannotMultiplyTheRecordsRead)
{
    // Without a bound the walk would make 65,536 × 99,999 records before any check fails.
    EXPECT_FALSE(DSStore::parse(overlappingLeavesFile(0xFFFFFFFF)).has_value());
    // With this smaller count the second leaf already goes past the announced number, as 2 ×
    // 99,999 is 199,998.
    EXPECT_FALSE(DSStore::parse(overlappingLeavesFile(150000)).has_value());
}

TEST(DSStoreReader, RefusesAHeaderWhoseRootBlockLiesOutsideTheFile)
{
    // Keeps only the 36-byte header, which still gives the offset and size of a root block that
    // has been cut off.
    QByteArray file = DSStore::serialize({}).value().left(36);
    ASSERT_EQ(file.size(), 36);
    EXPECT_FALSE(DSStore::parse(file).has_value());
}

TEST(DSStoreReader, OrdersNamesCaseFoldedAndCodesAsBytes)
{
    auto record = [](const char* name, const char* code) {
        return DSStoreRecord{QString::fromUtf8(name), QString::fromLatin1(code), Value::longInteger(1)};
    };
    // Sends the records through writer and reader in the order given. False means that either of
    // them refused, or that the records came back different.
    auto accepted = [](const std::vector<DSStoreRecord>& records) {
        const auto file = DSStore::serialize(records);
        return file && DSStore::parse(*file) == records;
    };
    // The names are equal once case is folded and so are the codes, so both orders are valid.
    // Equal neighbours are no error.
    EXPECT_TRUE(accepted({record("A", "vstl"), record("a", "vstl")}));
    EXPECT_TRUE(accepted({record("a", "vstl"), record("A", "vstl")}));
    EXPECT_TRUE(accepted({record("Apple", "vstl"), record("banana", "vstl"), record("Cherry", "vstl")}));
    EXPECT_TRUE(accepted({record("x", "ICVO"), record("x", "icvo")}));
    // The underscore sorts before "Ab" only because names are folded to lower case: "_" is 0x5F,
    // "a" is 0x61, but "A" would be 0x41.
    EXPECT_TRUE(accepted({record(".", "vstl"), record("0", "vstl"), record("_", "vstl"), record("Ab", "vstl")}));
    // Beyond ASCII the character's number decides, not an alphabet: "z", then U+00E4, then U+4E2D.
    EXPECT_TRUE(accepted({record("Zebra", "Iloc"), record("\xc3\x84pfel", "Iloc"), record("\xe4\xb8\xad", "Iloc")}));
    // A name that is the beginning of another comes first. The codes are in falling order here,
    // which shows that they count only between equal names.
    EXPECT_TRUE(accepted({record("ab", "vstl"), record("abc", "Iloc")}));

    EXPECT_FALSE(accepted({record("b", "vstl"), record("a", "vstl")}));
    EXPECT_FALSE(accepted({record("a", "vstl"), record("a", "lsvp")}));
    EXPECT_FALSE(accepted({record("a", "icvo"), record("a", "ICVO")}));
    EXPECT_FALSE(accepted({record("abc", "vstl"), record("ab", "vstl")}));
}

TEST(DSStoreReader, ReadsEveryValueKind)
{
    // The list has to stay sorted by name and then by code, or the file would be refused. The
    // short integer 0x10000 does not fit into 16 bits and still has to come back whole.
    const std::vector<DSStoreRecord> records = {
        {".", "ICVO", Value::boolean(true)},
        {".", "fwsw", Value::longInteger(0xFFFFFFFF)},
        {".", "icvt", Value::shortInteger(0x10000)},
        {".", "lg1S", Value::comp(0xFEDCBA9876543210)},
        {".", "moDD", Value::dutc(233113281560576)},
        {".", "pict", Value::blob(QByteArray("\x00\x01\xff", 3))},
        {".", "ptbN", Value::ustr(QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"))},
        {".", "vstl", Value::typeCode("clmv")},
        {".", "vstm", Value::blob({})},
        {"\xe4\xb8\xad", "cmmt", Value::ustr({})},
    };
    QByteArray file = DSStore::serialize(records).value();
    EXPECT_EQ(DSStore::parse(file), records);

    // Any non-zero byte is true.
    const std::int64_t boolByte = dsStoreLayout(file).blockStart(2) + 8 + 4 + 2 + 8;
    // The offset passes 8 bytes of node header, 4 of name length, 2 for "." and 8 for code and
    // tag. Finding the 1 written for true confirms it before the byte is changed.
    ASSERT_EQ(file[qsizetype(boolByte)], 1);
    file[qsizetype(boolByte)] = 2;
    const auto parsed = DSStore::parse(file);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->front().value, Value::boolean(true));
}

TEST(DSStoreReader, RefusesNamesOf1024UnitsOrMore)
{
    const DSStoreRecord longest{QString(1023, QLatin1Char('n')), "Iloc", Value::longInteger(1)};
    EXPECT_EQ(DSStore::parse(DSStore::serialize({longest}).value()), std::vector{longest});
    const DSStoreRecord tooLong{QString(1024, QLatin1Char('n')), "Iloc", Value::longInteger(1)};
    // The writer does accept this name, as value() would throw otherwise, so the limit is enforced
    // by the reader.
    EXPECT_FALSE(DSStore::parse(DSStore::serialize({tooLong}).value()).has_value());
}

TEST(DSStoreReader, BlockReaderStaysInsideItsBlockAndTheFile)
{
    // Four leading bytes and 64 bytes of blocks, so valid offsets run from 0 to 63.
    const QByteArray file(4 + 64, '\x7f');
    EXPECT_FALSE(DSStore::blockFor(0 | 4, file).has_value());
    EXPECT_FALSE(DSStore::blockFor(0 | 31, file).has_value());
    // Offset 64 is byte 68, exactly the end of the file. The block at 32 below covers bytes 36 to
    // 67 and just fits.
    EXPECT_FALSE(DSStore::blockFor(64 | 5, file).has_value());
    auto block = DSStore::blockFor(32 | 5, file);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->position(), 36);
    EXPECT_EQ(block->remaining(), 32);
    EXPECT_FALSE(block->data(33).has_value());
    EXPECT_FALSE(block->data(-1).has_value());
    // The refused reads, one byte too many and a negative length, must not have moved the
    // position.
    EXPECT_EQ(block->position(), 36);
    EXPECT_TRUE(block->data(28).has_value());
    // Four bytes are left, too few for u64. Its failure uses none of them up, so u32 can still
    // read them.
    EXPECT_FALSE(block->u64().has_value());
    EXPECT_EQ(block->u32(), 0x7f7f7f7fu);
    EXPECT_EQ(block->remaining(), 0);
}

TEST(DSStoreReader, ValueLooksUpNamesIgnoringCaseAndCodesExactly)
{
    const std::vector<DSStoreRecord> records = {
        {"Photos", "lsvC", Value::blob("x")},
        {"photos", "vstl", Value::typeCode("Nlsv")},
        {"PHOTOS", "vstl", Value::typeCode("icnv")},
    };
    // Two records match when case is ignored, and the first one in the list wins.
    EXPECT_EQ(DSStore::value("vstl", "pHoToS", records), Value::typeCode("Nlsv"));
    EXPECT_EQ(DSStore::value("lsvC", "photos", records), Value::blob("x"));
    EXPECT_FALSE(DSStore::value("VSTL", "photos", records).has_value());
    EXPECT_FALSE(DSStore::value("vstl", "Photo", records).has_value());
}
