// Feeds arbitrary typed text to the server-address parser: it never crashes, and an accepted
// address reads as a URL of one of the known schemes, in lower case, with a server name
// without blanks.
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
    // The address keeps what was typed; it must still read as a URL of a known scheme, in
    // lower case, naming a server without blanks.
    const QString& address = std::get<QString>(parsed);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = address.left(address.indexOf(QLatin1Char(':')));
    if (!url.isValid() || scheme != scheme.toLower() || !qs::ServerAddress::schemes().contains(scheme))
        std::abort();
    const QString host = url.host();
    if (host.isEmpty())
        std::abort();
    for (const QChar c : host)
        if (c.isSpace())
            std::abort();
    return 0;
}
