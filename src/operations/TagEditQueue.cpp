#include "operations/TagEditQueue.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/ParallelChunks.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace qs {

namespace {

// One update's files are independent of each other: a large list is written in chunks on
// several threads, and the outcomes are joined in the list's order. Updates still run one
// after another, so no file's changes interleave.
TagEdit::Outcome updateInChunks(const std::vector<FileURL>& urls, const TagEdit::Transform& transform)
{
    constexpr size_t chunkSize = 256;
    if (urls.size() <= chunkSize)
        return TagEdit::update(urls, transform);
    std::vector<TagEdit::Outcome> chunks((urls.size() + chunkSize - 1) / chunkSize);
    runInParallelChunks(urls.size(), chunkSize, [&](size_t chunk) {
        const auto first = urls.begin() + std::ptrdiff_t(chunk * chunkSize);
        const auto last = urls.begin() + std::ptrdiff_t(std::min(urls.size(), (chunk + 1) * chunkSize));
        chunks[chunk] = TagEdit::update(std::vector<FileURL>(first, last), transform);
    });
    TagEdit::Outcome joined;
    for (TagEdit::Outcome& chunk : chunks) {
        joined.changed.insert(joined.changed.end(), chunk.changed.begin(), chunk.changed.end());
        joined.failures += chunk.failures;
    }
    return joined;
}

} // namespace

TagEditQueue& TagEditQueue::shared()
{
    // Destroyed at exit after the updates still queued have been written. Those deliver their
    // outcomes through the main queue, which must therefore be made first so that it is
    // destroyed last.
    MainQueue::main();
    static TagEditQueue queue;
    return queue;
}

void TagEditQueue::update(std::vector<FileURL> urls, TagEdit::Transform transform, QObject* context,
    std::function<void(TagEdit::Outcome)> onFinished)
{
    QPointer<QObject> guard(context);
    queue_.async([urls = std::move(urls), transform = std::move(transform), guard,
                     onFinished = std::move(onFinished)]() mutable {
        auto outcome = std::make_shared<TagEdit::Outcome>(updateInChunks(urls, transform));
        MainQueue::main().async([guard, outcome, onFinished = std::move(onFinished)] {
            if (guard && onFinished)
                onFinished(std::move(*outcome));
        });
    });
}

} // namespace qs
