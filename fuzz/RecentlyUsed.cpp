// Reads arbitrary bytes as a recently-used list: every entry read is an absolute path.

#include "platform/spotlight/RecentlyUsed.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const qs::RecentlyUsedEntry& entry : qs::RecentlyUsed::parse(bytes))
        if (entry.path.empty() || entry.path.front() != '/')
            std::abort();
    return 0;
}
