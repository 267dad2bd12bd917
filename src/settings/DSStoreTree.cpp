#include "settings/DSStoreTree.h"

#include <QtEndian>

namespace qs::DSStore {

namespace {

// A node is closed once adding the next entry would take it past this many bytes, leaving
// room below the 4,096-byte page for one more large entry.
constexpr qsizetype nodeFillThreshold = 3000;
// P and the entry count in front of every node's entries.
constexpr qsizetype nodeHeaderLength = 8;
// An internal node's child block number in front of each separator record.
constexpr qsizetype childNumberLength = 4;
// Codes, type tags and "type" values are four one-byte characters.
constexpr qsizetype fourCharacterLength = 4;

void appendU32(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU64(QByteArray& out, std::uint64_t value)
{
    appendU32(out, std::uint32_t(value >> 32));
    appendU32(out, std::uint32_t(value));
}

void appendUnits(QByteArray& out, const QString& text)
{
    appendU32(out, std::uint32_t(text.size()));
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char* bytes = out.data() + start;
    const ushort* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(units[i] >> 8);
        bytes[2 * i + 1] = char(units[i] & 0xFF);
    }
}

// Codes are read from the file as Latin-1, so they are written back byte for byte the same way.
bool appendFourCharacters(QByteArray& out, const QString& text)
{
    if (text.size() != fourCharacterLength)
        return false;
    for (const QChar character : text) {
        if (character.unicode() > 0xFF)
            return false;
        out.append(char(character.unicode()));
    }
    return true;
}

void setU32(QByteArray& node, qsizetype at, std::uint32_t value)
{
    qToBigEndian(value, node.data() + at);
}

QByteArray startNode()
{
    QByteArray node;
    node.reserve(nodeFillThreshold + nodeHeaderLength);
    node.resize(nodeHeaderLength, '\0');
    return node;
}

void closeNode(QByteArray& node, std::uint32_t rightmostChild, std::uint32_t count)
{
    setU32(node, 0, rightmostChild);
    setU32(node, 4, count);
}

// One level of the tree under construction: its nodes' block numbers and the separator
// records (as indexes into the encoded records) that lie between neighbouring nodes.
struct Level {
    std::vector<std::uint32_t> nodes;
    std::vector<std::size_t> separators;
};

// Encodings of every record, one buffer with the start of each record.
struct EncodedRecords {
    QByteArray bytes;
    std::vector<qsizetype> starts;

    qsizetype length(std::size_t i) const { return starts[i + 1] - starts[i]; }
    void appendTo(QByteArray& node, std::size_t i) const
    {
        node.append(bytes.constData() + starts[i], length(i));
    }
};

std::optional<EncodedRecords> encodeAll(const std::vector<DSStoreRecord>& records)
{
    EncodedRecords encoded;
    encoded.starts.reserve(records.size() + 1);
    for (const DSStoreRecord& record : records) {
        encoded.starts.push_back(encoded.bytes.size());
        if (!appendEncoded(encoded.bytes, record))
            return std::nullopt;
    }
    encoded.starts.push_back(encoded.bytes.size());
    return encoded;
}

// Fills leaves left to right. A record that would take a leaf past the threshold becomes a
// separator carried to the level above, unless the leaf is still empty or the record is the
// last one: those always join the leaf.
Level packLeaves(const EncodedRecords& encoded, std::size_t count, std::vector<QByteArray>& nodes)
{
    Level level;
    QByteArray leaf = startNode();
    std::uint32_t entries = 0;
    auto close = [&] {
        closeNode(leaf, 0, entries);
        level.nodes.push_back(nodeBlockNumber(nodes.size()));
        nodes.push_back(std::move(leaf));
        leaf = startNode();
        entries = 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const bool tooFull = leaf.size() + encoded.length(i) > nodeFillThreshold;
        if (tooFull && entries > 0 && i + 1 != count) {
            close();
            level.separators.push_back(i);
            continue;
        }
        encoded.appendTo(leaf, i);
        ++entries;
    }
    close();
    return level;
}

// Builds one level of internal nodes over `below`, each pair being a child and the separator
// that follows it; a closed node's last child becomes its P and the separator after that child
// moves up a level.
Level packInternalLevel(const Level& below, const EncodedRecords& encoded, std::vector<QByteArray>& nodes)
{
    Level level;
    QByteArray node = startNode();
    std::uint32_t pairs = 0;
    auto close = [&](std::uint32_t rightmostChild) {
        closeNode(node, rightmostChild, pairs);
        level.nodes.push_back(nodeBlockNumber(nodes.size()));
        nodes.push_back(std::move(node));
        node = startNode();
        pairs = 0;
    };
    const std::size_t separatorCount = below.separators.size();
    for (std::size_t i = 0; i < separatorCount; ++i) {
        const std::size_t separator = below.separators[i];
        const bool tooFull = node.size() + childNumberLength + encoded.length(separator) > nodeFillThreshold;
        if (tooFull && pairs > 0 && i + 1 != separatorCount) {
            close(below.nodes[i]);
            level.separators.push_back(separator);
            continue;
        }
        appendU32(node, below.nodes[i]);
        encoded.appendTo(node, separator);
        ++pairs;
    }
    close(below.nodes.back());
    return level;
}

} // namespace

bool appendEncoded(QByteArray& out, const DSStoreRecord& record)
{
    using Kind = DSStoreRecord::Value::Kind;
    const DSStoreRecord::Value& value = record.value;
    appendUnits(out, record.name);
    if (!appendFourCharacters(out, record.code))
        return false;
    out.append(dsStoreTypeTag(value.kind()), fourCharacterLength);
    switch (value.kind()) {
    case Kind::bool_:
        out.append(char(value.boolValue() ? 1 : 0));
        return true;
    case Kind::long_:
    case Kind::short_:
        appendU32(out, std::uint32_t(value.integer()));
        return true;
    case Kind::type:
        return appendFourCharacters(out, value.text());
    case Kind::comp:
    case Kind::dutc:
        appendU64(out, value.integer());
        return true;
    case Kind::blob:
        appendU32(out, std::uint32_t(value.bytes().size()));
        out.append(value.bytes());
        return true;
    case Kind::ustr:
        appendUnits(out, value.text());
        return true;
    }
    return false;
}

std::optional<PackedTree> packTree(const std::vector<DSStoreRecord>& records)
{
    const auto encoded = encodeAll(records);
    if (!encoded)
        return std::nullopt;
    PackedTree tree;
    Level level = packLeaves(*encoded, records.size(), tree.nodes);
    while (level.nodes.size() >= 2) {
        level = packInternalLevel(level, *encoded, tree.nodes);
        ++tree.levels;
    }
    return tree;
}

} // namespace qs::DSStore
