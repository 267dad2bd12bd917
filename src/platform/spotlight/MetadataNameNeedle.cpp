// Finding a name search's needle in names and in runs of names.
#include "platform/spotlight/MetadataNameNeedle.h"

#include <cstdint>
#include <cstring>

namespace qs {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isAsciiBytes(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::optional<bool> MetadataNameNeedle::foundInAsciiName(std::string_view name) const
{
    if (!isAsciiBytes(name))
        return std::nullopt;
    if (bytes.size() > name.size())
        return false;
    if (!ignoringCase)
        return name.find(bytes) != std::string_view::npos;
    const size_t last = name.size() - bytes.size();
    for (size_t start = 0; start <= last; ++start) {
        size_t i = 0;
        while (i < bytes.size() && lowerAscii(name[start + i]) == bytes[i])
            ++i;
        if (i == bytes.size())
            return true;
    }
    return false;
}

const char* MetadataNameNeedle::nextCandidate(const char* from, const char* end) const
{
    // Setting bit 5 of a byte makes an upper-case letter lower case and turns no other byte
    // into a lower-case letter, so a letter is found in either case by one comparison. Sixty-
    // four bytes are compared at a time (as vectors where the processor has them); the byte
    // found is then sought in them one by one.
    const auto first = static_cast<unsigned char>(bytes.front());
    const bool eitherCase = ignoringCase && first >= 'a' && first <= 'z';
    const unsigned char caseBit = eitherCase ? 0x20 : 0;
    using Vector = unsigned char __attribute__((vector_size(16)));
    const Vector wanted = Vector {} + first;
    const Vector caseBits = Vector {} + caseBit;
    // A byte whose top bit is set in the answer: the first byte found (all bits set) or a
    // byte beyond ASCII (its own top bit).
    const auto candidates = [&](const char* at) {
        Vector read;
        std::memcpy(&read, at, sizeof read);
        return Vector((read | caseBits) == wanted) | read;
    };
    constexpr size_t stride = 4 * sizeof(Vector);
    constexpr uint64_t topBits = 0x8080808080808080;
    while (size_t(end - from) >= stride) {
        const Vector found = candidates(from) | candidates(from + 16) | candidates(from + 32) | candidates(from + 48);
        uint64_t halves[2];
        std::memcpy(halves, &found, sizeof halves);
        if ((halves[0] | halves[1]) & topBits)
            break;
        from += stride;
    }
    for (; from < end; ++from) {
        const auto c = static_cast<unsigned char>(*from);
        if (c >= 0x80 || (c | caseBit) == first)
            return from;
    }
    return end;
}

} // namespace qs
