/*
 * Decides what a drop may do, and answers questions about a drag without waiting for the disk. The
 * functions of DropRules work from values at hand, while DragVolumeAnswers keeps state for one
 * drag: a question with a new sequence number resets it and starts a read of the items' devices,
 * and a new destination starts a read of its own. What paths alone can tell is answered at once;
 * sameVolume follows when both reads are in, and onAnswered reports it. DroppedURLCache spares
 * repeated events from parsing the same list again.
 */
#include "views/DropRules.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/files/FileSystem.h"
#include "platform/files/MountTable.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

namespace {

// The standardised path; most paths hold no dot segment and are taken as they are, which keeps
// a drag of 100,000 items cheap.
std::string standardPathOfDroppedItem(const FileURL& url)
{
    // The test is deliberately coarse: "/a/./b" needs the work, and a hidden name such as
    // "/a/.config" merely takes the slower way to the same path.
    if (url.path().find("/.") == std::string::npos)
        return url.path();
    return url.standardized().path();
}

} // namespace

namespace DropRules {

// A variable and not a plain function, so that it can be replaced. Qt gives a null source for a
// drag from another application.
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

// Control asks for a copy and wins over Shift, which asks for a move. With neither key, items move
// within one volume and are copied otherwise; a volume not known yet counts as different, so the
// answer may turn from copy to move during the drag.
DragOperation operation(const DragInfo& drag, std::optional<bool> sameVolume)
{
    const bool copyKey = drag.modifiers.testFlag(Qt::ControlModifier);
    const bool moveKey = drag.modifiers.testFlag(Qt::ShiftModifier);
    Qt::DropActions allowed = drag.allowed & (Qt::CopyAction | Qt::MoveAction);
    DragOperation wanted = DragOperation::copy;
    // A drag with a known source that arrives with neither action allowed while Shift is held gets
    // both back. Otherwise the tests below would all fail and the drop would be refused.
    if (drag.source && allowed == Qt::DropActions() && moveKey) {
        allowed = Qt::CopyAction | Qt::MoveAction;
        wanted = copyKey ? DragOperation::copy : DragOperation::move;
    } else if (copyKey) {
        wanted = DragOperation::copy;
    } else if (moveKey || sameVolume.value_or(false)) {
        wanted = DragOperation::move;
    }
    const auto allows = [&](DragOperation operation) {
        return allowed.testFlag(operation == DragOperation::copy ? Qt::CopyAction : Qt::MoveAction);
    };
    // The wish gives way to what the source allows: a move wanted on the same volume becomes a
    // copy when only copying is offered, and with nothing offered the drop is refused.
    if (allows(wanted))
        return wanted;
    if (allows(DragOperation::copy))
        return DragOperation::copy;
    if (allows(DragOperation::move))
        return DragOperation::move;
    return DragOperation::none;
}

// True for an empty list. The first item from another folder ends the search.
bool allAlreadyIn(const std::vector<FileURL>& urls, const FileURL& destination)
{
    const std::string folder = destination.standardized().path();
    // Most drops come from one folder: its standardised form is worked out once.
    std::string lastParent;
    bool lastMatched = false;
    for (const FileURL& url : urls) {
        const FileURL parent = url.deletingLastPathComponent();
        // The empty string is the state before the first item, so it must not count as a folder
        // already compared.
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

namespace {

// The devices of dropped items: the device of each item's folder, read once per folder, and a
// mount point's own device. Items whose status cannot be read do not count.
std::set<dev_t> readItemDevices(const std::vector<FileURL>& urls, const DragVolumeAnswers::DeviceReader& devices,
                                const std::unordered_set<std::string>& mountPoints)
{
    std::set<dev_t> found;
    // The keys are views, not copies, so the path strings they point into must stay alive as long
    // as the map.
    std::unordered_map<std::string_view, std::optional<dev_t>> folders;
    for (const FileURL& url : urls) {
        const std::string& path = url.path();
        std::optional<dev_t> device;
        // The folder of a mount point lies on another device: for "/mnt/disk" the folder "/mnt"
        // would name the volume that holds the mount point, not the one mounted there.
        if (!mountPoints.empty() && mountPoints.count(path)) {
            device = devices(path, false);
        } else {
            const size_t slash = path.rfind('/');
            // For "/etc" the last slash is at 0, and cutting there would leave an empty path, so
            // the root's single character is kept.
            const std::string_view folderPath = slash == 0 ? std::string_view(path).substr(0, 1) : std::string_view(path).substr(0, slash);
            auto [folder, added] = folders.try_emplace(folderPath);
            // A failed read is stored as well, so an unreadable folder is asked once and not again
            // for each item in it.
            if (added)
                folder->second = devices(std::string(folderPath), true);
            device = folder->second;
        }
        if (device)
            found.insert(*device);
    }
    return found;
}

void runInBackground(std::function<void()> read, std::function<void()> apply)
{
    Tasks::shared().run(
        qApp, [read = std::move(read)](const CancellationToken&) { read(); }, [apply = std::move(apply)] { apply(); });
}

} // namespace

// Runs both halves within the call. With this runner the items' devices are in before the
// destination is read, so answer returns with sameVolume already set.
void DragVolumeAnswers::runNow(std::function<void()> read, std::function<void()> apply)
{
    read();
    apply();
}

DragVolumeAnswers::DragVolumeAnswers() : DragVolumeAnswers(&readDevice, &systemMountPoints, &runInBackground) { }

DragVolumeAnswers::DragVolumeAnswers(DeviceReader devices, MountPoints mountPoints, Runner runner)
    : m_devices(std::move(devices)), m_mountPoints(std::move(mountPoints)), m_runner(std::move(runner))
{
}

std::optional<dev_t> DragVolumeAnswers::readDevice(const std::string& path, bool followLinks)
{
    struct stat status {};
    // Without following links, the device is that of the link itself and not of what it leads to.
    if (FileSystem::current().statAt(AT_FDCWD, path.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status.st_dev;
}

std::unordered_set<std::string> DragVolumeAnswers::systemMountPoints()
{
    std::unordered_set<std::string> points;
    // When the mount table cannot be read the set stays empty, and items are then judged by their
    // folders alone.
    if (const std::optional<std::string> text = MountTable::read())
        for (MountEntry& entry : MountTable::parse(*text))
            points.insert(std::move(entry.mountPoint));
    return points;
}

// Drops what was known about the previous drag, collects the distinct folders of the items and
// starts the read of their devices. References returned by answer before this point are no longer
// valid.
void DragVolumeAnswers::beginDrag(const DragInfo& drag)
{
    sequence = drag.sequence;
    byDestination.clear();
    m_destinationDevices.clear();
    m_itemDevices.reset();
    m_urls = drag.urls;
    m_itemFolders.clear();
    m_standardizedDotted.reset();
    // Raising the number disowns reads still under way: one started under 5 finds 6 when it comes
    // back and is dropped.
    const quint64 generation = ++*m_generation;

    std::vector<FileURL> dotted;
    std::unordered_set<std::string_view> folders;
    for (const FileURL& url : *m_urls) {
        const std::string& path = url.path();
        const size_t slash = path.rfind('/');
        const std::string_view folderPath = slash == 0 ? std::string_view(path).substr(0, 1) : std::string_view(path).substr(0, slash);
        if (path.find("/.") != std::string::npos)
            dotted.push_back(url.standardized());
        // The set of raw folder paths lets the standard form be worked out once per folder,
        // however many items share it.
        if (folders.insert(folderPath).second)
            m_itemFolders.insert(standardPathOfDroppedItem(FileURL::fromPath(std::string(folderPath), true)));
    }
    // The few paths with dot segments are kept in their standard form, alive with the answers.
    if (!dotted.empty())
        m_standardizedDotted = std::make_shared<const std::vector<FileURL>>(std::move(dotted));

    // The result lives in shared storage, and the reading half captures copies and not this
    // object, so the object may be destroyed while the disk is still being asked.
    auto read = std::make_shared<std::set<dev_t>>();
    m_runner(
        [read, urls = m_urls, devices = m_devices, mountPoints = m_mountPoints] {
            *read = readItemDevices(*urls, devices, mountPoints ? mountPoints() : std::unordered_set<std::string> {});
        },
        [this, weak = std::weak_ptr<quint64>(m_generation), generation, read] {
            // The lock fails once this object is gone, so it must come before any member is
            // touched.
            const std::shared_ptr<quint64> alive = weak.lock();
            if (!alive || *alive != generation)
                return;
            m_itemDevices = std::move(*read);
            settleAnswers();
        });
}

bool DragVolumeAnswers::isInsideDragged(const std::string& destination) const
{
    // Only a destination below one of the items' folders can be, or lie in, a dragged item, so
    // the items' own folder and places elsewhere cost nothing.
    const bool belowAFolder = std::any_of(m_itemFolders.begin(), m_itemFolders.end(), [&](const std::string& folder) {
        // The slash test keeps "/a/bc" from counting as below "/a/b"; the root already ends in its
        // slash and needs no such test.
        return destination.size() > folder.size() && destination.starts_with(folder)
            && (folder == "/" || destination[folder.size()] == '/');
    });
    if (!belowAFolder)
        return false;
    // The destination and its enclosing folders have one length each: an item is compared
    // byte for byte only when its path has one of those lengths.
    std::unordered_map<size_t, std::string_view> enclosing {{1, "/"}};
    // For "/home/a/docs/x" this adds the lengths 14, 12, 7 and 5, with 1 for the root already
    // there. A dragged "/home/a/docs" has length 12 and equals that entry, so the destination is
    // inside it. The destination itself is included, so dropping an item onto itself counts too.
    for (size_t end = destination.size(); end != std::string::npos && end > 1; end = destination.rfind('/', end - 1))
        enclosing.emplace(end, std::string_view(destination).substr(0, end));
    const auto isEnclosing = [&](const std::string& path) {
        const auto found = enclosing.find(path.size());
        return found != enclosing.end() && found->second == path;
    };
    if (m_standardizedDotted
        && std::any_of(m_standardizedDotted->begin(), m_standardizedDotted->end(),
            [&](const FileURL& url) { return isEnclosing(url.path()); }))
        return true;
    return std::any_of(m_urls->begin(), m_urls->end(), [&](const FileURL& url) { return isEnclosing(url.path()); });
}

// Called when either read comes back, in whichever order. Nothing is settled before the items'
// devices are in, and a destination still being read is passed over until its own answer calls
// this again.
void DragVolumeAnswers::settleAnswers()
{
    if (!m_itemDevices)
        return;
    bool answered = false;
    for (auto& [path, answer] : byDestination) {
        const auto device = m_destinationDevices.find(path);
        // An answer already given stays as it is, so onAnswered is called only when something new
        // was settled.
        if (answer.sameVolume || device == m_destinationDevices.end())
            continue;
        // A destination whose status cannot be read, and a drag of nothing readable, count as one volume.
        answer.sameVolume = m_itemDevices->empty() || !device->second
            || (m_itemDevices->size() == 1 && *m_itemDevices->begin() == *device->second);
        // Items on devices 8 and 9 do not share a volume with a destination on 8, as a single
        // common device is required; items on 8 alone do.
        answered = true;
    }
    // Called once after the loop, however many answers were settled, so a handler that asks about
    // a new destination does not change the map while it is walked.
    if (answered && onAnswered)
        onAnswered();
}

// Returns at once, with sameVolume possibly still empty. The reference points into the stored
// answers, so a later settling shows through it until the next drag clears them.
const DragVolumeAnswers::Answer& DragVolumeAnswers::answer(const DragInfo& drag, const FileURL& destination)
{
    if (drag.sequence != sequence || !m_urls)
        beginDrag(drag);
    const std::string path = destination.standardized().path();
    if (const auto found = byDestination.find(path); found != byDestination.end())
        return found->second;

    Answer& answer = byDestination[path];
    // The distinct folders gathered at the start of the drag make this a single comparison: items
    // from two folders cannot all be in the destination already.
    answer.allAlreadyIn = m_itemFolders.empty() || (m_itemFolders.size() == 1 && *m_itemFolders.begin() == path);
    answer.insideDragged = isInsideDragged(path);
    auto read = std::make_shared<std::optional<dev_t>>();
    // Started after the two fields above are filled, because a runner that works at once may call
    // onAnswered before this call returns.
    m_runner([read, path, devices = m_devices] { *read = devices(path, true); },
        [this, weak = std::weak_ptr<quint64>(m_generation), generation = *m_generation, read, path] {
            const std::shared_ptr<quint64> alive = weak.lock();
            if (!alive || *alive != generation)
                return;
            m_destinationDevices[path] = *read;
            settleAnswers();
        });
    return answer;
}

std::shared_ptr<const std::vector<FileURL>> DroppedURLCache::urls(const QMimeData* data, quint64 sequence)
{
    // The pointer alone is not enough, as a later drag's data may be allocated at the same
    // address; the sequence number tells the two apart.
    if (m_urls && data == m_data && sequence == m_sequence)
        return m_urls;
    m_data = data;
    m_sequence = sequence;
    return urls(data ? data->data(UriList::mimeType) : QByteArray());
}

std::shared_ptr<const std::vector<FileURL>> DroppedURLCache::urls(const QByteArray& uriList)
{
    // Equal bytes keep the list already parsed, even from another data object. A changed list gets
    // a new vector, so holders of the old one keep it intact.
    if (!m_urls || uriList != m_list) {
        m_list = uriList;
        m_urls = std::make_shared<const std::vector<FileURL>>(UriList::read(uriList));
    }
    return m_urls;
}

} // namespace qs
