/*
 * Checks that record lists written by DSStore::serialize come back unchanged from DSStore::parse,
 * and that the bytes in between form a sound block structure. That structure is read with
 * dsStoreLayout, so a mistake shared by writer and parser can still show up. Other cases pin the
 * limits on record size, code length and block count, the way DSStore::setting replaces or
 * inserts, and how the buddy allocator splits its space. Samples come from the fixture folder, and
 * generated lists are built in key order or sorted before they are written.
 */
#include "settings/DSStore.h"
#include "settings/DSStoreBuddyAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DSStoreTestSupport.h"

using namespace qs;
using namespace qs::test;
using Value = DSStoreRecord::Value;

namespace {

// Kept in 64 bits like the piece bounds below, which are sums of an offset and a size.
constexpr std::uint64_t addressSpace = std::uint64_t(1) << 31;

// Checks what other readers of the format rely on beyond our own reader: the header repeats
// the root block's place and size, the table of contents names only the tree, the tree header
// matches the blocks, every block is aligned to its size, and the allocated blocks, the header
// block and the free lists together cover the 2^31-byte space exactly once.
void expectSoundLayout(const QByteArray& file)
{
    const DSStoreLayout layout = dsStoreLayout(file);
    // Block 0 is the root block, block 1 the tree header, and the nodes start at block 2, so even
    // an empty store has three. The assertion guards the indexing below; it leaves only this
    // helper, and the calling test goes on.
    ASSERT_GE(layout.addresses.size(), 3u);
    EXPECT_EQ(readU32(file, 0), 1u);
    EXPECT_EQ(file.mid(4, 4), "Bud1");
    EXPECT_EQ(readU32(file, 16), layout.rootOffset);
    // An address packs the offset with the size exponent in its low five bits, which are free
    // because offsets are multiples of 32. A 2,048-byte block at 8,192 has the address 8192 | 11 =
    // 8203. Counting trailing zeros yields the exponent only for a power of two, which the next
    // check confirms.
    EXPECT_EQ(layout.addresses[0], layout.rootOffset | std::uint32_t(std::countr_zero(layout.rootSize)));
    EXPECT_EQ(std::popcount(layout.rootSize), 1);
    // The four header words from byte 20 repeat the addresses of blocks 2 to 5, with zero for a
    // block that does not exist.
    for (std::uint32_t hint = 0; hint < 4; ++hint) {
        const std::size_t number = 2 + hint;
        EXPECT_EQ(readU32(file, 20 + 4 * hint), number < layout.addresses.size() ? layout.addresses[number] : 0);
    }
    EXPECT_EQ(layout.tableOfContents, (std::vector<std::pair<std::string, std::uint32_t>>{{"DSDB", 1}}));
    EXPECT_EQ(layout.nodeCount + 2, layout.addresses.size());
    EXPECT_EQ(layout.pageSize, 4096u);
    // The root node is written as the last block: three nodes make five blocks, and the root is
    // number 4.
    EXPECT_EQ(layout.rootNode, layout.addresses.size() - 1);

    // The header block has no entry in the address list, so its 32 bytes are put in by hand.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces = {{0, 32}};
    std::uint64_t end = 0;
    for (const std::uint32_t address : layout.addresses) {
        const std::uint64_t offset = address & ~31u;
        const std::uint64_t size = std::uint64_t(1) << (address & 31);
        EXPECT_EQ(offset % size, 0u);
        // Nodes and the tree header stay within a 4,096-byte page. Only the root block may be
        // larger, since its address list and free lists grow with the store.
        EXPECT_LE(size, 4096u + (address == layout.addresses[0] ? 1u << 20 : 0u));
        pieces.emplace_back(offset, offset + size);
        end = std::max(end, offset + size);
    }
    // The file stops where its highest block ends; free space beyond that appears in the free
    // lists but takes no bytes. The 4 is the word before the block space.
    EXPECT_EQ(std::uint64_t(file.size()), 4 + end);
    for (int exponent = 0; exponent < 32; ++exponent) {
        EXPECT_TRUE(std::is_sorted(layout.freeLists[exponent].begin(), layout.freeLists[exponent].end()));
        for (const std::uint32_t offset : layout.freeLists[exponent])
            pieces.emplace_back(offset, offset + (std::uint64_t(1) << exponent));
    }
    // Once sorted, each piece has to start where the one before it stopped. A start above that
    // point is a gap, one below it an overlap, and the last stop has to be the end of the space.
    std::sort(pieces.begin(), pieces.end());
    std::uint64_t covered = 0;
    for (const auto& [start, stop] : pieces) {
        EXPECT_EQ(start, covered) << "gap or overlap in the block space";
        covered = stop;
    }
    EXPECT_EQ(covered, addressSpace);
}

// A refused write and a failed parse both give an empty list. A test comparing the result with its
// input therefore needs a non-empty list, or a failure would look like success.
std::vector<DSStoreRecord> roundTrip(const std::vector<DSStoreRecord>& records)
{
    const auto file = DSStore::serialize(records);
    if (!file)
        return {};
    expectSoundLayout(*file);
    return DSStore::parse(*file).value_or(std::vector<DSStoreRecord>{});
}

const DSStoreSample& sampleNamed(const std::string& prefix)
{
    // Loaded once for all lookups, so the returned references stay valid until the program ends.
    static const std::vector<DSStoreSample> samples = dsStoreSamples();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. If several names match, the first in sorted order is taken.
    const auto found = std::find_if(samples.begin(), samples.end(),
                                    [&](const DSStoreSample& s) { return s.name.rfind(prefix, 0) == 0; });
    if (found == samples.end())
        throw std::runtime_error("no sample " + prefix);
    return *found;
}

// Finds where `record` lands among `records` by key (inserted after any equal keys).
std::size_t insertionIndex(const std::vector<DSStoreRecord>& records, const DSStoreRecord& record)
{
    const DSStoreRecordKey key(record);
    std::size_t index = 0;
    // Works out the position by a plain scan over the sorted list, which gives a test something to
    // hold against the result of DSStore::setting.
    while (index < records.size() && DSStoreRecordKey(records[index]).compare(key) <= 0)
        ++index;
    return index;
}

} // namespace

