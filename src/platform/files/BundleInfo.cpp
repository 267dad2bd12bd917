#include "platform/files/BundleInfo.h"

#include <QFile>

namespace qs {

namespace {

// Where bundles keep their information list, in the order they are tried.
constexpr const char* infoListLocations[] = {"Contents/Info.plist", "Resources/Info.plist", "Info.plist"};

// An information list is a few kilobytes; a bigger file is not one we read whole.
constexpr qint64 maximumInfoListSize = 4 * 1024 * 1024;

std::optional<QByteArray> readSmallFile(const std::string& path)
{
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumInfoListSize)
        return std::nullopt;
    return file.readAll();
}

} // namespace

std::optional<PlistValue> bundleInfoDictionary(const FileURL& bundle)
{
    for (const char* location : infoListLocations) {
        const auto data = readSmallFile(bundle.path() + "/" + location);
        if (!data)
            continue;
        auto value = PropertyList::read(*data);
        if (value && value->is<PlistDictionary>())
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qs
