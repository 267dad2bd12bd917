#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Tasks.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qs {

// A pane's watch over the cloud items it started downloading. Its states:
//
//   idle → sleeping: watch() with at least one item (a running watch is cancelled first)
//   sleeping → checking: the poll interval has passed; the items' states are read in the
//        background
//   checking → sleeping: some item is still on its way and fewer than maximumPolls polls ran;
//        when the number of pending items changed, `pendingCountChanged` is called first
//   checking → idle: every item has arrived, or this was the last poll
//   any → idle: cancel(), a newer watch, or the context (the pane) going away
//
// The delays are one-shot work items of the main queue, one at a time, never a repeating
// timer. Download commands run in the background, so two of them may answer out of order: each
// takes a ticket when it starts, and a command answering after a newer one has started its watch
// leaves that watch alone. Main thread only.
class DownloadWatch {
public:
    // How often the items' states are read, and how many times at most: a watch lasts at most
    // two minutes, long enough for the downloads a person waits for at the window, and a stuck
    // download never keeps the pane polling.
    static constexpr double pollInterval = 0.5;
    static constexpr int maximumPolls = 240;

    explicit DownloadWatch(Tasks& tasks = Tasks::shared());
    // Cancels the running watch: nothing of it runs after its owner has gone.
    ~DownloadWatch();
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    // The queue whose delays space the polls (tests drive a fake one); null: the main queue.
    void setQueue(MainQueue* queue) { queue_ = queue; }

    // The ticket of a download command that starts now.
    uint64_t nextTicket() { return ++issued_; }
    // The command of the ticket replaces the running watch with one over the URLs (none for an
    // empty list), unless a command started after it has already done so. pendingCountChanged
    // runs on the main thread, only while context exists.
    void watch(uint64_t ticket, std::vector<FileURL> urls, QObject* context, std::function<void()> pendingCountChanged);
    // Ends the running watch; the commands under way start none.
    void cancel();

    bool isRunning() const { return run_ && !run_->ended; }
    // What the running or last watch has seen: the items still pending, and the polls answered.
    std::vector<FileURL> pending() const { return run_ ? run_->pending : std::vector<FileURL>(); }
    int polls() const { return run_ ? run_->polls : 0; }

private:
    struct Run {
        std::vector<FileURL> pending;
        int polls = 0;
        bool ended = false;
        QPointer<QObject> context;
        std::function<void()> pendingCountChanged;
        WorkItem sleep;
        std::optional<TaskHandle> check;
    };

    MainQueue& queue() const { return queue_ ? *queue_ : MainQueue::main(); }
    void sleepThenPoll(const std::shared_ptr<Run>& run);
    void poll(const std::shared_ptr<Run>& run);
    void pollAnswered(const std::shared_ptr<Run>& run, std::vector<FileURL> stillPending);
    static void stop(Run& run);

    Tasks& tasks_;
    MainQueue* queue_ = nullptr;
    uint64_t issued_ = 0;
    uint64_t applied_ = 0;
    std::shared_ptr<Run> run_;
};

} // namespace qs
