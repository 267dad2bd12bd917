/*
 * Answers a request for an item's facts from a single status read that does not follow a final
 * link. Both entry points return nothing if that read fails; otherwise they hand the status to
 * valuesOf with a callback that reads tags the same way, by path or relative to the open folder.
 */
#include "platform/files/ResourceValues.h"

#include "platform/files/ContentTypes.h"
#include "platform/files/Packages.h"
#include "platform/files/TagAttribute.h"

namespace qs {

namespace {

// The keys' facts of the item at url, whose status was read; readTags reads its tag names.
template <typename ReadTags>
ResourceValues valuesOf(const FileURL& url, const FileStatus& status, ResourceKeys keys, ReadTags readTags)
{
    ResourceValues values;
    values.status = status;
    // Worked out whatever the keys, since the type description needs it too. A regular file named
    // "a.pages" is no package, nor is a link to "X.app", because the status is the link's own.
    const bool isPackage = status.isDirectory() && isPackageExtension(url.pathExtension());
    if (keys.contains(ResourceKey::isDirectory))
        values.isDirectory = status.isDirectory();
    if (keys.contains(ResourceKey::isPackage))
        values.isPackage = isPackage;
    if (keys.contains(ResourceKey::isSymbolicLink))
        values.isSymbolicLink = status.isSymbolicLink();
    if (keys.contains(ResourceKey::isRegularFile))
        values.isRegularFile = status.isRegular();
    if (keys.contains(ResourceKey::contentModificationDate))
        values.contentModificationDate = status.modificationDate;
    if (keys.contains(ResourceKey::fileSize) && !status.isDirectory())
        values.fileSize = status.size;
    // The callback runs only on request; an absent or unreadable attribute leaves tagNames empty
    // without failing the whole answer.
    if (keys.contains(ResourceKey::tagNames))
        values.tagNames = readTags();
    if (keys.contains(ResourceKey::localizedTypeDescription))
        values.localizedTypeDescription = ContentTypes::kindDescription(url.lastPathComponent(), status.type, isPackage, status.mode);
    if (keys.contains(ResourceKey::creationDate))
        values.creationDate = status.creationDate;
    if (keys.contains(ResourceKey::contentAccessDate))
        values.contentAccessDate = status.accessDate;
    return values;
}

} // namespace

std::optional<ResourceValues> readResourceValues(const FileURL& url, ResourceKeys keys, int* error)
{
    const auto status = readFileStatus(url.path(), FollowLinks::no, error);
    if (!status)
        return std::nullopt;
    return valuesOf(url, *status, keys, [&] { return TagAttribute::read(url.path()); });
}

std::optional<ResourceValues> readResourceValuesAt(int folderFd, const FileURL& url, ResourceKeys keys, int* error)
{
    // Held in a local because the status read and the tag callback both take its c_str(); the
    // callback runs before this function returns.
    const std::string name = url.lastPathComponent();
    const auto status = readFileStatusAt(folderFd, name.c_str(), FollowLinks::no, error);
    if (!status)
        return std::nullopt;
    // The full path goes along because readAt falls back to it when relative reads are unavailable
    // or the value outgrows its buffer.
    return valuesOf(url, *status, keys, [&] { return TagAttribute::readAt(folderFd, name.c_str(), url.path()); });
}

} // namespace qs
