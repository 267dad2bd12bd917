#include "platform/files/InotifyService.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

#include <sys/inotify.h>
#include <unistd.h>

namespace qs {

namespace {

// Room for a few hundred events per read; the kernel hands out whole events only.
constexpr size_t readBufferSize = 64 * 1024;

} // namespace

const std::uint32_t InotifyService::folderEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

InotifyWatch::InotifyWatch(InotifyWatch&& other) noexcept
    : service_(std::exchange(other.service_, nullptr)), id_(std::exchange(other.id_, 0)),
      watchDescriptor_(std::exchange(other.watchDescriptor_, -1))
{
}

InotifyWatch& InotifyWatch::operator=(InotifyWatch&& other) noexcept
{
    if (this != &other) {
        reset();
        service_ = std::exchange(other.service_, nullptr);
        id_ = std::exchange(other.id_, 0);
        watchDescriptor_ = std::exchange(other.watchDescriptor_, -1);
    }
    return *this;
}

void InotifyWatch::reset()
{
    if (InotifyService* service = std::exchange(service_, nullptr))
        service->unsubscribe(id_);
    id_ = 0;
    watchDescriptor_ = -1;
}

InotifyService& InotifyService::shared()
{
    // Lives until the process ends: watches held by objects destroyed at exit still find it.
    static InotifyService* service = new InotifyService;
    return *service;
}

InotifyService::InotifyService()
{
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0)
        return;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

InotifyService::~InotifyService()
{
    delete notifier_;
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

InotifyWatch InotifyService::watch(const std::string& path, Callback callback)
{
    if (descriptor_ < 0) {
        errno = EMFILE;
        return {};
    }
    const int watchDescriptor = ::inotify_add_watch(descriptor_, path.c_str(), folderEvents);
    if (watchDescriptor < 0)
        return {};
    const std::uint64_t id = nextID_++;
    subscribers_.emplace(id, Subscriber {watchDescriptor, std::move(callback)});
    subscribersByWatch_[watchDescriptor].push_back(id);
    return InotifyWatch(this, id, watchDescriptor);
}

void InotifyService::unsubscribe(std::uint64_t id)
{
    const auto found = subscribers_.find(id);
    if (found == subscribers_.end())
        return;
    const int watchDescriptor = found->second.watchDescriptor;
    subscribers_.erase(found);
    const auto group = subscribersByWatch_.find(watchDescriptor);
    if (group == subscribersByWatch_.end())
        return; // the kernel had dropped the watch already
    std::erase(group->second, id);
    if (group->second.empty()) {
        subscribersByWatch_.erase(group);
        ::inotify_rm_watch(descriptor_, watchDescriptor);
    }
}

void InotifyService::readEvents()
{
    // Masks gathered per watch over everything read now, so that a burst costs one call per
    // subscriber rather than one per event.
    std::map<int, std::uint32_t> changedWatches;
    bool overflowed = false;
    std::vector<int> droppedWatches;
    alignas(inotify_event) std::array<char, readBufferSize> buffer;
    for (;;) {
        const ssize_t length = ::read(descriptor_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                overflowed = true;
            else if (event->mask & IN_IGNORED)
                droppedWatches.push_back(event->wd);
            else
                changedWatches[event->wd] |= event->mask;
        }
    }

    std::vector<std::pair<std::uint64_t, std::uint32_t>> changes;
    if (overflowed) {
        for (const auto& [id, subscriber] : subscribers_)
            changes.emplace_back(id, IN_Q_OVERFLOW | changedWatches[subscriber.watchDescriptor]);
    } else {
        for (const auto& [watchDescriptor, mask] : changedWatches)
            if (const auto group = subscribersByWatch_.find(watchDescriptor); group != subscribersByWatch_.end())
                for (std::uint64_t id : group->second)
                    changes.emplace_back(id, mask);
    }
    // The kernel dropped these watches (folder deleted, file system unmounted); their
    // subscribers stay until their owners let go, but hear nothing more.
    for (int watchDescriptor : droppedWatches) {
        const auto group = subscribersByWatch_.find(watchDescriptor);
        if (group == subscribersByWatch_.end())
            continue;
        for (std::uint64_t id : group->second)
            subscribers_.at(id).watchDescriptor = -1;
        subscribersByWatch_.erase(group);
    }
    deliver(changes);
}

void InotifyService::deliver(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& changes)
{
    for (const auto& [id, mask] : changes) {
        // A callback may end its own or another subscription, or start new ones.
        const auto found = subscribers_.find(id);
        if (found == subscribers_.end())
            continue;
        const Callback callback = found->second.callback;
        if (callback)
            callback(mask);
    }
}

} // namespace qs
