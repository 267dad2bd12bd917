#include "commands/CutList.h"

#include <algorithm>
#include <functional>

namespace qs {

CutList& CutList::operator=(std::vector<FileURL> urls)
{
    urls_ = std::move(urls);
    index_.clear();
    index_.reserve(urls_.size());
    const std::hash<FileURL> hash;
    for (size_t place = 0; place < urls_.size(); ++place)
        index_.emplace_back(hash(urls_[place]), place);
    std::sort(index_.begin(), index_.end());
    return *this;
}

bool CutList::contains(const FileURL& url) const
{
    const size_t hash = std::hash<FileURL>()(url);
    auto entry = std::lower_bound(index_.begin(), index_.end(), std::make_pair(hash, size_t(0)));
    for (; entry != index_.end() && entry->first == hash; ++entry)
        if (urls_[entry->second] == url)
            return true;
    return false;
}

} // namespace qs
