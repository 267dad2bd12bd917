#include "update/UpdateSettings.h"

#include "UpdateBuildSettings.h"
#include "platform/foundation/PropertyList.h"
#include "update/AppInstaller.h"

#include <QCoreApplication>
#include <QFile>

namespace qs {

namespace {

// Inside an .app folder the version is the one its Info.plist states ("0" without one);
// elsewhere (the build tree) the build's own.
QString runningVersionOfThisCopy()
{
    const auto app = AppInstaller::appFolderOf(QCoreApplication::applicationDirPath().toStdString());
    if (!app)
        return QStringLiteral(QS_BUILD_VERSION);
    QFile info(QString::fromStdString(*app + "/Contents/Info.plist"));
    if (!info.open(QIODevice::ReadOnly) || info.size() > (1 << 20))
        return QStringLiteral("0");
    const auto plist = PropertyList::read(info.readAll());
    const PlistValue* version = plist ? plist->find(QStringLiteral("CFBundleShortVersionString")) : nullptr;
    return version && version->get<QString>() ? *version->get<QString>() : QStringLiteral("0");
}

} // namespace

const UpdateSettings& UpdateSettings::build()
{
    static const UpdateSettings settings {QStringLiteral(QS_BUILD_UPDATE_HOST).toLower(),
        QStringLiteral(QS_BUILD_UPDATE_PUBLIC_KEY), runningVersionOfThisCopy()};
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
