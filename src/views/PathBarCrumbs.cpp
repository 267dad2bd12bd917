#include "views/PathBarCrumbs.h"

#include "model/ICloudDrive.h"
#include "platform/files/MountedVolumes.h"

#include <algorithm>

namespace qs::PathBarCrumbs {

namespace {

bool crumbSamePath(const FileURL& a, const FileURL& b)
{
    return a.path() == b.path();
}

// Whether the folder is an app's iCloud Documents folder: named Documents, two levels below
// the containers folder.
bool isAppDocumentsStop(const FileURL& folder)
{
    return folder.lastPathComponent() == "Documents"
        && crumbSamePath(folder.deletingLastPathComponent().deletingLastPathComponent(), ICloudDrive::containersURL());
}

} // namespace

std::vector<FileURL> folderChain(const FileURL& directory)
{
    std::vector<FileURL> chain {directory};
    const FileURL iCloudRoot = ICloudDrive::documentsURL();
    FileURL current = directory;
    while (!crumbSamePath(current, iCloudRoot) && !isAppDocumentsStop(current) && current.pathComponents().size() >= 2) {
        current = current.deletingLastPathComponent().asDirectory();
        chain.push_back(current);
    }
    if (ICloudDrive::isAppContainerDocuments(current))
        chain.push_back(iCloudRoot);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

QString crumbName(const FileURL& folder, const std::optional<QString>& rootVolumeLabel)
{
    if (folder.isRoot())
        return rootVolumeLabel && !rootVolumeLabel->isEmpty() ? *rootVolumeLabel : rootFallbackName;
    if (std::optional<QString> appName = ICloudDrive::displayName(folder))
        return *appName;
    return folder.lastPathComponentDisplay();
}

std::optional<QString> readRootVolumeLabel()
{
    const MountedVolumes mounted;
    const std::optional<std::vector<MountedVolume>> volumes = mounted.volumes();
    if (!volumes)
        return std::nullopt;
    for (const MountedVolume& volume : *volumes)
        if (volume.url.isRoot())
            if (const std::optional<VolumeResourceValues> values = mounted.resourceValues(volume))
                return values->name;
    return std::nullopt;
}

} // namespace qs::PathBarCrumbs
