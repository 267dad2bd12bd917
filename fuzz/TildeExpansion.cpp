// Feeds arbitrary bytes to the tilde expansion of typed paths: a text without a leading tilde
// comes back unchanged, and an expanded one keeps everything after its first "/".
#include "platform/foundation/TildeExpansion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::string expanded = qs::TildeExpansion::expandingTildeInPath(path);
    if (path.empty() || path[0] != '~') {
        if (expanded != path)
            std::abort();
        return 0;
    }
    const std::size_t slash = path.find('/');
    if (expanded != path && slash != std::string::npos) {
        const std::string rest = path.substr(slash);
        if (expanded.size() < rest.size() || expanded.compare(expanded.size() - rest.size(), rest.size(), rest) != 0)
            std::abort();
    }
    (void)qs::TildeExpansion::expandingTildeInPath(QString::fromUtf8(path.data(), qsizetype(path.size())));
    return 0;
}
