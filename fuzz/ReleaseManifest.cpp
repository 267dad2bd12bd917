// Feeds arbitrary bytes to the release manifest decoder and its version numbers: decoding either
// refuses or returns a manifest that passes its own checks, and a version is never newer than
// itself.
#include "update/ReleaseManifest.h"
#include "update/UpdateSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qs::UpdateSettings settings {QStringLiteral("downloads.example.org"), QString(), QStringLiteral("1.0")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const qs::ReleaseManifest manifest = qs::ReleaseManifest::decode(bytes, settings);
        if (manifest.sizeBytes < 1 || manifest.sizeBytes > qs::ReleaseManifest::maximumSize
            || manifest.url.scheme() != QLatin1String("https") || !qs::ReleaseManifest::components(manifest.version))
            std::abort();
    } catch (const qs::UpdateError&) {
    }
    const QString text = QString::fromUtf8(bytes);
    const QString other = text.section(QLatin1Char(' '), 1);
    const QString first = text.section(QLatin1Char(' '), 0, 0);
    if (qs::ReleaseManifest::isNewer(first, first))
        std::abort();
    if (qs::ReleaseManifest::isNewer(first, other) && qs::ReleaseManifest::isNewer(other, first))
        std::abort();
    return 0;
}
