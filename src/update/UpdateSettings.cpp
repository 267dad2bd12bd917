#include "update/UpdateSettings.h"

#include "platform/foundation/MainBundle.h"

namespace qs {

const UpdateSettings& UpdateSettings::installed()
{
    const std::optional<PlistValue>& info = MainBundle::runningInfo();
    static const UpdateSettings settings {MainBundle::string(info, "QuilleryUpdateHost").value_or(QString()).toLower(),
        MainBundle::string(info, "QuilleryUpdatePublicKey").value_or(QString()),
        MainBundle::shortVersion().value_or(QStringLiteral("0"))};
    return settings;
}

QUrl UpdateSettings::endpoint() const
{
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://") + host + QStringLiteral("/quillery/latest/release.json"));
}

namespace {

// The port a URL of the scheme reaches when it names none: an address that writes the
// default port out names the same place as one that leaves it away.
int defaultPort(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return 443;
    if (url.scheme() == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

bool UpdateSettings::isDownloadHost(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty() || host.isEmpty())
        return false;
    const QUrl downloadHost = endpoint();
    return url.host().toLower() == downloadHost.host().toLower()
        && url.port(defaultPort(url)) == downloadHost.port(defaultPort(downloadHost));
}

std::optional<QByteArray> UpdateSettings::publicKeyBytes() const
{
    const auto decoded = QByteArray::fromBase64Encoding(publicKey.trimmed().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace qs
