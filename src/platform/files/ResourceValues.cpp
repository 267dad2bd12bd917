#include "platform/files/ResourceValues.h"

#include "platform/files/ContentTypes.h"
#include "platform/files/Packages.h"
#include "platform/files/TagAttribute.h"

namespace qs {

std::optional<ResourceValues> readResourceValues(const FileURL& url, ResourceKeys keys, int* error)
{
    auto status = readFileStatus(url.path(), FollowLinks::no, error);
    if (!status)
        return std::nullopt;
    ResourceValues values;
    values.status = *status;
    const bool isPackage = status->isDirectory() && isPackageExtension(url.pathExtension());
    if (keys.contains(ResourceKey::isDirectory))
        values.isDirectory = status->isDirectory();
    if (keys.contains(ResourceKey::isPackage))
        values.isPackage = isPackage;
    if (keys.contains(ResourceKey::isSymbolicLink))
        values.isSymbolicLink = status->isSymbolicLink();
    if (keys.contains(ResourceKey::isRegularFile))
        values.isRegularFile = status->isRegular();
    if (keys.contains(ResourceKey::contentModificationDate))
        values.contentModificationDate = status->modificationDate;
    if (keys.contains(ResourceKey::fileSize) && !status->isDirectory())
        values.fileSize = status->size;
    if (keys.contains(ResourceKey::tagNames))
        values.tagNames = TagAttribute::read(url.path());
    if (keys.contains(ResourceKey::localizedTypeDescription))
        values.localizedTypeDescription = ContentTypes::kindDescription(url.lastPathComponent(), status->type, isPackage);
    if (keys.contains(ResourceKey::creationDate))
        values.creationDate = status->creationDate;
    if (keys.contains(ResourceKey::contentAccessDate))
        values.contentAccessDate = status->accessDate;
    return values;
}

} // namespace qs
