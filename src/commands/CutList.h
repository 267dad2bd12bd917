#pragma once

#include "platform/foundation/FileURL.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace qs {

// The pane's cut list: the items a later paste moves, in the order they were cut, with a set
// of the same URLs beside it. Every list cell asks whether its item is cut while the list
// draws, and with 100,000 items cut a search of the list per cell would stall each scroll.
// The list and the set change only together. Main thread only.
class CutList {
public:
    CutList() = default;
    CutList& operator=(std::vector<FileURL> urls)
    {
        urls_ = std::move(urls);
        members_ = std::unordered_set<FileURL>(urls_.begin(), urls_.end());
        return *this;
    }

    void clear()
    {
        urls_.clear();
        members_.clear();
    }
    bool contains(const FileURL& url) const { return members_.count(url) != 0; }

    const std::vector<FileURL>& urls() const { return urls_; }
    bool empty() const { return urls_.empty(); }
    size_t size() const { return urls_.size(); }
    std::vector<FileURL>::const_iterator begin() const { return urls_.begin(); }
    std::vector<FileURL>::const_iterator end() const { return urls_.end(); }

private:
    std::vector<FileURL> urls_;
    std::unordered_set<FileURL> members_;
};

} // namespace qs
