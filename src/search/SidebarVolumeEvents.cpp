#include "search/SidebarVolumeEvents.h"

#include "platform/files/MountTableWatcher.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"

#include <QVariant>

#include <algorithm>

namespace qs {

std::vector<std::pair<QString, FileURL>> SidebarVolumeEvents::changes(
    const std::vector<VolumeEntry>& before, const std::vector<VolumeEntry>& after)
{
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
    if (events)
        return;
    events = new SidebarVolumeEvents;
    events->m_watcher = std::make_unique<MountTableWatcher>();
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
    VolumeListing::mountedInBackground(this, [this](std::vector<VolumeEntry> volumes) {
        // The first read only learns what is mounted at launch.
        if (std::exchange(m_seeded, true))
            for (const auto& [name, url] : changes(m_known, volumes))
                NotificationCenter::defaultCenter().post(
                    name, nullptr, {{QStringLiteral("url"), QString::fromStdString(url.path())}});
        m_known = std::move(volumes);
        m_reading = false;
        if (std::exchange(m_readAgain, false))
            tableChanged();
    });
}

} // namespace qs
