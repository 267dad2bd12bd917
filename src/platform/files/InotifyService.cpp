/*
 * Feeds many subscribers from one inotify descriptor, splitting the work over three threads.
 * Kernel watches are added and released in order on queue_, reads happen on delivery_, and the
 * interface's subscriber tables belong to the main thread. There, an add returns through
 * addOnQueue() and applyAnswers(), while events come through readOnDeliveryThread(),
 * applyBatches() and deliver(). Background subscribers live in tables guarded by backgroundMutex_
 * and are called straight from the queues. Answers and events travel separately, so whatever is
 * read while an add is unanswered is kept and replayed with the answer.
 */
#include "platform/files/InotifyService.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"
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

// The mask is also the filter applied to what was read, so IN_UNMOUNT has to be listed here for a
// subscriber to hear it, although the kernel reports it unasked.
const std::uint32_t InotifyService::folderEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_MODIFY | IN_CLOSE_WRITE
    | IN_UNMOUNT;

// The source is left without a service, so its destructor ends nothing and the id keeps a single
// owner.
InotifyWatch::InotifyWatch(InotifyWatch&& other) noexcept
    : service_(std::exchange(other.service_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

InotifyWatch& InotifyWatch::operator=(InotifyWatch&& other) noexcept
{
    // Without this check a self-move would end the very subscription it is meant to keep.
    if (this != &other) {
        // The subscription held so far ends first; once its id is overwritten nobody could end it.
        reset();
        service_ = std::exchange(other.service_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void InotifyWatch::reset()
{
    // The service is cleared before the call, so a second reset, even one made during
    // unsubscribe(), finds nothing to end.
    if (InotifyService* service = std::exchange(service_, nullptr))
        service->unsubscribe(id_);
    id_ = 0;
}

// The first call creates the object and so fixes the thread on which its notifier and queued calls
// run: it belongs on the main thread.
InotifyService& InotifyService::shared()
{
    // Lives until the process ends: watches held by objects destroyed at exit still find it.
    static InotifyService* service = new InotifyService;
    return *service;
}

InotifyService::InotifyService() : queue_(std::make_unique<SerialQueue>()), delivery_(std::make_unique<SerialQueue>())
{
    // Non-blocking, so the read loop ends when the kernel has no more events instead of holding
    // the delivery thread; close-on-exec keeps the descriptor out of programs started from here.
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The service stays usable without an instance: each add is then answered with -1 and an
    // error.
    if (descriptor_ < 0)
        return;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    // The notifier rests while the delivery thread reads, so one burst asks for one read.
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        notifier_->setEnabled(false);
        delivery_->async([this] {
            readOnDeliveryThread();
            // A notifier may be switched only from its own thread, hence the queued call. Events
            // that arrived in the meantime are still readable and wake it again.
            QMetaObject::invokeMethod(this, [this] { notifier_->setEnabled(true); }, Qt::QueuedConnection);
        });
    });
}

InotifyService::~InotifyService()
{
    // The queues' last jobs still use the descriptor: they run to the end first.
    queue_.reset();
    delivery_.reset();
    // Goes before the descriptor is closed, so that it never listens on a closed or reused number.
    delete notifier_;
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

InotifyWatch InotifyService::watch(const std::string& path, Callback callback, Answer answered, std::uint32_t mask)
{
    const std::uint64_t id = nextID_++;
    subscribers_.emplace(id, Subscriber {-1, false, std::move(callback), std::move(answered), mask});
    // Raised before the job is queued, so a batch applied between the kernel's add and its answer
    // is kept for this subscriber. With two adds under way the count is 2, and keeping stops once
    // both are answered.
    ++unansweredAdds_;
    queue_->async([this, id, path, mask] { addOnQueue(id, path, mask, false); });
    return InotifyWatch(this, id);
}

InotifyWatch InotifyService::watchInBackground(const std::string& path, std::uint32_t mask, Callback callback, Answer answered)
{
    const std::uint64_t id = nextID_++;
    {
        // The entry has to exist before the job runs, as addOnQueue() stores the descriptor only
        // in an entry it finds.
        std::lock_guard lock(backgroundMutex_);
        background_.emplace(id, BackgroundSubscriber {-1, std::move(callback), mask});
    }
    queue_->async([this, id, path, mask, answered = std::move(answered)] {
        addOnQueue(id, path, mask, true);
        if (!answered)
            return;
        int watchDescriptor = -1;
        {
            // The lock is let go before the answer is called, so the answer may end this watch,
            // which takes the same mutex.
            std::lock_guard lock(backgroundMutex_);
            const auto found = background_.find(id);
            if (found == background_.end())
                return; // ended before its answer
            watchDescriptor = found->second.watchDescriptor;
        }
        // The error was set by addOnQueue() earlier in this same job; the queue runs one job at a
        // time, so it belongs to this id.
        answered(watchDescriptor, watchDescriptor < 0 ? lastBackgroundError_ : 0);
    });
    return InotifyWatch(this, id);
}

// Returns false when the id is not a background one, and unsubscribe() then looks among the main
// thread's subscribers. Both kinds draw ids from one counter, so an id is in one table at most.
bool InotifyService::unsubscribeInBackground(std::uint64_t id)
{
    std::lock_guard lock(backgroundMutex_);
    const auto found = background_.find(id);
    if (found == background_.end())
        return false;
    const int watchDescriptor = found->second.watchDescriptor;
    background_.erase(found);
    // A watch not yet added has descriptor -1, which is never a key here, so the lookup simply
    // misses.
    if (const auto group = backgroundByWatch_.find(watchDescriptor); group != backgroundByWatch_.end()) {
        std::erase(group->second, id);
        if (group->second.empty())
            backgroundByWatch_.erase(group);
    }
    queue_->async([this, id] { releaseOnQueue(id); });
    return true;
}

void InotifyService::unsubscribe(std::uint64_t id)
{
    if (unsubscribeInBackground(id))
        return;
    const auto found = subscribers_.find(id);
    if (found == subscribers_.end())
        return;
    const int watchDescriptor = found->second.watchDescriptor;
    // unansweredAdds_ is left alone even if the answer is outstanding: applyAnswers() counts it
    // down when it arrives.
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

void InotifyService::addOnQueue(std::uint64_t id, const std::string& path, std::uint32_t mask, bool background)
{
    // EMFILE is the error reported when there is no inotify instance to add to.
    Added added {id, -1, EMFILE};
    if (descriptor_ >= 0) {
        // The kernel watch hears what any of its subscribers asks for.
        added.watchDescriptor = LongPath::byPath(path, [&](const char* reachable) {
            // A folder already watched gives the same descriptor again. Without IN_MASK_ADD the
            // new mask would replace the old: after IN_CREATE from one subscriber and IN_MODIFY
            // from another, the first would go deaf.
            return FileSystem::current().inotifyAddWatch(descriptor_, reachable, mask | IN_MASK_ADD);
        });
        added.error = added.watchDescriptor < 0 ? errno : 0;
    }
    if (added.watchDescriptor >= 0) {
        // Recorded even if the subscriber has ended by now: its release job comes later and needs
        // this entry to free the kernel watch.
        kernel_.watchOfSubscriber[id] = added.watchDescriptor;
        kernel_.holders.emplace(added.watchDescriptor, id);
    }
    if (background) {
        // Events read before this point are lost to the subscriber; it compares what it
        // knows with the disk once the answer has come.
        lastBackgroundError_ = added.error;
        std::lock_guard lock(backgroundMutex_);
        const auto found = background_.find(id);
        if (found != background_.end() && added.watchDescriptor >= 0) {
            found->second.watchDescriptor = added.watchDescriptor;
            backgroundByWatch_[added.watchDescriptor].push_back(id);
        }
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(answersMutex_);
        // Only the answer that finds the list empty posts a call; later ones join it. Three adds
        // finished before the main thread gets there cost one applyAnswers().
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
    auto [holder, end] = kernel_.holders.equal_range(watchDescriptor);
    while (holder != end && holder->second != id)
        ++holder;
    if (holder == end)
        return;
    kernel_.holders.erase(holder);
    // With two holders of one watch, the first release leaves it in place and the second removes
    // it.
    if (!kernel_.holders.contains(watchDescriptor))
        ::inotify_rm_watch(descriptor_, watchDescriptor);
}

void InotifyService::forgetOnQueue(int watchDescriptor)
{
    // Only its own subscribers are looked at: a large tree deleted drops thousands of watches.
    const auto [first, end] = kernel_.holders.equal_range(watchDescriptor);
    // With its entry gone, a subscriber's later release returns early and does not remove a watch
    // the kernel has already dropped.
    for (auto holder = first; holder != end; ++holder)
        kernel_.watchOfSubscriber.erase(holder->second);
    kernel_.holders.erase(first, end);
}

void InotifyService::waitUntilAdded()
{
    queue_->waitUntilIdle();
}

void InotifyService::flush()
{
    if (descriptor_ < 0)
        return;
    // Reading on the delivery queue keeps this read from overlapping the notifier's, and the wait
    // covers reads queued earlier. Called on the delivery thread, it would wait for itself.
    delivery_->async([this] { readOnDeliveryThread(); });
    delivery_->waitUntilIdle();
}

void InotifyService::settle()
{
    waitUntilAdded();
    // The call addOnQueue() posted still runs later and finds the list empty, which does no harm.
    applyAnswers();
}

void InotifyService::applyAnswers()
{
    std::vector<Added> answers;
    {
        // Taken out under the lock and handled without it, so callbacks may start watches or come
        // back here while the add queue goes on.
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
            // IN_IGNORED passes whatever the subscriber's mask, as it decides below whether the
            // watch still exists. Kept IN_CREATE and IN_MODIFY with a mask of IN_CREATE give
            // IN_CREATE alone.
            if (const auto earlier = heardWhileAdding_.find(added.watchDescriptor); earlier != heardWhileAdding_.end())
                heard = earlier->second & (subscriber.mask | IN_IGNORED);
            // The lost events may have been this folder's, so the subscriber is told to look
            // again.
            if (overflowedWhileAdding_)
                heard |= IN_Q_OVERFLOW;
            // A watch the kernel dropped before the answer arrived stays without descriptor.
            if (!(heard & IN_IGNORED)) {
                subscriber.watchDescriptor = added.watchDescriptor;
                subscribersByWatch_[added.watchDescriptor].push_back(added.id);
            }
        }
        // Both functions are copied, since the answer may end the subscription and destroy the
        // originals.
        const Callback callback = subscriber.callback;
        if (const Answer answer = subscriber.answer)
            answer(added.watchDescriptor, added.error);
        // The answer may have ended this subscription.
        if (heard && callback && subscribers_.contains(added.id))
            callback(heard);
    }
    // What was kept goes only after the last outstanding answer, as another pending subscriber may
    // share the same descriptor.
    if (unansweredAdds_ == 0) {
        heardWhileAdding_.clear();
        overflowedWhileAdding_ = false;
    }
}

void InotifyService::readEvents()
{
    // Brings the events into batches_, which the next call hands out without waiting for the event
    // loop.
    flush();
    applyBatches();
}

void InotifyService::readOnDeliveryThread()
{
    Batch batch;
    alignas(inotify_event) std::array<char, readBufferSize> buffer;
    for (;;) {
        const ssize_t length = ::read(descriptor_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // len counts the name with its padding, so this lands on the next event: a 16-byte
            // header with a name field of 16 moves on by 32.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                batch.overflowed = true;
            else if (event->mask & IN_IGNORED)
                batch.droppedWatches.push_back(event->wd);
            else
                batch.changedWatches[event->wd] |= event->mask;
        }
    }
    if (batch.changedWatches.empty() && !batch.overflowed && batch.droppedWatches.empty())
        return;

    // The background subscribers hear theirs here, one call each.
    std::vector<std::pair<Callback, std::uint32_t>> calls;
    {
        // Calls are only collected under the lock and made after it, because a callback may end
        // its watch and needs the same mutex.
        std::lock_guard lock(backgroundMutex_);
        if (batch.overflowed) {
            for (const auto& [id, subscriber] : background_)
                if (subscriber.watchDescriptor >= 0) {
                    const auto changed = batch.changedWatches.find(subscriber.watchDescriptor);
                    const std::uint32_t mask = changed == batch.changedWatches.end() ? 0 : changed->second;
                    calls.emplace_back(subscriber.callback, IN_Q_OVERFLOW | (mask & subscriber.mask));
                }
        } else {
            for (const auto& [watchDescriptor, mask] : batch.changedWatches)
                if (const auto group = backgroundByWatch_.find(watchDescriptor); group != backgroundByWatch_.end())
                    for (std::uint64_t id : group->second)
                        if (const BackgroundSubscriber& subscriber = background_.at(id); mask & subscriber.mask)
                            calls.emplace_back(subscriber.callback, mask & subscriber.mask);
        }
        // Comes after the changes, so a subscriber of a deleted folder hears the deletion, if its
        // mask asks for it, and then IN_IGNORED.
        for (int watchDescriptor : batch.droppedWatches) {
            const auto group = backgroundByWatch_.find(watchDescriptor);
            if (group == backgroundByWatch_.end())
                continue;
            for (std::uint64_t id : group->second) {
                BackgroundSubscriber& subscriber = background_.at(id);
                // Keeps a later overflow from being reported to a watch that no longer exists.
                subscriber.watchDescriptor = -1;
                calls.emplace_back(subscriber.callback, IN_IGNORED);
            }
            backgroundByWatch_.erase(group);
        }
    }
    for (const auto& [callback, mask] : calls)
        if (callback)
            callback(mask);
    // The kernel dropped these watches (folder deleted, file system unmounted).
    for (int watchDescriptor : batch.droppedWatches)
        queue_->async([this, watchDescriptor] { forgetOnQueue(watchDescriptor); });

    bool first = false;
    {
        std::lock_guard lock(batchesMutex_);
        first = batches_.empty();
        batches_.push_back(std::move(batch));
    }
    if (first)
        QMetaObject::invokeMethod(this, [this] { applyBatches(); }, Qt::QueuedConnection);
}

void InotifyService::applyBatches()
{
    // Answers found so far first: their subscribers hear what was read.
    applyAnswers();
    std::vector<Batch> batches;
    {
        std::lock_guard lock(batchesMutex_);
        batches.swap(batches_);
    }
    for (const Batch& batch : batches)
        applyBatch(batch);
}

void InotifyService::applyBatch(const Batch& batch)
{
    // Until every add is answered, what was read may belong to a watch not answered yet.
    if (unansweredAdds_ > 0) {
        for (const auto& [watchDescriptor, mask] : batch.changedWatches)
            heardWhileAdding_[watchDescriptor] |= mask;
        for (int watchDescriptor : batch.droppedWatches)
            heardWhileAdding_[watchDescriptor] |= IN_IGNORED;
        overflowedWhileAdding_ = overflowedWhileAdding_ || batch.overflowed;
    }

    // Gathered in full before any callback runs, since callbacks may change the tables walked
    // here.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> changes;
    const auto changedMask = [&](int watchDescriptor) {
        const auto changed = batch.changedWatches.find(watchDescriptor);
        return changed == batch.changedWatches.end() ? std::uint32_t(0) : changed->second;
    };
    if (batch.overflowed) {
        // Subscribers still waiting for their answer are passed over: applyAnswers() tells them of
        // the overflow.
        for (const auto& [id, subscriber] : subscribers_)
            if (subscriber.answered)
                changes.emplace_back(id, IN_Q_OVERFLOW | (changedMask(subscriber.watchDescriptor) & subscriber.mask));
    } else {
        for (const auto& [watchDescriptor, mask] : batch.changedWatches)
            if (const auto group = subscribersByWatch_.find(watchDescriptor); group != subscribersByWatch_.end())
                for (std::uint64_t id : group->second)
                    if (const std::uint32_t heard = mask & subscribers_.at(id).mask)
                        changes.emplace_back(id, heard);
    }
    // The kernel dropped these watches; their subscribers stay until their owners let go, but
    // hear nothing more.
    for (int watchDescriptor : batch.droppedWatches) {
        const auto group = subscribersByWatch_.find(watchDescriptor);
        if (group == subscribersByWatch_.end())
            continue;
        // The lookup cannot fail, because unsubscribe() takes an id out of both tables.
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
        // The copy keeps the function alive while it runs, even if it ends its own subscription.
        const Callback callback = found->second.callback;
        if (callback)
            callback(mask);
    }
}

} // namespace qs
