// Reads arbitrary bytes as a text/uri-list, as a paste or a drop from another program would
// hand them over; every URL read must survive being written and read back unchanged.

#include "platform/appkit/Pasteboard.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<qs::FileURL> urls = qs::UriList::read(bytes);
    if (qs::UriList::read(qs::UriList::write(urls)) != urls) {
        std::fprintf(stderr, "a URL list changed on its way through write and read\n");
        std::abort();
    }
    return 0;
}
