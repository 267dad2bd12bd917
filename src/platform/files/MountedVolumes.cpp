#include "platform/files/MountedVolumes.h"

#include "platform/files/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qs {

namespace {

std::mutex rootsMutex;
std::vector<std::string>& configuredRoots()
{
    static std::vector<std::string> roots {"/media/", "/run/media/", "/mnt/"};
    return roots;
}

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().trimmed();
}

// udev writes unsafe bytes of a label as \xNN in its link names.
QString decodeLabel(const QString& linkName)
{
    QByteArray bytes = linkName.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

std::optional<QString> labelOfDevice(const QString& deviceName)
{
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    const QFileInfoList links = labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links)
        if (QFileInfo(link.symLinkTarget()).fileName() == deviceName)
            return decodeLabel(link.fileName());
    return std::nullopt;
}

} // namespace

bool MountedVolumes::isUserSpaceFileSystem(std::string_view type)
{
    return type == "fuse" || type == "fuseblk" || type.starts_with("fuse.");
}

MountedVolumes::MountedVolumes(TableSource source, DeviceProbe probe)
    : source_(std::move(source)), probe_(std::move(probe))
{
}

MountedVolumes::TableSource MountedVolumes::tableAt(std::string path)
{
    return [path = std::move(path)] { return MountTable::read(path); };
}

MountedVolumes::TableSource MountedVolumes::tableText(std::string text)
{
    return [text = std::move(text)]() -> std::optional<std::string> { return text; };
}

std::optional<std::vector<MountedVolume>> MountedVolumes::volumes() const
{
    const std::optional<std::string> text = source_ ? source_() : std::nullopt;
    if (!text)
        return std::nullopt;
    std::vector<MountedVolume> result;
    for (MountEntry& entry : MountTable::parse(*text)) {
        if (MountTable::isPseudoFileSystem(entry.fileSystemType))
            continue;
        const FileURL url = FileURL::fromPath(entry.mountPoint, true);
        std::erase_if(result, [&](const MountedVolume& earlier) { return earlier.url == url; });
        result.push_back({url, std::move(entry)});
    }
    return result;
}

std::optional<VolumeResourceValues> MountedVolumes::resourceValues(const MountedVolume& volume) const
{
    std::optional<VolumeResourceValues> values = probe_ ? probe_(volume.entry) : std::nullopt;
    if (values)
        values->isLocal = !MountTable::isNetworkFileSystem(volume.entry.fileSystemType);
    return values;
}

std::optional<VolumeResourceValues> MountedVolumes::systemProbe(const MountEntry& entry)
{
    // A network or FUSE file system answers through a server or a process that may hang, and a
    // look at its mount point would hang with it: the table says all that is known of a share,
    // and a FUSE volume's facts come from its device alone.
    VolumeResourceValues values;
    if (MountTable::isNetworkFileSystem(entry.fileSystemType))
        return values;
    if (!isUserSpaceFileSystem(entry.fileSystemType)) {
        struct stat status {};
        if (FileSystem::current().statAt(AT_FDCWD, entry.mountPoint.c_str(), &status, 0) != 0)
            return std::nullopt;
    }

    // /sys/dev/block/MAJOR:MINOR leads to the partition's node in the device tree; a USB drive
    // sits below a ".../usbN/..." node, and the whole disk says whether its medium is removable.
    // File systems in user space (NTFS through fuseblk) show an anonymous device number in
    // the table; their source names the real block device.
    unsigned major = entry.major;
    unsigned minor = entry.minor;
    struct stat device {};
    if (entry.source.starts_with("/dev/") && ::stat(entry.source.c_str(), &device) == 0 && S_ISBLK(device.st_mode)) {
        major = ::major(device.st_rdev);
        minor = ::minor(device.st_rdev);
    }
    const QString deviceLink = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    const QString devicePath = QFileInfo(deviceLink).canonicalFilePath();
    if (devicePath.isEmpty())
        return values;
    const bool isPartition = QFileInfo::exists(devicePath + QStringLiteral("/partition"));
    const QString diskPath = isPartition ? QFileInfo(devicePath).path() : devicePath;
    const bool isRemovable = readSmallFile(diskPath + QStringLiteral("/removable")) == QByteArray("1");
    const bool isOnUSB = devicePath.contains(QStringLiteral("/usb"));
    values.isInternal = !(isRemovable || isOnUSB);
    values.isEjectable = isRemovable || isOnUSB;
    values.name = labelOfDevice(QFileInfo(devicePath).fileName());
    return values;
}

std::vector<std::string> MountedVolumes::volumeRoots()
{
    std::lock_guard lock(rootsMutex);
    return configuredRoots();
}

void MountedVolumes::setVolumeRoots(std::vector<std::string> roots)
{
    for (std::string& root : roots)
        if (root.empty() || root.back() != '/')
            root.push_back('/');
    std::lock_guard lock(rootsMutex);
    configuredRoots() = std::move(roots);
}

bool MountedVolumes::isUnderVolumeRoot(const std::string& path)
{
    const std::vector<std::string> roots = volumeRoots();
    return std::any_of(roots.begin(), roots.end(),
        [&](const std::string& root) { return path.size() > root.size() && path.starts_with(root); });
}

} // namespace qs