TEST(DSStoreWriter, EverySampleSurvivesARewrite)
{
    for (const DSStoreSample& sample : dsStoreSamples()) {
        SCOPED_TRACE(sample.name);
        const auto records = DSStore::parse(sample.bytes);
        ASSERT_TRUE(records.has_value());
        const auto file = DSStore::serialize(*records);
        ASSERT_TRUE(file.has_value());
        expectSoundLayout(*file);
        // Compares records and not bytes, because the writer is free to arrange the blocks
        // differently from the sample.
        EXPECT_EQ(DSStore::parse(*file), records);
    }
}

TEST(DSStoreWriter, EditedListsReadBackInOrder)
{
    struct Edit {
        const char* description;
        std::string sample;
        std::function<std::vector<DSStoreRecord>(std::vector<DSStoreRecord>)> apply;
        // Levels above the leaves: 0 is a single leaf and 1 a root with leaves below it.
        std::uint32_t expectedLevels;
    };
    const std::vector<Edit> edits = {
        {"add a view style for the folder itself", "apenwarr__cotvnc__Source_.DS_Store__556548bc",
         [](auto records) {
             const DSStoreRecord style{".", "vstl", Value::typeCode("Nlsv")};
             // Confirms that the sample has no such record yet, so the call below has to insert
             // and not replace.
             EXPECT_FALSE(DSStore::value("vstl", ".", records).has_value());
             // Has to be worked out before the list is moved into the call.
             const std::size_t at = insertionIndex(records, style);
             records = DSStore::setting(style, std::move(records));
             EXPECT_EQ(records.at(at), style);
             return records;
         }, 1},
        {"replace a view style", "EtiennePerot__damnvid__build-app_DS_Store__1faee188",
         [](auto records) {
             // An unchanged size shows that the old style was replaced and not joined by a second
             // one.
             const std::size_t before = records.size();
             EXPECT_EQ(DSStore::value("vstl", ".", records), Value::typeCode("icnv"));
             records = DSStore::setting({".", "vstl", Value::typeCode("clmv")}, std::move(records));
             EXPECT_EQ(records.size(), before);
             EXPECT_EQ(DSStore::value("vstl", ".", records), Value::typeCode("clmv"));
             return records;
         }, 0},
        {"remove a record", "fgp__ProVoc__Resources_English.lproj_.DS_Store__57344bcb",
         [](auto records) {
             records.erase(records.begin() + std::ptrdiff_t(records.size() / 2));
             return records;
         }, 1},
        {"remove every record", "Zseng__articles__.DS_Store__510590f9",
         [](auto) { return std::vector<DSStoreRecord>{}; }, 0},
        {"add a record between two names", "alisonwilbur__slack-emoji__emoji_.DS_Store__7098b0e1",
         [](auto records) {
             // The first name that a longer name can follow without reaching its successor.
             std::size_t i = 0;
             // Passes over further records of the same name and over successors that begin with
             // it. For cat, cat, cat2, dog it stops at cat2, and "cat2 copy" then belongs right
             // before dog.
             while (i + 1 < records.size()
                    && (records[i].name.toLower() == records[i + 1].name.toLower()
                        || records[i + 1].name.toLower().startsWith(records[i].name.toLower())))
                 ++i;
             const DSStoreRecord added{records[i].name + QStringLiteral(" copy"), "Iloc", Value::blob(QByteArray(16, '\1'))};
             records = DSStore::setting(added, std::move(records));
             EXPECT_EQ(records.at(i + 1), added);
             // Different neighbours prove that the record landed between two names and not among
             // the records of one. Access through at() throws if the scan found no such place.
             EXPECT_NE(records.at(i).name.toLower(), records.at(i + 2).name.toLower());
             return records;
         }, 1},
        {"add enough records for two levels", "1269402392__LyMusic__assets_images_tabbar_.DS_Store__5008ddfc",
         [](auto records) {
             // Adds the records one at a time, so each call has to find the right place in a list
             // that already holds the earlier ones.
             for (const DSStoreRecord& record : iconPositionRecords(150))
                 records = DSStore::setting(record, std::move(records));
             return records;
         }, 1},
        {"add enough records for three levels", "1269402392__LyMusic__assets_images_.DS_Store__6fcd87b6",
         [](auto records) {
             const auto added = iconPositionRecords(4000, QStringLiteral("Icon File Name"));
             records.insert(records.end(), added.begin(), added.end());
             // Appending breaks the key order, so the whole list is sorted by the key comparison.
             // A stable sort leaves records with equal keys in their previous order.
             std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
                 return DSStoreRecordKey(a).compare(DSStoreRecordKey(b)) < 0;
             });
             return records;
         }, 2},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.description);
        const auto original = DSStore::parse(sampleNamed(edit.sample).bytes);
        ASSERT_TRUE(original.has_value());
        // The edit works on its own copy, and its result is both what gets written and what has to
        // be read back.
        const std::vector<DSStoreRecord> edited = edit.apply(*original);
        const auto file = DSStore::serialize(edited);
        ASSERT_TRUE(file.has_value());
        expectSoundLayout(*file);
        EXPECT_EQ(dsStoreLayout(*file).levels, edit.expectedLevels);
        EXPECT_EQ(DSStore::parse(*file), edited);
    }
}

