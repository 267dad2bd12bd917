#pragma once

#include <QObject>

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
// who watch it, events read on the main thread through a socket notifier.
//
// Adding a kernel watch looks the path up, and on a hung network mount that never returns: the
// service adds and removes its kernel watches one after another on a background queue of its
// own (through the file-system seam), and answers on the main thread. A hung mount then holds
// back only the watches asked for after it, never a window. Main thread only.
class InotifyService : public QObject {
public:
    // Called with the event mask once per batch of events read for the folder. A queue
    // overflow (events lost) counts as a change of every watched folder.
    using Callback = std::function<void(std::uint32_t mask)>;
    // Called once with the kernel's watch descriptor (shared by every subscriber of the
    // folder) when the watch is in place, or with -1 and the errno when the folder cannot be
    // watched (missing, not permitted, no instance).
    using Answer = std::function<void(int watchDescriptor, int error)>;

    // What makes a folder "changed": entries created, deleted or renamed in it, the folder
    // itself deleted or renamed, its file system unmounted.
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
    InotifyWatch watch(const std::string& path, Callback callback, Answer answered);

    // Kernel watches held by answered subscribers now (tests).
    int kernelWatchCount() const { return int(subscribersByWatch_.size()); }

    // Reads and delivers the events queued so far (the socket notifier does it on its own).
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
    };
    // What the background queue found for one subscriber.
    struct Added {
        std::uint64_t id;
        int watchDescriptor;
        int error;
    };
    // The kernel side, touched only by jobs of the background queue, in the order queued.
    struct KernelWatches {
        std::unordered_map<std::uint64_t, int> watchOfSubscriber;
        std::unordered_map<int, int> holders;
    };
    void unsubscribe(std::uint64_t id);
    void addOnQueue(std::uint64_t id, const std::string& path);
    void releaseOnQueue(std::uint64_t id);
    void forgetOnQueue(int watchDescriptor);
    void applyAnswers();
    void deliver(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& changes);

    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::uint64_t nextID_ = 1;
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
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace qs
