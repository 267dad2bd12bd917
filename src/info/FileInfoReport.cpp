#include "info/FileInfoReport.h"

#include "platform/files/MountTable.h"

#include <sys/statvfs.h>

namespace qs {

std::optional<FileInfoReport::Facts::Volume> FileInfoReport::Facts::readVolume(const FileURL& url)
{
    const std::optional<std::string> table = MountTable::read();
    if (!table)
        return std::nullopt;
    return readVolume(url, *table);
}

std::optional<FileInfoReport::Facts::Volume> FileInfoReport::Facts::readVolume(const FileURL& url, const std::string& mountTable)
{
    const std::string path = url.standardized().path();
    std::optional<std::string> type;
    // The mount on top is the one the path shows: the last of the table at that point.
    for (const MountEntry& entry : MountTable::parse(mountTable))
        if (entry.mountPoint == path)
            type = entry.fileSystemType;
    if (!type)
        return std::nullopt;
    struct statvfs facts {};
    if (::statvfs(path.c_str(), &facts) != 0 || facts.f_blocks == 0)
        return std::nullopt;
    const auto blockSize = int64_t(facts.f_frsize ? facts.f_frsize : facts.f_bsize);
    Volume volume;
    volume.format = type->empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(*type));
    volume.capacity = int64_t(facts.f_blocks) * blockSize;
    volume.available = int64_t(facts.f_bavail) * blockSize;
    return volume;
}

} // namespace qs
