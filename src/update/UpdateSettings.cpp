#include "update/UpdateSettings.h"

#include "UpdateBuildSettings.h"
#include "platform/foundation/MainBundle.h"

namespace qs {

const UpdateSettings& UpdateSettings::build()
{
    static const UpdateSettings settings {QStringLiteral(QS_BUILD_UPDATE_HOST).toLower(),
        QStringLiteral(QS_BUILD_UPDATE_PUBLIC_KEY), MainBundle::shortVersion().value_or(QStringLiteral("0"))};
    return settings;
}

QUrl UpdateSettings::endpoint() const
{
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://") + host + QStringLiteral("/quillery/latest/release.json"));
}

bool UpdateSettings::isDownloadHost(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty() || host.isEmpty())
        return false;
    QString authority = url.host().toLower();
    if (url.port() != -1)
        authority += QLatin1Char(':') + QString::number(url.port());
    return authority == host.toLower();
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
