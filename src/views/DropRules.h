#pragma once

#include "platform/foundation/FileURL.h"

#include <QByteArray>
#include <QObject>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/types.h>

class QDropEvent;
class QMimeData;

namespace qs {

// What the pane knows of a drag while it decides a drop: where it came from, what its source
// allows, which drag it is, the modifier keys held and the dropped files. Read from Qt's drop
// events by DragInfo::from; built by hand in tests.
struct DragInfo {
    // The widget the drag started in when it started in this application, else null.
    const QObject* source = nullptr;
    Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    // Qt numbers no drags: the pane gives every drag that enters one of its views a new number.
    quint64 sequence = 0;
    Qt::KeyboardModifiers modifiers;
    // The dropped file URLs in order, read once per drag and shared by every question.
    std::shared_ptr<const std::vector<FileURL>> urls = std::make_shared<std::vector<FileURL>>();

    const std::vector<FileURL>& droppedURLs() const { return *urls; }
};

enum class DragOperation { none, copy, move };

// A drop taken before the same-volume answer of its destination arrived: it is started, as a
// move or a copy, when the answer comes.
struct PendingDrop {
    DragInfo drag;
    FileURL destination;
};

namespace DropRules {

// Copy or move. On Linux Ctrl stands where Option stands in the design (copy) and Shift where
// Command stands (move): a drag from inside the application whose source allows nothing takes
// copy and move while Shift is held (copy with Ctrl as well); otherwise Ctrl copies, Shift or the
// same volume moves, and anything else copies. The wanted operation is answered when the source
// allows it, else copy, else move, else none. A volume not yet known is taken as another one:
// the drag proposes copy, which removes nothing, until the answer arrives.
DragOperation operation(const DragInfo& drag, std::optional<bool> sameVolume);

// The widget a drop event's drag started in, when it started in this application (Qt's own
// answer); tests that send drop events put theirs here.
extern std::function<const QObject*(const QDropEvent& event)> dragSourceOf;

// The action of an operation, and back (Qt::IgnoreAction for none).
Qt::DropAction dropAction(DragOperation operation);

// Every dropped item's folder is the destination (paths standardised), or nothing was dropped.
bool allAlreadyIn(const std::vector<FileURL>& urls, const FileURL& destination);

} // namespace DropRules

// The answers of one drag, asked again and again while the pointer moves: whether the dropped
// items lie on a destination's volume, whether they all sit in it already, and whether it is one
// of the dragged folders or inside one. A drag with another sequence number forgets them all.
//
// Whether and where the items sit is told from their paths at once. The volumes are read in the
// background, never while the pointer moves over a window: the devices of the dropped items once
// per drag (one stat per folder, following links, and an lstat only of items that the mount
// table lists as mount points, whose device is not their folder's), then one stat per new
// destination. Until both have arrived the same-volume answer is not yet known.
class DragVolumeAnswers {
public:
    // The device of a path (following links or not); nothing when it cannot be read.
    using DeviceReader = std::function<std::optional<dev_t>(const std::string& path, bool followLinks)>;
    // The paths where something is mounted.
    using MountPoints = std::function<std::unordered_set<std::string>()>;
    // Runs read off the main thread, then apply on the main thread (the default goes through
    // Tasks; runNow does both at once, for tests).
    using Runner = std::function<void(std::function<void()> read, std::function<void()> apply)>;
    static void runNow(std::function<void()> read, std::function<void()> apply);

    struct Answer {
        // Nothing while the volumes are still being read.
        std::optional<bool> sameVolume;
        bool allAlreadyIn = false;
        bool insideDragged = false;
    };

    DragVolumeAnswers();
    DragVolumeAnswers(DeviceReader devices, MountPoints mountPoints, Runner runner = &runNow);
    DragVolumeAnswers(const DragVolumeAnswers&) = delete;
    DragVolumeAnswers& operator=(const DragVolumeAnswers&) = delete;

    // The answers for the destination; its volume is asked for on the drag's first question
    // about it.
    const Answer& answer(const DragInfo& drag, const FileURL& destination);

    // A same-volume answer arrived.
    std::function<void()> onAnswered;

    // The drag the answers belong to, and the answers by destination path.
    quint64 sequence = 0;
    std::unordered_map<std::string, Answer> byDestination;

    static std::optional<dev_t> readDevice(const std::string& path, bool followLinks);
    static std::unordered_set<std::string> systemMountPoints();

private:
    // Starts a new drag: the items' folders now, their devices in the background.
    void beginDrag(const DragInfo& drag);
    // Whether the standardised destination is one of the dragged items or lies inside one.
    bool isInsideDragged(const std::string& destination) const;
    // Fills in the same-volume answers whose devices have all arrived.
    void settleAnswers();

    DeviceReader m_devices;
    MountPoints m_mountPoints;
    Runner m_runner;
    // The drag's generation: answers read for an earlier drag are dropped.
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
    // The devices of the dropped items, once read; the destinations' devices as they arrive.
    std::optional<std::set<dev_t>> m_itemDevices;
    std::unordered_map<std::string, std::optional<dev_t>> m_destinationDevices;
    // The items themselves, their standardised folders, and the standard form of the few whose
    // paths have dot segments.
    std::shared_ptr<const std::vector<FileURL>> m_urls;
    std::set<std::string> m_itemFolders;
    std::shared_ptr<const std::vector<FileURL>> m_standardizedDotted;
};

// The dropped file URLs of a drag, parsed once: a drag of 100,000 files is read when it enters
// and shared by every position that follows. Asking a drag's data for its list is itself
// costly (the toolkit rebuilds the text each time), so a position of the same drag with the same
// data object does not ask again.
class DroppedURLCache {
public:
    std::shared_ptr<const std::vector<FileURL>> urls(const QMimeData* data, quint64 sequence);
    // The URLs of a list; the same list is parsed only once.
    std::shared_ptr<const std::vector<FileURL>> urls(const QByteArray& uriList);

private:
    const QMimeData* m_data = nullptr;
    quint64 m_sequence = 0;
    QByteArray m_list;
    std::shared_ptr<const std::vector<FileURL>> m_urls;
};

} // namespace qs
