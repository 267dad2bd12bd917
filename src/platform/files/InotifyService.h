#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace qs {

class InotifyService;
class SerialQueue;

// One subscriber's interest in a folder. Move-only; ending it (reset or destruction) drops
// the subscriber, and the kernel watch goes when its last subscriber does.
class InotifyWatch {
public:
    InotifyWatch() = default;
    ~InotifyWatch() { reset(); }
    InotifyWatch(InotifyWatch&& other) noexcept;
    InotifyWatch& operator=(InotifyWatch&& other) noexcept;
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    // Asked for and not ended; the kernel's answer may still be on its way.
    bool isActive() const { return service_ != nullptr; }
    void reset();

private:
    friend class InotifyService;
    InotifyWatch(InotifyService* service, std::uint64_t id) : service_(service), id_(id) { }
    InotifyService* service_ = nullptr;
    std::uint64_t id_ = 0;
};

// The process's one inotify instance. The kernel allows few instances per user (128 here)
// and a descriptor held open on a folder would keep its drive from being unmounted, so every
// folder watch of the program goes through here: one kernel watch per folder, shared by all
// who watch it, each subscriber hearing only the events of its own mask.
//
// Adding a kernel watch looks the path up, and on a hung network mount that never returns: the
// service adds and removes its kernel watches one after another on a background queue of its
// own (through the file-system seam). A hung mount then holds back only the watches asked for
// after it, never a window.
//
// Events are read on a delivery thread of the service, gathered into one mask per watch for
// everything read at once: subscribers that work in the background hear them there, and the
// interface's subscribers get one batch on the main thread. So a burst of events is never
// handled event by event on the main thread, and a search can make sure it has heard every
// change made before it started (flush). The interface's watches are main thread only.
class InotifyService : public QObject {
public:
    // Called with the event mask once per batch of events read for the folder. A queue
    // overflow (events lost) counts as a change of every watched folder.
    using Callback = std::function<void(std::uint32_t mask)>;
    // Called once with the kernel's watch descriptor (shared by every subscriber of the
    // folder) when the watch is in place, or with -1 and the errno when the folder cannot be
    // watched (missing, not permitted, no instance).
    using Answer = std::function<void(int watchDescriptor, int error)>;

    // What makes a folder "changed": entries created, deleted or renamed in it, an entry's
    // contents written (so its size and date shown follow), the folder itself deleted or
    // renamed, its file system unmounted.
    static const std::uint32_t folderEvents;

    static InotifyService& shared();

    InotifyService();
    ~InotifyService() override;

    // False when the kernel refused an inotify instance; nothing can be watched then.
    bool isAvailable() const { return descriptor_ >= 0; }

    // Watches the folder at path (links followed, as an open would). Returns at once; the
    // answer comes later through `answered`, and neither callback is called once the watch
    // has ended. A change made while the kernel watch is being added is reported once it is
    // in place (as may be one made just before: a reread too many, never one too few).
    InotifyWatch watch(const std::string& path, Callback callback, Answer answered, std::uint32_t mask = folderEvents);
    // A watch for a subscriber that works in the background. Callable from any thread; the
    // answer comes on the service's add queue, the events on its delivery thread, one call
    // per batch read with the events of the mask, IN_Q_OVERFLOW when events were lost, and
    // IN_IGNORED once the kernel dropped the watch. A call may still come shortly after the
    // watch ended (from a batch read before): the callback must own what it touches.
    InotifyWatch watchInBackground(const std::string& path, std::uint32_t mask, Callback callback, Answer answered);
    // Reads every event the kernel holds now and hands it to the background subscribers before
    // returning (the interface's subscribers get theirs on the main thread). Any thread but
    // the delivery thread.
    void flush();

    // Kernel watches held by answered subscribers now (tests).
    int kernelWatchCount() const { return int(subscribersByWatch_.size()); }

    // Reads and delivers the events queued so far, those of the main thread's subscribers
    // before returning (the socket notifier does it on its own). Main thread.
    void readEvents();
    // Blocks until every kernel watch asked for so far has been added or refused; the answers
    // then wait for the event loop (tests).
    void waitUntilAdded();
    // waitUntilAdded(), then delivers the answers at once (tests that run no event loop).
    void settle();

private:
    friend class InotifyWatch;
    struct Subscriber {
        int watchDescriptor; // -1 until answered, and once the kernel dropped the watch
        bool answered;
        Callback callback;
        Answer answer;
        std::uint32_t mask;
    };
    struct BackgroundSubscriber {
        int watchDescriptor; // -1 until added, and once the kernel dropped the watch
        Callback callback;
        std::uint32_t mask;
    };
    // What the background queue found for one subscriber.
    struct Added {
        std::uint64_t id;
        int watchDescriptor;
        int error;
    };
    // What one read on the delivery thread gathered, for the main thread's subscribers.
    struct Batch {
        std::map<int, std::uint32_t> changedWatches;
        bool overflowed = false;
        std::vector<int> droppedWatches;
    };
    // The kernel side, touched only by jobs of the background queue, in the order queued.
    struct KernelWatches {
        std::unordered_map<std::uint64_t, int> watchOfSubscriber;
        std::unordered_multimap<int, std::uint64_t> holders; // each kernel watch's subscribers
    };
    void unsubscribe(std::uint64_t id);
    bool unsubscribeInBackground(std::uint64_t id);
    void addOnQueue(std::uint64_t id, const std::string& path, std::uint32_t mask, bool background);
    void releaseOnQueue(std::uint64_t id);
    void forgetOnQueue(int watchDescriptor);
    void applyAnswers();
    // On the delivery thread: reads what the kernel holds, delivers it to the background
    // subscribers and queues the rest for the main thread.
    void readOnDeliveryThread();
    // On the main thread: the batches read so far.
    void applyBatches();
    void applyBatch(const Batch& batch);
    void deliver(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& changes);

    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::atomic<std::uint64_t> nextID_ {1};
    std::unordered_map<std::uint64_t, Subscriber> subscribers_;
    std::unordered_map<int, std::vector<std::uint64_t>> subscribersByWatch_;
    // Adds queued and not yet answered; while there are any, what is read is kept for them:
    // events of a watch the kernel added before its answer arrived are theirs too.
    int unansweredAdds_ = 0;
    std::map<int, std::uint32_t> heardWhileAdding_;
    bool overflowedWhileAdding_ = false;

    KernelWatches kernel_;
    std::mutex answersMutex_;
    std::vector<Added> answers_;

    // The background subscribers, shared by the threads that watch, the add queue and the
    // delivery thread.
    std::mutex backgroundMutex_;
    std::unordered_map<std::uint64_t, BackgroundSubscriber> background_;
    std::unordered_map<int, std::vector<std::uint64_t>> backgroundByWatch_;
    int lastBackgroundError_ = 0; // the add queue's last refusal, for its answer

    std::mutex batchesMutex_;
    std::vector<Batch> batches_;

    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<SerialQueue> delivery_;
};

} // namespace qs
