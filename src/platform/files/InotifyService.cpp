#include "platform/files/InotifyService.h"

#include "platform/files/FileSystem.h"
#include "platform/foundation/PlatformTrace.h"
#include "platform/foundation/SerialQueue.h"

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
    : service_(std::exchange(other.service_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

InotifyWatch& InotifyWatch::operator=(InotifyWatch&& other) noexcept
{
    if (this != &other) {
        reset();
        service_ = std::exchange(other.service_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void InotifyWatch::reset()
{
    if (InotifyService* service = std::exchange(service_, nullptr))
        service->unsubscribe(id_);
    id_ = 0;
}

InotifyService& InotifyService::shared()
{
    // Lives until the process ends: watches held by objects destroyed at exit still find it.
    static InotifyService* service = new InotifyService;
    return *service;
}

InotifyService::InotifyService() : queue_(std::make_unique<SerialQueue>())
{
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0)
        return;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

InotifyService::~InotifyService()
{
    // The queue's last jobs still use the descriptor: they run to the end first.
    queue_.reset();
    delete notifier_;
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

InotifyWatch InotifyService::watch(const std::string& path, Callback callback, Answer answered)
{
    const std::uint64_t id = nextID_++;
    subscribers_.emplace(id, Subscriber {-1, false, std::move(callback), std::move(answered)});
    ++unansweredAdds_;
    queue_->async([this, id, path] { addOnQueue(id, path); });
    return InotifyWatch(this, id);
}

void InotifyService::unsubscribe(std::uint64_t id)
{
    const auto found = subscribers_.find(id);
    if (found == subscribers_.end())
        return;
    const int watchDescriptor = found->second.watchDescriptor;
    subscribers_.erase(found);
    // Queued behind the subscriber's add, so the kernel side always knows what it releases.
    queue_->async([this, id] { releaseOnQueue(id); });
    const auto group = subscribersByWatch_.find(watchDescriptor);
    if (group == subscribersByWatch_.end())
        return; // not answered yet, or the kernel had dropped the watch already
    std::erase(group->second, id);
    if (group->second.empty())
        subscribersByWatch_.erase(group);
}

void InotifyService::addOnQueue(std::uint64_t id, const std::string& path)
{
    Added added {id, -1, EMFILE};
    if (descriptor_ >= 0) {
        added.watchDescriptor = FileSystem::current().inotifyAddWatch(descriptor_, path.c_str(), folderEvents);
        added.error = added.watchDescriptor < 0 ? errno : 0;
    }
    if (added.watchDescriptor >= 0) {
        kernel_.watchOfSubscriber[id] = added.watchDescriptor;
        ++kernel_.holders[added.watchDescriptor];
    }
    bool first = false;
    {
        std::lock_guard lock(answersMutex_);
        first = answers_.empty();
        answers_.push_back(added);
    }
    if (first)
        QMetaObject::invokeMethod(this, [this] { applyAnswers(); }, Qt::QueuedConnection);
}

void InotifyService::releaseOnQueue(std::uint64_t id)
{
    const auto found = kernel_.watchOfSubscriber.find(id);
    if (found == kernel_.watchOfSubscriber.end())
        return; // never added, or dropped by the kernel
    const int watchDescriptor = found->second;
    kernel_.watchOfSubscriber.erase(found);
    const auto holders = kernel_.holders.find(watchDescriptor);
    if (holders != kernel_.holders.end() && --holders->second == 0) {
        kernel_.holders.erase(holders);
        ::inotify_rm_watch(descriptor_, watchDescriptor);
    }
}

void InotifyService::forgetOnQueue(int watchDescriptor)
{
    kernel_.holders.erase(watchDescriptor);
    std::erase_if(kernel_.watchOfSubscriber, [&](const auto& entry) { return entry.second == watchDescriptor; });
}

void InotifyService::waitUntilAdded()
{
    queue_->waitUntilIdle();
}

void InotifyService::settle()
{
    waitUntilAdded();
    applyAnswers();
}

void InotifyService::applyAnswers()
{
    std::vector<Added> answers;
    {
        std::lock_guard lock(answersMutex_);
        answers.swap(answers_);
    }
    for (const Added& added : answers) {
        --unansweredAdds_;
        const auto found = subscribers_.find(added.id);
        if (found == subscribers_.end()) {
            qCDebug(platformTrace) << "folder watch answer dropped: the watch ended first";
            continue; // its release was queued behind its add
        }
        if (added.watchDescriptor < 0)
            qCDebug(platformTrace) << "folder cannot be watched, errno" << added.error;
        Subscriber& subscriber = found->second;
        subscriber.answered = true;
        std::uint32_t heard = 0;
        if (added.watchDescriptor >= 0) {
            if (const auto earlier = heardWhileAdding_.find(added.watchDescriptor); earlier != heardWhileAdding_.end())
                heard = earlier->second;
            if (overflowedWhileAdding_)
                heard |= IN_Q_OVERFLOW;
            // A watch the kernel dropped before the answer arrived stays without descriptor.
            if (!(heard & IN_IGNORED)) {
                subscriber.watchDescriptor = added.watchDescriptor;
                subscribersByWatch_[added.watchDescriptor].push_back(added.id);
            }
        }
        const Callback callback = subscriber.callback;
        if (const Answer answer = subscriber.answer)
            answer(added.watchDescriptor, added.error);
        // The answer may have ended this subscription.
        if (heard && callback && subscribers_.contains(added.id))
            callback(heard);
    }
    if (unansweredAdds_ == 0) {
        heardWhileAdding_.clear();
        overflowedWhileAdding_ = false;
    }
}

void InotifyService::readEvents()
{
    // Answers found so far first: their subscribers hear what is read now.
    applyAnswers();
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

    // Until every add is answered, what was read may belong to a watch not answered yet.
    if (unansweredAdds_ > 0) {
        for (const auto& [watchDescriptor, mask] : changedWatches)
            heardWhileAdding_[watchDescriptor] |= mask;
        for (int watchDescriptor : droppedWatches)
            heardWhileAdding_[watchDescriptor] |= IN_IGNORED;
        overflowedWhileAdding_ = overflowedWhileAdding_ || overflowed;
    }

    std::vector<std::pair<std::uint64_t, std::uint32_t>> changes;
    if (overflowed) {
        for (const auto& [id, subscriber] : subscribers_)
            if (subscriber.answered)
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
        queue_->async([this, watchDescriptor] { forgetOnQueue(watchDescriptor); });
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
