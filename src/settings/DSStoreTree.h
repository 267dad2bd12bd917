#pragma once

#include "settings/DSStoreRecord.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace qs::DSStore {

// A record list packed into B-tree nodes, ready to be laid out in blocks.
struct PackedTree {
    // Encoded nodes: all leaves left to right, then each level of internal nodes left to
    // right, the root last. A node's block number is its position here plus 2 (blocks 0 and 1
    // are the root block and the tree's header block).
    std::vector<QByteArray> nodes;
    // Levels of internal nodes above the leaves; 0 when the root is the only leaf.
    std::uint32_t levels = 0;
};

// The block number of the node at `index` of `PackedTree::nodes`.
constexpr std::uint32_t nodeBlockNumber(std::size_t index) { return std::uint32_t(index) + 2; }

// Appends one record's file encoding; false when the record cannot be written (a code or a
// "type" value that is not four Latin-1 characters).
bool appendEncoded(QByteArray& out, const DSStoreRecord& record);

// Packs `records` (in record order) into leaves and internal levels, or nothing when a record
// cannot be encoded.
std::optional<PackedTree> packTree(const std::vector<DSStoreRecord>& records);

} // namespace qs::DSStore
