#pragma once

#include "platform/files/MountedVolumes.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/Tasks.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace qs {

// A mounted volume as the sidebar lists it.
struct VolumeEntry {
    FileURL url;              // the mount point, below one of the volume roots
    QString name;             // the volume's label, else the display name of the mount point
    bool isInternal = false;  // true only when the system says so
    bool isLocal = true;      // false only when the system says the data is elsewhere
    bool isEjectable = false; // ejectable, or a network volume (which can always be unmounted)

    friend bool operator==(const VolumeEntry&, const VolumeEntry&) = default;
};

// The sidebar's list of drives: which mounts qualify, their order and the names shown.
namespace VolumeListing {

// The volumes mounted below a volume root, in the order of the mount table. Reads the mount
// table and the devices: not on the main thread.
std::vector<VolumeEntry> mounted(const MountedVolumes& volumes = MountedVolumes());
// mounted() in the background; onResult gets the entries on the main thread while context lives.
TaskHandle mountedInBackground(QObject* context, std::function<void(std::vector<VolumeEntry>)> onResult,
    MountedVolumes volumes = MountedVolumes());
// Internal volumes, then external local ones, then network volumes; by name (digits by
// value, case ignored), then by mount path. Stable.
std::vector<VolumeEntry> ordered(std::vector<VolumeEntry> entries);
// The name to show for each mount point; later entries with a name already used get their
// mount folder's name in parentheses.
std::map<FileURL, QString> displayNames(const std::vector<VolumeEntry>& entries);

} // namespace VolumeListing

} // namespace qs
