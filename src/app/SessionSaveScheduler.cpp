/*
 * Turns change notifications into delayed writes: a change replaces the pending work item, and the
 * item that gets to run asks the snapshot source for the session and hands it to SessionStore.
 */
#include "app/SessionSaveScheduler.h"

#include "app/AppTrace.h"
#include "app/SessionStore.h"

#include <QDebug>

namespace qs {

SessionSaveScheduler::SessionSaveScheduler(SnapshotSource currentSnapshot, Defaults& defaults, MainQueue& queue)
    : currentSnapshot_(std::move(currentSnapshot)), defaults_(defaults), queue_(queue)
{
}

SessionSaveScheduler::~SessionSaveScheduler()
{
    saveWork_.cancel();
}

void SessionSaveScheduler::observe(NotificationCenter& center)
{
    observation_ = center.addObserver(sessionDidChangeNotification, [this](const Notification&) { sessionDidChange(); });
}

void SessionSaveScheduler::sessionDidChange()
{
    if (isRestoring || isTerminating)
        return;
    // Cancelling first restarts the delay: changes at 0 s and 0.3 s give one save, at about 0.7 s.
    saveWork_.cancel();
    // The item cannot outlive this object: the destructor cancels it.
    saveWork_ = queue_.after(saveDelay, [this] { saveNow(); });
}

void SessionSaveScheduler::saveNow()
{
    // Asked for when the delay ends, so the save holds the state of that moment.
    if (const std::optional<SessionSnapshot> snapshot = currentSnapshot_()) {
        qCDebug(appTrace) << "session saved";
        SessionStore::save(*snapshot, defaults_);
    }
}

} // namespace qs
