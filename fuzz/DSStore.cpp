// Feeds arbitrary bytes to the .DS_Store reader; whatever it accepts must survive a rewrite:
// serialising the records and reading them back gives the same list.
#include "settings/DSStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto records = qs::DSStore::parse(file);
    if (!records)
        return 0;
    // A list the writer cannot hold (a record above a page, too many blocks) is refused as a
    // whole; anything it writes must read back unchanged.
    const auto rewritten = qs::DSStore::serialize(*records);
    if (rewritten && qs::DSStore::parse(*rewritten) != records)
        std::abort();
    return 0;
}
