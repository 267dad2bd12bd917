// Feeds arbitrary typed text to the server-address parser: it never crashes, and an accepted
// address has one of the known schemes in lower case and a server name without blanks.
#include "model/ServerAddress.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = qs::ServerAddress::parse(typed);
    if (const auto* failure = std::get_if<qs::ServerAddress::Failure>(&parsed)) {
        if (failure->informativeText().isEmpty())
            std::abort();
        return 0;
    }
    const QUrl& url = std::get<QUrl>(parsed);
    if (!url.isValid() || !qs::ServerAddress::schemes().contains(url.scheme()))
        std::abort();
    const QString host = url.host();
    if (host.isEmpty())
        std::abort();
    for (const QChar c : host)
        if (c.isSpace())
            std::abort();
    return 0;
}
