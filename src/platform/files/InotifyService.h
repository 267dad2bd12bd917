#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace qs {

class InotifyService;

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

    bool isActive() const { return service_ != nullptr; }
    // The kernel's watch descriptor shared by every subscriber of the folder.
    int watchDescriptor() const { return watchDescriptor_; }
    void reset();

private:
    friend class InotifyService;
    InotifyWatch(InotifyService* service, std::uint64_t id, int watchDescriptor)
        : service_(service), id_(id), watchDescriptor_(watchDescriptor)
    {
    }
    InotifyService* service_ = nullptr;
    std::uint64_t id_ = 0;
    int watchDescriptor_ = -1;
};

// The process's one inotify instance. The kernel allows few instances per user (128 here)
// and a descriptor held open on a folder would keep its drive from being unmounted, so every
// folder watch of the program goes through here: one kernel watch per folder, shared by all
// who watch it, events read on the main thread through a socket notifier.
// Main thread only.
class InotifyService : public QObject {
public:
    // Called with the event mask once per batch of events read for the folder. A queue
    // overflow (events lost) counts as a change of every watched folder.
    using Callback = std::function<void(std::uint32_t mask)>;

    // What makes a folder "changed": entries created, deleted or renamed in it, the folder
    // itself deleted or renamed, its file system unmounted.
    static const std::uint32_t folderEvents;

    static InotifyService& shared();

    InotifyService();
    ~InotifyService() override;

    // False when the kernel refused an inotify instance; nothing can be watched then.
    bool isAvailable() const { return descriptor_ >= 0; }

    // Watches the folder at path (links followed, as an open would); an inactive watch when
    // the folder cannot be watched (missing, not permitted, no instance), errno then says why.
    InotifyWatch watch(const std::string& path, Callback callback);

    // Kernel watches held now (tests).
    int kernelWatchCount() const { return int(subscribersByWatch_.size()); }

    // Reads and delivers the events queued so far (the socket notifier does it on its own).
    void readEvents();

private:
    friend class InotifyWatch;
    struct Subscriber {
        int watchDescriptor; // -1 once the kernel dropped the watch
        Callback callback;
    };
    void unsubscribe(std::uint64_t id);
    void deliver(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& changes);

    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::uint64_t nextID_ = 1;
    std::unordered_map<std::uint64_t, Subscriber> subscribers_;
    std::unordered_map<int, std::vector<std::uint64_t>> subscribersByWatch_;
};

} // namespace qs
