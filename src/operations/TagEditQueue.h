#pragma once

#include "operations/TagEdit.h"
#include "platform/foundation/SerialQueue.h"

#include <QObject>

#include <functional>
#include <vector>

namespace qs {

// Runs the tag updates of the whole process one after another on one background thread.
// Each update reads a file's tags, transforms them and writes them back; two updates of one
// file running side by side would each write their own result over the other's, losing a
// change. Queued in order, every change is made on top of the one before.
class TagEditQueue {
public:
    // The queue all tag commands share.
    static TagEditQueue& shared();

    TagEditQueue() = default;
    TagEditQueue(const TagEditQueue&) = delete;
    TagEditQueue& operator=(const TagEditQueue&) = delete;

    // Queues TagEdit::update over urls and hands its outcome to onFinished on the main thread,
    // provided context still exists then. Returns at once; callable from any thread. A long
    // list is updated in chunks on several threads at once, so the transform must be safe to
    // call concurrently (a pure function of the tags it is given).
    void update(std::vector<FileURL> urls, TagEdit::Transform transform, QObject* context,
        std::function<void(TagEdit::Outcome)> onFinished);

    // Blocks until every update queued before the call has been written (tests and shutdown).
    void waitUntilIdle() { queue_.waitUntilIdle(); }

private:
    SerialQueue queue_;
};

} // namespace qs
