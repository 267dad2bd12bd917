#pragma once

#include "platform/files/MountTable.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// What the system says about a mounted volume; every value may be absent.
struct VolumeResourceValues {
    std::optional<QString> name;    // the file system's label
    std::optional<bool> isInternal; // on a device built into the machine
    std::optional<bool> isLocal;    // its data is on this machine
    std::optional<bool> isEjectable;

    friend bool operator==(const VolumeResourceValues&, const VolumeResourceValues&) = default;
};

// One volume of the mount table that is not hidden.
struct MountedVolume {
    FileURL url; // the mount point
    MountEntry entry;
};

// The mounted volumes as the system lists them: the mount table (a file, or text in tests)
// without its pseudo file systems, and the resource values of each volume read from the
// kernel's device tree (sysfs) and the label links udev keeps in /dev/disk/by-label. Reading
// them touches the disk: the interface asks in the background (VolumeListing).
class MountedVolumes {
public:
    using TableSource = std::function<std::optional<std::string>()>;
    // The device facts of one mount (label, internal, ejectable); nothing when they cannot be
    // read at all. Whether the volume is local comes from the table's file system type.
    using DeviceProbe = std::function<std::optional<VolumeResourceValues>(const MountEntry&)>;

    explicit MountedVolumes(TableSource source = tableAt(MountTable::systemPath), DeviceProbe probe = systemProbe);

    static TableSource tableAt(std::string path);
    static TableSource tableText(std::string text);
    // Never looks at the mount point of a network or FUSE file system (see below), so it
    // cannot hang on one; it still reads the device tree, so call it off the main thread.
    static std::optional<VolumeResourceValues> systemProbe(const MountEntry& entry);
    // File systems in user space ("fuse", "fuseblk", "fuse.sshfs", ...): served by a process
    // that may stop answering.
    static bool isUserSpaceFileSystem(std::string_view type);

    // Volumes in table order, pseudo file systems left out; where one mount point appears
    // twice the later mount (the one on top) stands in place of the earlier. Nothing when the
    // table cannot be read.
    std::optional<std::vector<MountedVolume>> volumes() const;
    std::optional<VolumeResourceValues> resourceValues(const MountedVolume& volume) const;

    // The folders under which removable and network drives are mounted here, each ending in
    // "/". A platform setting: the automounter's /media/ and /run/media/, and /mnt/ for mounts
    // made by hand.
    static std::vector<std::string> volumeRoots();
    static void setVolumeRoots(std::vector<std::string> roots);
    // Whether the path lies strictly below one of the volume roots.
    static bool isUnderVolumeRoot(const std::string& path);

private:
    TableSource source_;
    DeviceProbe probe_;
};

} // namespace qs
