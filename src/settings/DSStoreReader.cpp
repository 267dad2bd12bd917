#include "settings/DSStoreReader.h"

#include "settings/DSStore.h"

#include <algorithm>
#include <utility>

namespace qs::DSStore {

namespace {

// Smallest and largest block size exponents a block address may carry: 32-byte blocks are the
// allocator's smallest, and the address space is 2^31 bytes, so a block is at most half of it.
constexpr std::uint32_t minimumBlockExponent = 5;
constexpr std::uint32_t maximumBlockExponent = 30;
// The low bits of a block address that hold its size exponent.
constexpr std::uint32_t blockExponentMask = 31;
// Every block offset is counted from the byte after the file's leading 32-bit word.
constexpr std::int64_t blockOffsetBase = 4;

// The file's leading word and the allocator header's magic.
constexpr std::uint32_t fileLeadingWord = 1;
constexpr char allocatorMagic[] = "Bud1";
// The leading word plus the 32-byte allocator header.
constexpr std::int64_t minimumFileLength = 36;
// Root block size limits: large enough for the count, reserved word and some addresses; below
// 16 MiB, far above any real store, so a damaged header cannot make us scan a huge window.
constexpr std::uint32_t minimumRootBlockSize = 16;
constexpr std::uint32_t maximumRootBlockSize = 0xFFFFFF;
// At most 2^19 blocks: far above what the format's own writers produce.
constexpr std::uint32_t maximumBlockCount = 0x80000;
// The address list is padded with zero words to a multiple of 256 entries.
constexpr std::uint32_t addressListGranule = 256;
// Table-of-contents entries; real stores hold one or two.
constexpr std::uint32_t tableOfContentsLimit = 64;
// The table-of-contents name of the records' B-tree.
constexpr char recordTreeName[] = "DSDB";

// Bounds on the walk of a hostile tree: nesting depth and entries per node.
constexpr std::uint32_t maximumTreeDepth = 16;
constexpr std::uint32_t maximumNodeEntries = 99999;

// Record limits: names below 1,024 UTF-16 units (file names are at most 255), blobs below
// 4 MiB and "ustr" texts below 2^20 units.
constexpr std::uint32_t nameUnitLimit = 1024;
constexpr std::uint32_t blobByteLimit = 4 * 1024 * 1024;
constexpr std::uint32_t ustrUnitLimit = 1024 * 1024;
// The shortest record: name length, code, type tag and a one-byte "bool" value. The file's
// length divided by it bounds how many records a file can hold.
constexpr std::int64_t shortestRecordLength = 4 + 4 + 4 + 1;

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16)
        | (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

} // namespace

Reader::Reader(const char* data, std::int64_t begin, std::int64_t end)
    : data_(data)
    , position_(begin)
    , end_(end)
{
}

const unsigned char* Reader::take(std::int64_t count)
{
    if (count < 0 || count > end_ - position_)
        return nullptr;
    const auto* start = reinterpret_cast<const unsigned char*>(data_ + position_);
    position_ += count;
    return start;
}

std::optional<std::uint8_t> Reader::u8()
{
    const unsigned char* bytes = take(1);
    if (!bytes)
        return std::nullopt;
    return bytes[0];
}

std::optional<std::uint32_t> Reader::u32()
{
    const unsigned char* bytes = take(4);
    if (!bytes)
        return std::nullopt;
    return bigEndian32(bytes);
}

std::optional<std::uint64_t> Reader::u64()
{
    const unsigned char* bytes = take(8);
    if (!bytes)
        return std::nullopt;
    return (std::uint64_t(bigEndian32(bytes)) << 32) | bigEndian32(bytes + 4);
}

std::optional<QString> Reader::string(std::int64_t count)
{
    const unsigned char* bytes = take(count);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes), count);
}

std::optional<QString> Reader::utf16(std::int64_t units)
{
    if (units < 0 || units > (end_ - position_) / 2)
        return std::nullopt;
    const unsigned char* bytes = take(units * 2);
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (std::int64_t i = 0; i < units; ++i)
        out[i] = char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return text;
}

std::optional<QByteArray> Reader::data(std::int64_t count)
{
    const unsigned char* bytes = take(count);
    if (!bytes)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(bytes), count);
}

bool Reader::skip(std::int64_t count)
{
    return take(count) != nullptr;
}

