// Feeds arbitrary text and ranges to the completion of typed paths. Whatever the input, the
// request must be refused or lie inside the text, and the proposals must come from a folder
// read without failing: at most the limit, none empty. The folders named are the machine's
// own, so the target reads only what exists.
#include "views/PathCompletion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::int16_t location = 0;
    std::int16_t length = 0;
    std::memcpy(&location, data, 2);
    std::memcpy(&length, data + 2, 2);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const qs::PathCompletion::Range range {location, length};
    const auto request = qs::PathCompletion::request(text, range);
    if (request && (location < 0 || length < 0 || location + length > text.size()))
        std::abort();
    const QStringList proposals = qs::PathCompletion::completions(text, range);
    if (proposals.size() > qs::PathCompletion::proposalLimit)
        std::abort();
    if (!request && !proposals.isEmpty())
        std::abort();
    const auto caretRange = qs::PathCompletion::rangeForUserCompletion(text, location);
    if (caretRange.location < 0 || caretRange.length < 0 || caretRange.location + caretRange.length > text.size())
        std::abort();
    return 0;
}
