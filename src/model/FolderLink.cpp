/*
 * Swaps a link to a folder for the folder itself, and reads an item's folder and package flags
 * through that swap.
 */
#include "model/FolderLink.h"

#include "platform/files/FileStatus.h"
#include "platform/files/ResourceValues.h"

namespace qs::FolderLink {

namespace {

const ResourceKeys traitKeys = {ResourceKey::isDirectory, ResourceKey::isPackage, ResourceKey::isSymbolicLink};

Traits traitsOf(const ResourceValues& values)
{
    return {values.isDirectory.value_or(false), values.isPackage.value_or(false)};
}

} // namespace

FileURL target(const FileURL& url)
{
    // The link itself is examined here; following it would report the target's type, and no link
    // would ever be recognised.
    const auto status = readFileStatus(url.path(), FollowLinks::no);
    if (!status || !status->isSymbolicLink())
        return url;
    const auto resolved = resolvedRealPath(url.path());
    if (!resolved)
        return url;
    const auto targetStatus = readFileStatus(*resolved, FollowLinks::yes);
    if (!targetStatus || !targetStatus->isDirectory())
        return url;
    return FileURL::fromPath(*resolved, true);
}

std::optional<Traits> traits(const FileURL& url)
{
    const auto values = readResourceValues(url, traitKeys);
    if (!values)
        return std::nullopt;
    if (!values->isSymbolicLink.value_or(false))
        return traitsOf(*values);
    const FileURL resolved = target(url);
    // An unchanged path is how target answers for a broken link or one to a file, so the link's
    // own flags stand.
    if (resolved.path() == url.path())
        return traitsOf(*values);
    if (const auto targetValues = readResourceValues(resolved, traitKeys))
        return traitsOf(*targetValues);
    // The target resolved but could not be read, for instance because it has just vanished.
    return traitsOf(*values);
}

} // namespace qs::FolderLink