TEST(DSStoreWriter, EmptyListIsOneEmptyLeaf)
{
    const QByteArray file = DSStore::serialize({}).value();
    expectSoundLayout(file);
    const DSStoreLayout layout = dsStoreLayout(file);
    EXPECT_EQ(layout.levels, 0u);
    EXPECT_EQ(layout.recordCount, 0u);
    EXPECT_EQ(layout.nodeCount, 1u);
    // The second word of a node is its record count, and block 2 is the only node here.
    EXPECT_EQ(readU32(file, layout.blockStart(2) + 4), 0u);
    // Exponent 5 means 32 bytes, enough for the 8 bytes of a node without records.
    EXPECT_EQ(layout.addresses[2] & 31, 5u) << "an empty leaf takes the smallest block";
    EXPECT_EQ(DSStore::parse(file), std::vector<DSStoreRecord>{});
}

TEST(DSStoreWriter, RecordBetweenTwoFullLeavesLivesOnlyInTheRoot)
{
    // Five records of 1,000 encoded bytes: two fill a leaf, the third would pass 3,000 bytes.
    std::vector<DSStoreRecord> records;
    for (char letter = 'a'; letter < 'f'; ++letter) {
        // Besides the blob, a record takes 4 bytes for the name length, 2 for its one UTF-16
        // character, 8 for code and type and 4 for the blob length. That makes 18, so 982 blob
        // bytes give 1,000.
        const int blobLength = 1000 - (4 + 2 + 8 + 4);
        records.push_back({QString(QChar(letter)), "pict", Value::blob(QByteArray(blobLength, letter))});
    }
    const QByteArray file = DSStore::serialize(records).value();
    const DSStoreLayout layout = dsStoreLayout(file);
    EXPECT_EQ(layout.levels, 1u);
    EXPECT_EQ(layout.nodeCount, 3u);
    // Records a and b fill block 2, c becomes the separator, and d and e go to block 3. The root
    // node starts with its rightmost child, then its record count, then the child in front of the
    // first record.
    const std::int64_t root = layout.blockStart(layout.rootNode);
    EXPECT_EQ(readU32(file, root), 3u) << "P is the second leaf";
    EXPECT_EQ(readU32(file, root + 4), 1u);
    EXPECT_EQ(readU32(file, root + 8), 2u) << "the first leaf precedes the separator";
    // Two records in each leaf and one in the root add up to five, so the separator is not
    // repeated in a leaf.
    EXPECT_EQ(readU32(file, layout.blockStart(2) + 4), 2u);
    EXPECT_EQ(readU32(file, layout.blockStart(3) + 4), 2u);
    EXPECT_EQ(layout.addresses[2] & 31, 11u) << "a 2,008-byte leaf takes a 2 KiB block";
    EXPECT_EQ(DSStore::parse(file), records);
}

