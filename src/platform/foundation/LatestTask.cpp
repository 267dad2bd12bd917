#include "platform/foundation/LatestTask.h"

#include <QDebug>

namespace qs {

LatestTask::LatestTask(QString name, Category category, Tasks& tasks)
    : state_(std::make_shared<State>(State{std::move(name), category})), tasks_(tasks)
{
}

LatestTask::~LatestTask()
{
    cancel();
}

void LatestTask::cancel()
{
    if (!handle_)
        return;
    if (state_->running)
        qCDebug(state_->category) << state_->name << "cancelled while running";
    handle_->cancel();
    handle_.reset();
    // The request number moves on too, so an answer already on its way is dropped even if
    // its task had finished before the cancellation.
    ++state_->newest;
    state_->running = false;
}

bool LatestTask::State::arrives(uint64_t request, const char* what)
{
    if (request != newest) {
        qCDebug(category) << name << what << "dropped: a newer request replaced it";
        return false;
    }
    running = false;
    qCDebug(category) << name << what << "arrived";
    return true;
}

} // namespace qs
