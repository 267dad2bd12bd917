#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The order file names are shown in: letters compared without regard to case first,
// runs of digits by their numeric value ("file9" before "file10"), following the user's
// locale. Each thread has its own collator, so these may be called from any thread.
namespace LocalizedStandardOrder {

// Negative, zero or positive as a sorts before, equal to or after b.
int compare(const QString& a, const QString& b);

// A key whose byte order (as std::string_view compares) is the order of compare(): sorting
// many names by keys costs one collation per name instead of one per comparison.
std::string sortKey(const QString& text);

// The keys of many texts kept one after the other in one block of memory, so making them
// allocates rarely and comparing two touches little memory.
class SortKeys {
public:
    void reserve(size_t count, size_t bytesPerKey = 32);
    void append(const QString& text);
    size_t size() const { return ends_.size(); }
    std::string_view operator[](size_t i) const
    {
        const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }

private:
    std::string bytes_;
    std::vector<uint32_t> ends_;
};

// The keys of `count` texts (text(i) gives the i-th), made in parallel chunks (on the calling
// thread alone for a few), each chunk's keys kept together. shouldStop is asked before each
// chunk; once it says yes the keys are incomplete and not to be used.
class CollationKeys {
public:
    CollationKeys(size_t count, const std::function<QString(size_t)>& text, const std::function<bool()>& shouldStop = {});
    bool complete() const { return complete_; }
    std::string_view operator[](size_t i) const { return keys_[i]; }
    const std::vector<std::string_view>& all() const { return keys_; }

private:
    std::vector<SortKeys> chunks_;
    std::vector<std::string_view> keys_;
    bool complete_ = false;
};

} // namespace LocalizedStandardOrder
} // namespace qs