std::optional<Reader> blockFor(std::uint32_t address, const QByteArray& file)
{
    const std::uint32_t exponent = address & blockExponentMask;
    if (exponent < minimumBlockExponent || exponent > maximumBlockExponent)
        return std::nullopt;
    const std::int64_t begin = blockOffsetBase + std::int64_t(address & ~blockExponentMask);
    const std::int64_t end = begin + (std::int64_t(1) << exponent);
    if (end > file.size())
        return std::nullopt;
    return Reader(file.constData(), begin, end);
}

namespace {

// A four-character type tag as the big-endian 32-bit word the file holds.
constexpr std::uint32_t tagWord(const char (&tag)[5])
{
    return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16)
        | (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
}

std::optional<DSStoreRecord::Value> readValue(std::uint32_t tag, Reader& reader)
{
    using Value = DSStoreRecord::Value;
    switch (tag) {
    case tagWord("bool"): {
        const auto byte = reader.u8();
        return byte ? std::optional(Value::boolean(*byte != 0)) : std::nullopt;
    }
    case tagWord("long"):
    case tagWord("shor"): {
        const auto number = reader.u32();
        if (!number)
            return std::nullopt;
        return tag == tagWord("long") ? Value::longInteger(*number) : Value::shortInteger(*number);
    }
    case tagWord("type"): {
        auto text = reader.string(4);
        return text ? std::optional(Value::typeCode(std::move(*text))) : std::nullopt;
    }
    case tagWord("comp"):
    case tagWord("dutc"): {
        const auto number = reader.u64();
        if (!number)
            return std::nullopt;
        return tag == tagWord("comp") ? Value::comp(*number) : Value::dutc(*number);
    }
    case tagWord("blob"): {
        const auto count = reader.u32();
        if (!count || *count >= blobByteLimit)
            return std::nullopt;
        auto bytes = reader.data(*count);
        return bytes ? std::optional(Value::blob(std::move(*bytes))) : std::nullopt;
    }
    case tagWord("ustr"): {
        const auto units = reader.u32();
        if (!units || *units >= ustrUnitLimit)
            return std::nullopt;
        auto text = reader.utf16(*units);
        return text ? std::optional(Value::ustr(std::move(*text))) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<DSStoreRecord> readRecord(Reader& reader)
{
    const auto nameUnits = reader.u32();
    if (!nameUnits || *nameUnits >= nameUnitLimit)
        return std::nullopt;
    auto name = reader.utf16(*nameUnits);
    auto code = reader.string(4);
    const auto tag = reader.u32();
    if (!name || !code || !tag)
        return std::nullopt;
    auto value = readValue(*tag, reader);
    if (!value)
        return std::nullopt;
    return DSStoreRecord{std::move(*name), std::move(*code), std::move(*value)};
}

namespace {

// The in-order reading of the B-tree, sharing the address list, the nodes already visited and
// the growing record list.
class TreeWalk {
public:
    TreeWalk(const QByteArray& file, const std::vector<std::uint32_t>& addresses, std::uint32_t levels,
             std::uint32_t expectedRecords)
        : file_(file)
        , addresses_(addresses)
        , levels_(levels)
        , recordLimit_(std::size_t(std::min<std::int64_t>(expectedRecords, file.size() / shortestRecordLength)))
        , visited_(addresses.size(), false)
    {
        records_.reserve(recordLimit_);
    }

    // Reads the subtree of `node`: for each entry the subtree of its child, then its record;
    // after the last entry the subtree of P. False when anything is wrong.
    bool walk(std::uint32_t node, std::uint32_t depth)
    {
        if (depth >= maximumTreeDepth || depth > std::uint64_t(levels_) + 1 || node >= addresses_.size())
            return false;
        // A node reached twice means a cycle or a shared subtree.
        if (visited_[node])
            return false;
        visited_[node] = true;

        auto reader = blockFor(addresses_[node], file_);
        if (!reader)
            return false;
        const auto rightmostChild = reader->u32();
        const auto count = reader->u32();
        if (!rightmostChild || !count || *count > maximumNodeEntries)
            return false;
        const bool isInternal = *rightmostChild != 0;
        for (std::uint32_t entry = 0; entry < *count; ++entry) {
            if (isInternal) {
                const auto child = reader->u32();
                if (!child || !walk(*child, depth + 1))
                    return false;
            }
            // More records than the header announces cannot end in an accepted file. More than
            // the file can hold side by side means node blocks overlap and re-read the same
            // bytes, which would otherwise let a small file make millions of records.
            if (records_.size() == recordLimit_)
                return false;
            auto record = readRecord(*reader);
            if (!record)
                return false;
            records_.push_back(std::move(*record));
        }
        return !isInternal || walk(*rightmostChild, depth + 1);
    }

    std::vector<DSStoreRecord>& records() { return records_; }

private:
    const QByteArray& file_;
    const std::vector<std::uint32_t>& addresses_;
    std::uint32_t levels_;
    std::size_t recordLimit_;
    std::vector<bool> visited_;
    std::vector<DSStoreRecord> records_;
};

struct RootBlock {
    std::vector<std::uint32_t> addresses;
    std::optional<std::uint32_t> recordTreeBlock;
};

// The header at file bytes 0-35 and the root block it points to: the block address list and
// the block number of the records' tree from the table of contents.
std::optional<RootBlock> readRootBlock(const QByteArray& file)
{
    if (file.size() < minimumFileLength)
        return std::nullopt;
    Reader header(file.constData(), 0, minimumFileLength);
    const auto leading = header.u32();
    const auto magic = header.string(4);
    const auto rootOffset = header.u32();
    const auto rootSize = header.u32();
    const auto rootOffsetAgain = header.u32();
    if (!leading || *leading != fileLeadingWord || !magic || *magic != QLatin1String(allocatorMagic))
        return std::nullopt;
    if (!rootOffset || !rootSize || !rootOffsetAgain || *rootOffset != *rootOffsetAgain)
        return std::nullopt;
    if (*rootSize < minimumRootBlockSize || *rootSize > maximumRootBlockSize)
        return std::nullopt;
    const std::int64_t rootBegin = blockOffsetBase + std::int64_t(*rootOffset);
    const std::int64_t rootEnd = rootBegin + std::int64_t(*rootSize);
    if (rootEnd > file.size())
        return std::nullopt;

    Reader root(file.constData(), rootBegin, rootEnd);
    const auto blockCount = root.u32();
    if (!blockCount || *blockCount < 1 || *blockCount > maximumBlockCount || !root.u32())
        return std::nullopt;
    // Checked before the list is sized by the count.
    if (std::int64_t(*blockCount) * 4 > root.remaining())
        return std::nullopt;
    RootBlock result;
    result.addresses.reserve(*blockCount);
    for (std::uint32_t i = 0; i < *blockCount; ++i)
        result.addresses.push_back(*root.u32());
    const std::uint32_t paddingWords = (addressListGranule - *blockCount % addressListGranule) % addressListGranule;
    if (!root.skip(std::int64_t(paddingWords) * 4))
        return std::nullopt;

    const auto entries = root.u32();
    if (!entries || *entries >= tableOfContentsLimit)
        return std::nullopt;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        const auto nameLength = root.u8();
        if (!nameLength)
            return std::nullopt;
        const auto name = root.string(*nameLength);
        const auto block = root.u32();
        if (!name || !block)
            return std::nullopt;
        // A later entry of the same name replaces an earlier one.
        if (*name == QLatin1String(recordTreeName))
            result.recordTreeBlock = *block;
    }
    return result;
}

} // namespace

std::optional<std::vector<DSStoreRecord>> parse(const QByteArray& file)
{
    const auto root = readRootBlock(file);
    if (!root || !root->recordTreeBlock || *root->recordTreeBlock >= root->addresses.size())
        return std::nullopt;
    auto treeHeader = blockFor(root->addresses[*root->recordTreeBlock], file);
    if (!treeHeader)
        return std::nullopt;
    const auto rootNode = treeHeader->u32();
    const auto levels = treeHeader->u32();
    const auto recordCount = treeHeader->u32();
    if (!rootNode || !levels || !recordCount)
        return std::nullopt;

    TreeWalk tree(file, root->addresses, *levels, *recordCount);
    if (!tree.walk(*rootNode, 0))
        return std::nullopt;
    std::vector<DSStoreRecord>& records = tree.records();
    if (records.size() != *recordCount)
        return std::nullopt;

    if (!records.empty()) {
        DSStoreRecordKey previous(records.front());
        for (std::size_t i = 1; i < records.size(); ++i) {
            DSStoreRecordKey key(records[i]);
            if (key.compare(previous) < 0)
                return std::nullopt;
            previous = std::move(key);
        }
    }
    return std::move(records);
}

} // namespace qs::DSStore
