#pragma once

#include "platform/foundation/FileURL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qs {

// The pane's cut list: the items a later paste moves, in the order they were cut, with an
// index beside it. Every list cell asks whether its item is cut while the list draws, and
// with 100,000 items cut a search of the list per cell would stall each scroll.
//
// The index is an open-addressing table of places in the list, found by the URLs' hashes: a
// lookup probes a slot or two and compares the URLs whose hash matches. A node-based hash set
// was turned down (it allocates a node per item: filling one with 100,000 URLs held the main
// thread for about 90 ms), and so was a sorted list of hashes (its sort took about 8 ms). The
// hashes are taken on several threads: each reads a URL's text that lies apart in memory.
//
// The list is shared, not copied, with whoever holds the same selection (the status line reads
// it as the pane's selection when the cut is made). The list and the index change only
// together. Main thread only.
class CutList {
public:
    CutList() = default;
    CutList& operator=(std::vector<FileURL> urls);
    CutList& operator=(std::shared_ptr<const std::vector<FileURL>> urls);

    void clear();
    bool contains(const FileURL& url) const;

    const std::vector<FileURL>& urls() const;
    bool empty() const { return urls().empty(); }
    size_t size() const { return urls().size(); }
    std::vector<FileURL>::const_iterator begin() const { return urls().begin(); }
    std::vector<FileURL>::const_iterator end() const { return urls().end(); }

private:
    void buildIndex();

    std::shared_ptr<const std::vector<FileURL>> urls_;
    std::vector<size_t> hashes_;  // of urls_, by place
    std::vector<uint32_t> slots_; // place in urls_ + 1, or 0 for an empty slot; a power of two long
};

} // namespace qs
