#pragma once

#include "platform/foundation/ParallelChunks.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qs {

namespace parallelMergeDetail {

// One of `pieces` equal parts of the stable merge of the sorted runs a and b into out (a's
// items first among equals), merged on its own: the first k items of the merge are the first
// i of a and the first k - i of b, and i is found by halving.
template <typename Item, typename Less>
void mergePiece(const Item* a, size_t aSize, const Item* b, size_t bSize, Item* out, size_t piece, size_t pieces,
    const Less& less)
{
    const auto takenFromA = [&](size_t k) {
        size_t low = k > bSize ? k - bSize : 0;
        size_t high = std::min(k, aSize);
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            // a[middle] is not among the first k when b's item that would precede it goes first.
            if (less(b[k - middle - 1], a[middle]))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const size_t total = aSize + bSize;
    const size_t begin = total * piece / pieces;
    const size_t end = total * (piece + 1) / pieces;
    const size_t aBegin = takenFromA(begin);
    const size_t aEnd = takenFromA(end);
    std::merge(a + aBegin, a + aEnd, b + (begin - aBegin), b + (end - aEnd), out + begin, less);
}

} // namespace parallelMergeDetail

// Merges the sorted runs of items (run r holds [bounds[r], bounds[r + 1]); bounds start at 0
// and end at the items' count) into one sorted list, stably: neighbouring runs are merged in
// pairs, round after round, from one list into another. Each merge is cut into pieces merged
// side by side, so every round keeps all `threads` busy, the last one (one merge of
// everything) included.
template <typename Item, typename Less>
void mergeSortedRuns(std::vector<Item>& items, const std::vector<size_t>& bounds, const Less& less, unsigned threads)
{
    if (bounds.size() <= 2)
        return;
    const size_t runs = bounds.size() - 1;
    threads = std::max(1u, threads);
    std::vector<Item> merged(items.size());
    for (size_t width = 1; width < runs; width *= 2) {
        const size_t merges = (runs + 2 * width - 1) / (2 * width);
        const size_t piecesPerMerge = std::max<size_t>(1, threads / merges);
        runInParallelChunks(merges * piecesPerMerge, 1, [&](size_t task) {
            const size_t first = task / piecesPerMerge * 2 * width;
            const size_t middle = std::min(first + width, runs);
            const size_t last = std::min(first + 2 * width, runs);
            parallelMergeDetail::mergePiece(items.data() + bounds[first], bounds[middle] - bounds[first],
                items.data() + bounds[middle], bounds[last] - bounds[middle], merged.data() + bounds[first],
                task % piecesPerMerge, piecesPerMerge, less);
        }, {}, threads);
        items.swap(merged);
    }
}

} // namespace qs
