#pragma once

#include "operations/Cancellation.h"
#include "operations/FileMoves+Transfer.h"
#include "platform/foundation/MainQueue.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qs {

// Carries the progress reports of one running operation from its background task to the main
// thread, where the pane shows them.
//
// The engine may report once per item, so a paste of 100,000 files would queue 100,000
// main-thread events if every report hopped on its own. Here a report only replaces the newest
// value of its kind; one main-thread event is queued while none is pending, and it hands over
// the newest value of each kind, in the order the reports came (an item report after a byte
// report must win, as it replaces the byte text). At most one event is pending at any time.
// When the event runs, the reports are dropped unless the pane's current operation is still
// this one, so a late report never brings an ended operation's progress back.
//
// Copies share one relay. The report functions may be called from any thread.
class OperationProgressRelay {
public:
    struct Items {
        int completed = 0;
        int total = 0;
        friend bool operator==(const Items&, const Items&) = default;
    };
    struct Bytes {
        QString name; // the item being copied
        int64_t bytes = 0;
        friend bool operator==(const Bytes&, const Bytes&) = default;
    };
    // Where the reports go; every member is called on the main thread.
    struct Sink {
        std::function<std::optional<QUuid>()> currentOperationID;
        std::function<void(const Items&)> onItems;
        std::function<void(const Bytes&)> onBytes;
    };

    OperationProgressRelay(QUuid operationID, Sink sink, MainQueue& queue = MainQueue::main());

    void reportItems(int completed, int total) const;
    void reportBytes(const QString& name, int64_t bytes) const;

    // The two reports as the engine's progress callbacks; they hold the relay.
    FileMoves::ItemProgress itemProgress() const;
    ByteProgress byteProgress() const;

private:
    struct Shared;
    static void post(const std::shared_ptr<Shared>& shared);
    static void deliver(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
};

} // namespace qs
