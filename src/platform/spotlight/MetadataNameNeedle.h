#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qs {

// ASCII bytes that a name made only of ASCII must hold to match a name search (a literal
// `contains` on the name, folded by its options). A name with a byte beyond ASCII may match
// the term once decoded and folded ("quökka" holds "quokka" when diacritics are ignored), so
// the needle says nothing about such names. A search uses it to pass over a run of names
// stored one after the other without looking at each name apart.
struct MetadataNameNeedle {
    std::string bytes; // lower case when case is ignored
    bool ignoringCase = false;

    // Whether an ASCII name holds the needle; nothing when the name has a byte beyond ASCII.
    std::optional<bool> foundInAsciiName(std::string_view name) const;
    // Whether the name may match: it holds the needle, or a byte beyond ASCII.
    bool mayMatch(std::string_view name) const { return foundInAsciiName(name).value_or(true); }
    // The first byte in [from, end) where a name that may match can show: a byte beyond ASCII
    // or the needle's first byte (in either case when case is ignored); end when none is.
    // The needle is not empty.
    const char* nextCandidate(const char* from, const char* end) const;
};

} // namespace qs
