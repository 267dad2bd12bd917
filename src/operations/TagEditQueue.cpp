#include "operations/TagEditQueue.h"

#include "platform/foundation/MainQueue.h"

#include <QPointer>

#include <memory>

namespace qs {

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
        auto outcome = std::make_shared<TagEdit::Outcome>(TagEdit::update(urls, transform));
        MainQueue::main().async([guard, outcome, onFinished = std::move(onFinished)] {
            if (guard && onFinished)
                onFinished(std::move(*outcome));
        });
    });
}

} // namespace qs
