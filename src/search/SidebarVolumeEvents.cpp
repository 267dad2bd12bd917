/*
 * Turns changes of the mount table into mount, unmount and rename notifications. startWatching
 * creates one instance for the process and takes a first reading; after that the watcher's
 * callback leads to tableChanged, which reads and parses the table in a background task and hands
 * the result to a second function. That function compares it with the volumes and mount points
 * remembered from the reading before, posts the differences and then replaces what is remembered.
 * Two flags, one for a running read and one for a pending change, keep reads from overlapping.
 */
#include "search/SidebarVolumeEvents.h"

#include "platform/files/MountTable.h"
#include "platform/files/MountTableWatcher.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"

#include <QVariant>

#include <algorithm>

namespace qs {

std::vector<std::pair<QString, FileURL>> SidebarVolumeEvents::changes(
    const std::vector<VolumeEntry>& before, const std::vector<VolumeEntry>& after)
{
    // Volumes are matched by URL alone; the name plays no part, which is what lets the last loop
    // tell a rename from an unmount followed by a mount.
    const auto find = [](const std::vector<VolumeEntry>& list, const FileURL& url) {
        return std::find_if(list.begin(), list.end(), [&](const VolumeEntry& entry) { return entry.url == url; });
    };
    std::vector<std::pair<QString, FileURL>> result;
    for (const VolumeEntry& old : before)
        if (find(after, old.url) == after.end())
            result.emplace_back(didUnmount, old.url);
    for (const VolumeEntry& now : after)
        if (find(before, now.url) == before.end())
            result.emplace_back(didMount, now.url);
    // Example: going from /media/a "A" to /media/a "B" and /media/b "C" gives didMount for
    // /media/b, then didRename for /media/a.
    for (const VolumeEntry& now : after)
        if (const auto old = find(before, now.url); old != before.end() && old->name != now.name)
            result.emplace_back(didRename, now.url);
    return result;
}

SidebarVolumeEvents::SidebarVolumeEvents() = default;
SidebarVolumeEvents::~SidebarVolumeEvents() = default;

void SidebarVolumeEvents::startWatching()
{
    static SidebarVolumeEvents* events = nullptr;
    // Later calls do nothing. The instance is never deleted, so the pointers its callbacks use
    // stay valid.
    if (events)
        return;
    events = new SidebarVolumeEvents;
    events->m_watcher = std::make_unique<MountTableWatcher>();
    // The callback is in place before the first reading starts, so a change during that reading is
    // noted for another one.
    events->m_watcher->onChange = [] { events->tableChanged(); };
    events->tableChanged();
}

void SidebarVolumeEvents::tableChanged()
{
    // One read at a time; a change during a read is read once more after it.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    struct Read {
        std::vector<VolumeEntry> volumes;
        std::set<std::string> mountPoints;
    };
    Tasks::shared().run(
        this,
        [](const CancellationToken&) {
            Read read;
            // One reading of the table answers both: the sidebar's drives and every mount.
            const std::optional<std::string> table = MountTable::read();
            if (!table)
                return read;
            read.volumes = VolumeListing::mounted(MountedVolumes(MountedVolumes::tableText(*table)));
            for (const MountEntry& entry : MountTable::parse(*table))
                read.mountPoints.insert(entry.mountPoint);
            return read;
        },
        [this](Read read) {
            // The first read only learns what is mounted at launch.
            if (std::exchange(m_seeded, true)) {
                std::vector<std::pair<QString, FileURL>> posted = changes(m_known, read.volumes);
                // Any other file system that went away may have held a pane's folder too.
                for (const std::string& point : m_knownMountPoints)
                    if (!read.mountPoints.count(point)) {
                        const FileURL url = FileURL::fromPath(point, true);
                        // A listed drive that went away is already among the changes; without this
                        // test its unmount would be posted twice.
                        if (std::none_of(posted.begin(), posted.end(), [&](const auto& change) { return change.second == url; }))
                            posted.emplace_back(didUnmount, url);
                    }
                for (const auto& [name, url] : posted)
                    NotificationCenter::defaultCenter().post(
                        name, nullptr, {{QStringLiteral("url"), QByteArray::fromStdString(url.path())}});
            }
            m_known = std::move(read.volumes);
            m_knownMountPoints = std::move(read.mountPoints);
            // Cleared before the call below: with the flag still set, tableChanged would only note
            // another change and return, and no read would start again. Several changes during one
            // read lead to a single further read.
            m_reading = false;
            if (std::exchange(m_readAgain, false))
                tableChanged();
        });
}

} // namespace qs
