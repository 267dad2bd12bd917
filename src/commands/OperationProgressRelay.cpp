/*
 * Merges progress reports into single events on the main queue. Each report overwrites its kind's
 * slot in the shared state, stamps it with a rising number and calls post, which queues deliver
 * unless an event is already pending. deliver empties both slots under the mutex, then checks the
 * operation and calls the sink with the mutex released.
 */
#include "commands/OperationProgressRelay.h"

#include <mutex>

namespace qs {

struct OperationProgressRelay::Shared {
    Shared(QUuid id, Sink sink, MainQueue& queue) : operationID(id), sink(std::move(sink)), queue(queue) { }

    const QUuid operationID;
    const Sink sink;
    // Held by reference, so the queue must outlive the relay and its copies.
    MainQueue& queue;

    std::mutex mutex;
    // The newest report of each kind not yet handed over, with its place in the order of
    // all reports.
    std::optional<Items> items;
    std::optional<Bytes> bytes;
    uint64_t itemsOrder = 0;
    uint64_t bytesOrder = 0;
    uint64_t nextOrder = 0;
    bool eventPending = false;
};

OperationProgressRelay::OperationProgressRelay(QUuid operationID, Sink sink, MainQueue& queue)
    : shared_(std::make_shared<Shared>(operationID, std::move(sink), queue))
{
}

void OperationProgressRelay::reportItems(int completed, int total) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->items = Items{completed, total};
    shared_->itemsOrder = ++shared_->nextOrder;
    post(shared_);
}

void OperationProgressRelay::reportBytes(const QString& name, int64_t bytes) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->bytes = Bytes{name, bytes};
    shared_->bytesOrder = ++shared_->nextOrder;
    post(shared_);
}

FileMoves::ItemProgress OperationProgressRelay::itemProgress() const
{
    return [relay = *this](int completed, int total) { relay.reportItems(completed, total); };
}

ByteProgress OperationProgressRelay::byteProgress() const
{
    return [relay = *this](const QString& name, int64_t bytes) { relay.reportBytes(name, bytes); };
}

// Called with the mutex held.
void OperationProgressRelay::post(const std::shared_ptr<Shared>& shared)
{
    if (shared->eventPending)
        return;
    shared->eventPending = true;
    shared->queue.async([shared] { deliver(shared); });
}

void OperationProgressRelay::deliver(const std::shared_ptr<Shared>& shared)
{
    std::optional<Items> items;
    std::optional<Bytes> bytes;
    bool itemsFirst = true;
    {
        std::lock_guard lock(shared->mutex);
        items.swap(shared->items);
        bytes.swap(shared->bytes);
        // Items stamped 5 and bytes stamped 6 go out items first, so the newer byte report lands
        // last.
        itemsFirst = shared->itemsOrder < shared->bytesOrder;
        // Cleared under the same lock that empties the slots. Cleared after unlocking, a report
        // stored in between would find an event pending, queue none and wait undelivered.
        shared->eventPending = false;
    }
    // The callbacks run without the mutex, so they may report again without a deadlock.
    const Sink& sink = shared->sink;
    if (!sink.currentOperationID || sink.currentOperationID() != shared->operationID)
        return;
    const auto giveItems = [&] {
        if (items && sink.onItems)
            sink.onItems(*items);
    };
    const auto giveBytes = [&] {
        if (bytes && sink.onBytes)
            sink.onBytes(*bytes);
    };
    if (itemsFirst) {
        giveItems();
        giveBytes();
    } else {
        giveBytes();
        giveItems();
    }
}

} // namespace qs
