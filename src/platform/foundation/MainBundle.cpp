#include "platform/foundation/MainBundle.h"

#include "platform/files/BundleInfo.h"

#include <QCoreApplication>
#include <QFile>

namespace qs::MainBundle {

std::optional<PlistValue> infoDictionary()
{
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        return std::nullopt;
    return bundleInfoDictionary(FileURL::fromPath(QFile::encodeName(folder).toStdString(), true));
}

std::optional<QString> string(const std::optional<PlistValue>& info, const char* key)
{
    if (!info)
        return std::nullopt;
    const PlistValue* value = info->find(QString::fromLatin1(key));
    if (!value || !value->is<QString>())
        return std::nullopt;
    return *value->get<QString>();
}

} // namespace qs::MainBundle
