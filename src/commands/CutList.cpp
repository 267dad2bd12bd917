#include "commands/CutList.h"

#include "platform/foundation/ParallelChunks.h"

#include <algorithm>
#include <functional>

namespace qs {

namespace {

// URLs per chunk of the parallel hashing, and the list length below which one thread hashes
// alone (starting threads costs more than they save there).
constexpr size_t hashChunkSize = 8192;
constexpr size_t parallelHashThreshold = 20000;

// The table has at least twice as many slots as items, so probes stay short.
size_t slotCountFor(size_t items)
{
    size_t count = 16;
    while (count < 2 * items)
        count *= 2;
    return count;
}

} // namespace

CutList& CutList::operator=(std::vector<FileURL> urls)
{
    return *this = std::make_shared<const std::vector<FileURL>>(std::move(urls));
}

CutList& CutList::operator=(std::shared_ptr<const std::vector<FileURL>> urls)
{
    urls_ = std::move(urls);
    buildIndex();
    return *this;
}

void CutList::clear()
{
    urls_.reset();
    hashes_.clear();
    slots_.clear();
}

const std::vector<FileURL>& CutList::urls() const
{
    static const std::vector<FileURL> none;
    return urls_ ? *urls_ : none;
}

void CutList::buildIndex()
{
    const std::vector<FileURL>& list = urls();
    hashes_.assign(list.size(), 0);
    runInParallelChunks(list.size(), hashChunkSize, [&](size_t chunk) {
        const size_t end = std::min(list.size(), (chunk + 1) * hashChunkSize);
        for (size_t place = chunk * hashChunkSize; place < end; ++place)
            hashes_[place] = std::hash<FileURL>()(list[place]);
    }, {}, list.size() < parallelHashThreshold ? 1 : 0);

    slots_.assign(list.empty() ? 0 : slotCountFor(list.size()), 0);
    const size_t mask = slots_.size() - 1;
    for (size_t place = 0; place < list.size(); ++place) {
        size_t slot = hashes_[place] & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = uint32_t(place + 1);
    }
}

bool CutList::contains(const FileURL& url) const
{
    if (slots_.empty())
        return false;
    const size_t hash = std::hash<FileURL>()(url);
    const size_t mask = slots_.size() - 1;
    const std::vector<FileURL>& list = *urls_;
    for (size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const size_t place = slots_[slot] - 1;
        if (hashes_[place] == hash && list[place] == url)
            return true;
    }
    return false;
}

} // namespace qs
