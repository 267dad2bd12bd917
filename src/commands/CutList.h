#pragma once

#include "platform/foundation/FileURL.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qs {

// The pane's cut list: the items a later paste moves, in the order they were cut, with an
// index beside it. Every list cell asks whether its item is cut while the list draws, and
// with 100,000 items cut a search of the list per cell would stall each scroll.
//
// The index is the URLs' hashes with their places in the list, sorted: a lookup is a binary
// search and a comparison of the URLs whose hash matches. A hash set of the URLs was turned
// down: it allocates a node per item, and filling one with 100,000 URLs held the main thread
// for about 90 ms where sorting the hashes takes a few. The list and the index change only
// together. Main thread only.
class CutList {
public:
    CutList() = default;
    CutList& operator=(std::vector<FileURL> urls);

    void clear()
    {
        urls_.clear();
        index_.clear();
    }
    bool contains(const FileURL& url) const;

    const std::vector<FileURL>& urls() const { return urls_; }
    bool empty() const { return urls_.empty(); }
    size_t size() const { return urls_.size(); }
    std::vector<FileURL>::const_iterator begin() const { return urls_.begin(); }
    std::vector<FileURL>::const_iterator end() const { return urls_.end(); }

private:
    std::vector<FileURL> urls_;
    std::vector<std::pair<size_t, size_t>> index_; // (hash, place in urls_), sorted
};

} // namespace qs
