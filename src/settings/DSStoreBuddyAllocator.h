#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qs::DSStore {

// The allocator of a store's 2^31-byte block space: one ascending list of free offsets per
// size exponent. A new allocator holds the whole space as one free block. Blocks are split in
// halves on demand and never freed or merged, because every write lays out a fresh file.
class BuddyAllocator {
public:
    static constexpr int exponentCount = 32;
    // The largest block a caller may ask for: half of the space (block addresses keep the
    // exponent in 5 bits and the reader accepts at most 2^30-byte blocks).
    static constexpr int maximumExponent = 30;

    BuddyAllocator();

    // The offset of a new block of 2^exponent bytes, or nothing when none is left.
    std::optional<std::uint32_t> allocate(int exponent);

    const std::array<std::vector<std::uint32_t>, exponentCount>& freeLists() const { return freeLists_; }

private:
    std::array<std::vector<std::uint32_t>, exponentCount> freeLists_;
};

} // namespace qs::DSStore