TEST(DSStoreWriter, RefusesARecordLargerThanAPage)
{
    auto recordOfLength = [](int encodedLength) {
        return DSStoreRecord{"x", "pict", Value::blob(QByteArray(encodedLength - (4 + 2 + 8 + 4), 'p'))};
    };
    // A node spends 8 bytes before its records, so 4,088 bytes exactly fill a 4,096-byte page and
    // one more byte cannot fit.
    const std::vector<DSStoreRecord> fits = {recordOfLength(4088)};
    EXPECT_EQ(roundTrip(fits), fits);
    EXPECT_FALSE(DSStore::serialize({recordOfLength(4089)}).has_value());
    // A large last record still joins the leaf before it.
    const std::vector<DSStoreRecord> joined = {{"a", "vstl", Value::typeCode("icnv")}, recordOfLength(3500)};
    // The first record takes 18 bytes, so both need 3,518 plus 8 for the node. That passes the
    // 3,000-byte fill mark but still fits in a page.
    EXPECT_EQ(roundTrip(joined), joined);
    EXPECT_EQ(dsStoreLayout(DSStore::serialize(joined).value()).nodeCount, 1u);
}

TEST(DSStoreWriter, RefusesCodesThatAreNotFourSingleByteCharacters)
{
    EXPECT_FALSE(DSStore::serialize({{".", "vst", Value::longInteger(1)}}).has_value());
    // This code fails twice over: it has five characters, and the last lies outside Latin-1.
    EXPECT_FALSE(DSStore::serialize({{".", "vstl\u20ac", Value::longInteger(1)}}).has_value());
    EXPECT_FALSE(DSStore::serialize({{".", "vstl", Value::typeCode("icnvx")}}).has_value());
    // Bytes such as 0xE9, 0xFF and 0x01 are allowed, since each character still takes one byte.
    // The literal is split because the hex escape would otherwise swallow the letters a and b as
    // further digits.
    const std::vector<DSStoreRecord> latin1 = {{".", QString::fromLatin1("ic\xe9v"), Value::typeCode(QString::fromLatin1("\xff\x01" "ab"))}};
    EXPECT_EQ(roundTrip(latin1), latin1);
}

