#include "commands/DownloadWatch.h"

#include "commands/CloudDownloads.h"

namespace qs {

DownloadWatch::DownloadWatch(Tasks& tasks) : tasks_(tasks) { }

DownloadWatch::~DownloadWatch()
{
    if (run_)
        stop(*run_);
}

void DownloadWatch::watch(uint64_t ticket, std::vector<FileURL> urls, QObject* context,
                          std::function<void()> pendingCountChanged)
{
    if (ticket <= applied_)
        return;
    applied_ = ticket;
    if (run_)
        stop(*run_);
    run_.reset();
    if (urls.empty())
        return;
    run_ = std::make_shared<Run>();
    run_->pending = std::move(urls);
    run_->context = context;
    run_->pendingCountChanged = std::move(pendingCountChanged);
    sleepThenPoll(run_);
}

void DownloadWatch::cancel()
{
    applied_ = issued_;
    if (run_)
        stop(*run_);
}

void DownloadWatch::stop(Run& run)
{
    run.ended = true;
    run.sleep.cancel();
    if (run.check)
        run.check->cancel();
    run.check.reset();
}

// The work items and answers below refer to this watch: stop() cancels them before the watch
// goes or starts another run, so none of them runs for a run that is not the current one.
void DownloadWatch::sleepThenPoll(const std::shared_ptr<Run>& run)
{
    run->sleep = queue().after(pollInterval, [this, run] { poll(run); });
}

void DownloadWatch::poll(const std::shared_ptr<Run>& run)
{
    if (run != run_ || run->ended)
        return;
    if (!run->context) {
        stop(*run);
        return;
    }
    run->check = tasks_.run(
        run->context.data(),
        [items = run->pending](const CancellationToken&) { return CloudDownloads::stillPending(items); },
        [this, run](std::vector<FileURL> stillPending) { pollAnswered(run, std::move(stillPending)); },
        // A check that fails has nothing to report; the watch ends rather than guess.
        [this, run](std::exception_ptr) {
            if (run == run_)
                stop(*run);
        });
}

void DownloadWatch::pollAnswered(const std::shared_ptr<Run>& run, std::vector<FileURL> stillPending)
{
    if (run != run_ || run->ended)
        return;
    run->check.reset();
    ++run->polls;
    const bool countChanged = stillPending.size() != run->pending.size();
    run->pending = std::move(stillPending);
    if (run->pending.empty() || run->polls >= maximumPolls)
        stop(*run);
    else
        sleepThenPoll(run);
    // Last, as the caller may do anything from here (re-enter the pane's location).
    if (countChanged && run->pendingCountChanged && run->context)
        run->pendingCountChanged();
}

} // namespace qs
