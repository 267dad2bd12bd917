/*
 * Hands out power-of-two blocks, taking the lowest offset from the smallest size that has a free
 * block and splitting it down as needed.
 */
#include "settings/DSStoreBuddyAllocator.h"

#include <algorithm>

namespace qs::DSStore {

BuddyAllocator::BuddyAllocator()
{
    freeLists_[exponentCount - 1].push_back(0);
}

std::optional<std::uint32_t> BuddyAllocator::allocate(int exponent)
{
    if (exponent < 0 || exponent > maximumExponent)
        return std::nullopt;
    int listIndex = exponent;
    while (listIndex < exponentCount && freeLists_[listIndex].empty())
        ++listIndex;
    if (listIndex == exponentCount)
        return std::nullopt;
    std::vector<std::uint32_t>& list = freeLists_[listIndex];
    const std::uint32_t offset = list.front();
    list.erase(list.begin());
    // Keep the lower half and free the upper half (the buddy) at each smaller size.
    while (listIndex > exponent) {
        // On a new allocator, allocate(29) takes offset 0 from list 31, frees 2^30 into list 30
        // and 2^29 into list 29, then returns 0. The sorted insert keeps front() the lowest
        // offset.
        --listIndex;
        std::vector<std::uint32_t>& smaller = freeLists_[listIndex];
        const std::uint32_t buddy = offset + (std::uint32_t(1) << listIndex);
        smaller.insert(std::upper_bound(smaller.begin(), smaller.end(), buddy), buddy);
    }
    return offset;
}

} // namespace qs::DSStore