TEST(DSStoreWriter, PadsTheAddressListTo256Entries)
{
    // Records of 228 encoded bytes: 3,240 of them make 253 nodes, 3,250 make 254.
    for (const auto& [recordCount, nodeCount] : {std::pair{3240, 253u}, std::pair{3250, 254u}}) {
        SCOPED_TRACE(nodeCount);
        std::vector<DSStoreRecord> list;
        for (int i = 0; i < recordCount; ++i)
            list.push_back({QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0')), "pict", Value::blob(QByteArray(200, 'b'))});
        const QByteArray file = DSStore::serialize(list).value();
        const DSStoreLayout layout = dsStoreLayout(file);
        ASSERT_EQ(layout.nodeCount, nodeCount);
        EXPECT_EQ(layout.addresses.size(), nodeCount + 2);
        // 255 blocks take one padding word, 256 none: either way the table follows 256 entries.
        const std::int64_t tableOfContents = 4 + layout.rootOffset + 8 + 4 * 256;
        // The table starts with its entry count, followed by a length byte, which puts the name
        // five bytes in.
        EXPECT_EQ(readU32(file, tableOfContents), 1u);
        EXPECT_EQ(file.mid(tableOfContents + 5, 4), "DSDB");
        expectSoundLayout(file);
        EXPECT_EQ(DSStore::parse(file), list);
    }
}

TEST(DSStoreWriter, RefusesMoreThan8192Blocks)
{
    // Records of 2,000 bytes: one per leaf and one separator, and internal nodes of one pair,
    // so the node count is about the record count.
    std::vector<DSStoreRecord> list;
    for (int i = 0; i < 16384; ++i)
        list.push_back({QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0')), "pict", Value::blob(QByteArray(2000, 'b'))});
    // With every second record a separator, there are about 8,192 leaves, which use up the limit
    // before any internal node is counted.
    EXPECT_FALSE(DSStore::serialize(list).has_value());
    list.resize(4000);
    const auto file = DSStore::serialize(list);
    ASSERT_TRUE(file.has_value());
    expectSoundLayout(*file);
    // Internal nodes with a single record have two children, so each level is about half as wide
    // as the one below. Some 2,000 leaves therefore need a deep tree, while the block count stays
    // under the limit.
    EXPECT_GT(dsStoreLayout(*file).levels, 8u);
    EXPECT_EQ(DSStore::parse(*file), list);
}

TEST(DSStoreWriter, SettingReplacesByFoldedNameOrInsertsInOrder)
{
    const std::vector<DSStoreRecord> records = {
        {"Music", "Iloc", Value::blob("1")},
        {"music", "vstl", Value::typeCode("icnv")},
        {"Zeta", "vstl", Value::typeCode("icnv")},
    };
    // Names match without regard to case, but the code has to match too: the Iloc record of Music
    // stays, and the vstl record takes over the new spelling.
    const auto replaced = DSStore::setting({"MUSIC", "vstl", Value::typeCode("Nlsv")}, records);
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[1], (DSStoreRecord{"MUSIC", "vstl", Value::typeCode("Nlsv")}));

    const auto folder = DSStore::setting({".", "vstl", Value::typeCode("clmv")}, records);
    ASSERT_EQ(folder.size(), 4u);
    EXPECT_EQ(folder[0].name, ".");

    // For one folded name the code decides the order, so lsvC lands between Iloc and vstl.
    const auto codeOrder = DSStore::setting({"music", "lsvC", Value::blob("c")}, records);
    ASSERT_EQ(codeOrder.size(), 4u);
    EXPECT_EQ(codeOrder[0].code, "Iloc");
    EXPECT_EQ(codeOrder[1].code, "lsvC");

    const auto last = DSStore::setting({"zz", "vstl", Value::typeCode("clmv")}, records);
    EXPECT_EQ(last.back().name, "zz");
    EXPECT_EQ(DSStore::setting({"Music", "ICVO", Value::boolean(true)}, {}).size(), 1u);
}

TEST(DSStoreBuddyAllocator, SplitsTheSpaceIntoBuddies)
{
    DSStore::BuddyAllocator allocator;
    // The whole space cannot be handed out as one block, even by a fresh allocator.
    EXPECT_FALSE(allocator.allocate(31).has_value());
    EXPECT_EQ(allocator.allocate(5), 0u);
    // Taking 32 bytes at offset 0 halves the space again and again, and each split leaves its
    // upper half free: 32 bytes at 32, 64 at 64, up to 2^30 at 2^30. With the block taken these
    // add up to 2^31.
    for (int exponent = 0; exponent < 32; ++exponent) {
        SCOPED_TRACE(exponent);
        const std::vector<std::uint32_t> expected =
            exponent >= 5 && exponent <= 30 ? std::vector<std::uint32_t>{std::uint32_t(1) << exponent}
                                            : std::vector<std::uint32_t>{};
        EXPECT_EQ(allocator.freeLists()[exponent], expected);
    }
    // Each request finds a free block of exactly its size, so none of them needs another split.
    EXPECT_EQ(allocator.allocate(5), 32u);
    EXPECT_EQ(allocator.allocate(12), 4096u);
    EXPECT_EQ(allocator.allocate(6), 64u);
    EXPECT_EQ(allocator.allocate(30), 1u << 30);
    // The upper half is now taken and the lower half is broken up by the small blocks, so no
    // second block of this size is left.
    EXPECT_FALSE(allocator.allocate(30).has_value());
}
