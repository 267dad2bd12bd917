#include "views/DropRules.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/files/FileSystem.h"
#include "platform/files/MountTable.h"

#include <QDropEvent>
#include <QMimeData>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

namespace {

// The standardised path; most paths hold no dot segment and are taken as they are, which keeps
// a drag of 100,000 items cheap.
std::string standardPathOfDroppedItem(const FileURL& url)
{
    if (url.path().find("/.") == std::string::npos)
        return url.path();
    return url.standardized().path();
}

} // namespace

namespace DropRules {

std::function<const QObject*(const QDropEvent& event)> dragSourceOf = [](const QDropEvent& event) -> const QObject* {
    return event.source();
};

Qt::DropAction dropAction(DragOperation operation)
{
    switch (operation) {
    case DragOperation::copy:
        return Qt::CopyAction;
    case DragOperation::move:
        return Qt::MoveAction;
    case DragOperation::none:
        break;
    }
    return Qt::IgnoreAction;
}

DragOperation operation(const DragInfo& drag, bool sameVolume)
{
    const bool copyKey = drag.modifiers.testFlag(Qt::ControlModifier);
    const bool moveKey = drag.modifiers.testFlag(Qt::ShiftModifier);
    Qt::DropActions allowed = drag.allowed & (Qt::CopyAction | Qt::MoveAction);
    DragOperation wanted = DragOperation::copy;
    if (drag.source && allowed == Qt::DropActions() && moveKey) {
        allowed = Qt::CopyAction | Qt::MoveAction;
        wanted = copyKey ? DragOperation::copy : DragOperation::move;
    } else if (copyKey) {
        wanted = DragOperation::copy;
    } else if (moveKey || sameVolume) {
        wanted = DragOperation::move;
    }
    const auto allows = [&](DragOperation operation) {
        return allowed.testFlag(operation == DragOperation::copy ? Qt::CopyAction : Qt::MoveAction);
    };
    if (allows(wanted))
        return wanted;
    if (allows(DragOperation::copy))
        return DragOperation::copy;
    if (allows(DragOperation::move))
        return DragOperation::move;
    return DragOperation::none;
}

bool allAlreadyIn(const std::vector<FileURL>& urls, const FileURL& destination)
{
    const std::string folder = destination.standardized().path();
    // Most drops come from one folder: its standardised form is worked out once.
    std::string lastParent;
    bool lastMatched = false;
    for (const FileURL& url : urls) {
        const FileURL parent = url.deletingLastPathComponent();
        if (parent.path() == lastParent && !lastParent.empty()) {
            if (!lastMatched)
                return false;
            continue;
        }
        lastParent = parent.path();
        lastMatched = standardPathOfDroppedItem(parent) == folder;
        if (!lastMatched)
            return false;
    }
    return true;
}

} // namespace DropRules

DragVolumeAnswers::DragVolumeAnswers() : DragVolumeAnswers(&readDevice, &systemMountPoints) { }

DragVolumeAnswers::DragVolumeAnswers(DeviceReader devices, MountPoints mountPoints)
    : m_devices(std::move(devices)), m_mountPoints(std::move(mountPoints))
{
}

std::optional<dev_t> DragVolumeAnswers::readDevice(const std::string& path, bool followLinks)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, path.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status.st_dev;
}

std::unordered_set<std::string> DragVolumeAnswers::systemMountPoints()
{
    std::unordered_set<std::string> points;
    if (const std::optional<std::string> text = MountTable::read())
        for (MountEntry& entry : MountTable::parse(*text))
            points.insert(std::move(entry.mountPoint));
    return points;
}

void DragVolumeAnswers::readDraggedItems(const DragInfo& drag)
{
    std::set<dev_t> devices;
    m_urls = drag.urls;
    m_draggedPaths.clear();
    m_itemFolders.clear();
    const std::unordered_set<std::string> mountPoints = m_mountPoints ? m_mountPoints() : std::unordered_set<std::string> {};
    std::unordered_map<std::string_view, std::optional<dev_t>> folders;
    std::vector<std::string> dottedPaths;
    for (const FileURL& url : *m_urls) {
        const std::string& path = url.path();
        const size_t slash = path.rfind('/');
        const std::string_view folder = slash == 0 ? std::string_view(path).substr(0, 1) : std::string_view(path).substr(0, slash);
        if (path.find("/.") == std::string::npos) {
            m_draggedPaths.insert(path);
        } else {
            dottedPaths.push_back(url.standardized().path());
        }
        std::optional<dev_t> device;
        if (!mountPoints.empty() && mountPoints.count(path)) {
            device = m_devices(path, false);
        } else {
            auto found = folders.find(folder);
            if (found == folders.end()) {
                found = folders.emplace(folder, m_devices(std::string(folder), true)).first;
                m_itemFolders.insert(standardPathOfDroppedItem(FileURL::fromPath(std::string(folder), true)));
            }
            device = found->second;
        }
        // Items whose status cannot be read do not count.
        if (device)
            devices.insert(*device);
    }
    // The few paths with dot segments are kept in their standard form, alive with the answers.
    if (!dottedPaths.empty()) {
        auto standardized = std::make_shared<std::vector<FileURL>>();
        for (std::string& path : dottedPaths)
            standardized->push_back(FileURL::fromPath(std::move(path)));
        m_standardizedDotted = standardized;
        for (const FileURL& url : *standardized)
            m_draggedPaths.insert(url.path());
    }
    m_itemDevices = std::move(devices);
}

const DragVolumeAnswers::Answer& DragVolumeAnswers::answer(const DragInfo& drag, const FileURL& destination)
{
    if (drag.sequence != sequence || !m_itemDevices) {
        sequence = drag.sequence;
        byDestination.clear();
        readDraggedItems(drag);
    }
    const std::string path = destination.standardized().path();
    if (const auto found = byDestination.find(path); found != byDestination.end())
        return found->second;

    Answer answer;
    if (!m_itemDevices->empty()) {
        const std::optional<dev_t> device = m_devices(path, true);
        answer.sameVolume = !device || (m_itemDevices->size() == 1 && *m_itemDevices->begin() == *device);
    }
    answer.allAlreadyIn = m_itemFolders.empty() || (m_itemFolders.size() == 1 && *m_itemFolders.begin() == path);
    // The destination or one of its enclosing folders was dragged.
    for (FileURL folder = destination.standardized();; folder = folder.deletingLastPathComponent()) {
        if (m_draggedPaths.count(folder.path())) {
            answer.insideDragged = true;
            break;
        }
        if (folder.isRoot() || folder.path().empty())
            break;
    }
    return byDestination.emplace(path, answer).first->second;
}

std::shared_ptr<const std::vector<FileURL>> DroppedURLCache::urls(const QMimeData* data, quint64 sequence)
{
    if (m_urls && data == m_data && sequence == m_sequence)
        return m_urls;
    m_data = data;
    m_sequence = sequence;
    return urls(data ? data->data(UriList::mimeType) : QByteArray());
}

std::shared_ptr<const std::vector<FileURL>> DroppedURLCache::urls(const QByteArray& uriList)
{
    if (!m_urls || uriList != m_list) {
        m_list = uriList;
        m_urls = std::make_shared<const std::vector<FileURL>>(UriList::read(uriList));
    }
    return m_urls;
}

} // namespace qs
