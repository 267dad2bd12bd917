#include "settings/DSStore.h"

#include "settings/DSStoreBuddyAllocator.h"
#include "settings/DSStoreTree.h"

#include <QtEndian>

#include <algorithm>

namespace qs::DSStore {

namespace {

// Most blocks a written file may hold (root block, tree header and nodes).
constexpr std::size_t maximumBlockCount = 8192;
// Largest node a file may hold: the page size the tree header announces.
constexpr qsizetype pageSize = 4096;
// Blocks of at most 16 bytes still take the smallest block, 2^5 bytes: the allocator header
// and the tree header are 32-byte blocks too.
constexpr int smallestExponent = 5;
// Spare room the root block keeps beyond its contents, so that its own allocation (which can
// add entries to the free lists it records) still fits.
constexpr qsizetype rootBlockSlack = 128;
// The address list is padded with zero words to a multiple of 256 entries.
constexpr std::size_t addressListGranule = 256;
// The table-of-contents name of the records' tree and its block number.
constexpr char recordTreeName[] = "DSDB";
constexpr std::uint32_t recordTreeBlock = 1;
// File bytes before the block space, and the allocator header's place.
constexpr qsizetype blockOffsetBase = 4;
constexpr std::uint32_t fileLeadingWord = 1;
constexpr char allocatorMagic[] = "Bud1";
// The header names blocks 2 to 5 of the address list.
constexpr std::size_t headerBlockHints = 4;

void appendU32(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The smallest exponent whose block holds `length` bytes, never below the smallest block.
int exponentFor(qsizetype length)
{
    int exponent = smallestExponent;
    while ((qsizetype(1) << exponent) < length)
        ++exponent;
    return exponent;
}

struct Block {
    std::uint32_t offset = 0;
    int exponent = 0;
    std::uint32_t address() const { return offset | std::uint32_t(exponent); }
    qsizetype end() const { return qsizetype(offset) + (qsizetype(1) << exponent); }
};

// The root block: the block count, a reserved word, the address list padded to a multiple of
// 256 entries, the table of contents naming the tree's header block, and the free lists.
QByteArray rootBlock(const std::vector<std::uint32_t>& addresses, const BuddyAllocator& allocator)
{
    QByteArray block;
    appendU32(block, std::uint32_t(addresses.size()));
    appendU32(block, 0);
    for (const std::uint32_t address : addresses)
        appendU32(block, address);
    const std::size_t paddingWords = (addressListGranule - addresses.size() % addressListGranule) % addressListGranule;
    block.append(qsizetype(paddingWords * 4), '\0');
    appendU32(block, 1);
    block.append(char(sizeof(recordTreeName) - 1));
    block.append(recordTreeName, sizeof(recordTreeName) - 1);
    appendU32(block, recordTreeBlock);
    for (const std::vector<std::uint32_t>& list : allocator.freeLists()) {
        appendU32(block, std::uint32_t(list.size()));
        for (const std::uint32_t offset : list)
            appendU32(block, offset);
    }
    return block;
}

void place(QByteArray& file, const Block& block, const QByteArray& contents)
{
    std::copy(contents.begin(), contents.end(), file.begin() + blockOffsetBase + block.offset);
}

} // namespace

std::optional<QByteArray> serialize(const std::vector<DSStoreRecord>& records)
{
    const auto tree = packTree(records);
    if (!tree || tree->nodes.size() + 2 > maximumBlockCount)
        return std::nullopt;
    for (const QByteArray& node : tree->nodes) {
        if (node.size() > pageSize)
            return std::nullopt;
    }

    BuddyAllocator allocator;
    const auto headerOffset = allocator.allocate(smallestExponent);
    const auto treeHeaderOffset = allocator.allocate(smallestExponent);
    if (!headerOffset || *headerOffset != 0 || !treeHeaderOffset)
        return std::nullopt;
    const Block treeHeader{*treeHeaderOffset, smallestExponent};
    std::vector<std::uint32_t> addresses{0, treeHeader.address()};
    addresses.reserve(tree->nodes.size() + 2);
    std::vector<Block> nodeBlocks;
    nodeBlocks.reserve(tree->nodes.size());
    for (const QByteArray& node : tree->nodes) {
        const int exponent = exponentFor(node.size());
        const auto offset = allocator.allocate(exponent);
        if (!offset)
            return std::nullopt;
        nodeBlocks.push_back({*offset, exponent});
        addresses.push_back(nodeBlocks.back().address());
    }

    QByteArray treeHeaderContents;
    appendU32(treeHeaderContents, nodeBlockNumber(tree->nodes.size() - 1));
    appendU32(treeHeaderContents, tree->levels);
    appendU32(treeHeaderContents, std::uint32_t(records.size()));
    appendU32(treeHeaderContents, std::uint32_t(tree->nodes.size()));
    appendU32(treeHeaderContents, std::uint32_t(pageSize));

    // The root block records the free lists, which its own allocation changes: size it with
    // slack, allocate, then build it again with the final lists.
    const int rootExponent = exponentFor(rootBlock(addresses, allocator).size() + rootBlockSlack);
    const auto rootOffset = allocator.allocate(rootExponent);
    if (!rootOffset)
        return std::nullopt;
    const Block root{*rootOffset, rootExponent};
    addresses[0] = root.address();
    const QByteArray rootContents = rootBlock(addresses, allocator);
    if (rootContents.size() > (qsizetype(1) << rootExponent))
        return std::nullopt;

    qsizetype end = std::max(root.end(), treeHeader.end());
    for (const Block& block : nodeBlocks)
        end = std::max(end, block.end());
    // One zero-filled buffer: blocks are copied to their places and free space stays zero.
    QByteArray file(blockOffsetBase + end, '\0');
    QByteArray header;
    appendU32(header, fileLeadingWord);
    header.append(allocatorMagic, sizeof(allocatorMagic) - 1);
    appendU32(header, root.offset);
    appendU32(header, std::uint32_t(1) << rootExponent);
    appendU32(header, root.offset);
    for (std::size_t hint = 0; hint < headerBlockHints; ++hint) {
        const std::size_t blockNumber = 2 + hint;
        appendU32(header, blockNumber < addresses.size() ? addresses[blockNumber] : 0);
    }
    std::copy(header.begin(), header.end(), file.begin());
    place(file, treeHeader, treeHeaderContents);
    for (std::size_t i = 0; i < nodeBlocks.size(); ++i)
        place(file, nodeBlocks[i], tree->nodes[i]);
    place(file, root, rootContents);
    return file;
}

} // namespace qs::DSStore
