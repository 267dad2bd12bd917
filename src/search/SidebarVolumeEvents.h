#pragma once

#include "model/VolumeListing.h"

#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qs {

class MountTableWatcher;

// The workspace's volume notifications, posted on the default notification centre on the
// main thread with the volume's mount point as the "url" value (the path's bytes): a change of the mount table
// is read in the background and compared with the volumes known before. A mount point that
// appears was mounted, one that went away was unmounted, and one that shows a new label was
// renamed. Unmounts are told of every file system, not only the drives the sidebar lists: a
// pane's folder may lie on any of them.
class SidebarVolumeEvents : public QObject {
    Q_OBJECT
public:
    static inline const QString didMount = QStringLiteral("QuillstackWorkspaceDidMount");
    static inline const QString didUnmount = QStringLiteral("QuillstackWorkspaceDidUnmount");
    static inline const QString didRename = QStringLiteral("QuillstackWorkspaceDidRename");

    // The notifications for going from one list of volumes to the next, in order: unmounts,
    // mounts, renames.
    static std::vector<std::pair<QString, FileURL>> changes(
        const std::vector<VolumeEntry>& before, const std::vector<VolumeEntry>& after);

    // Starts watching the system's mount table once per process (nothing in tests that never
    // call it).
    static void startWatching();

private:
    SidebarVolumeEvents();
    ~SidebarVolumeEvents() override;
    void tableChanged();
    std::unique_ptr<MountTableWatcher> m_watcher;
    std::vector<VolumeEntry> m_known;
    std::set<std::string> m_knownMountPoints; // of every file system, drive or not
    bool m_seeded = false;
    bool m_reading = false;
    bool m_readAgain = false;
};

} // namespace qs
