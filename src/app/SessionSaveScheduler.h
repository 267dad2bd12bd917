#pragma once

#include "app/SessionSnapshot.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>

#include <functional>
#include <optional>

namespace qs {

class Defaults;

// Posted (with no sender) whenever something the session records has changed.
inline const QString sessionDidChangeNotification = QStringLiteral("QuillstackSessionDidChange");

// The application delegate's debounced session save: a run of changes leads to one save,
// saveDelay after the last of them. Changes are ignored while a session is being restored or
// once termination has begun. Main thread only.
class SessionSaveScheduler {
public:
    // Long enough that a burst of changes (a window dragged, several panes pinned, a restore
    // finishing) costs one write, short enough that little is lost if the process dies.
    static constexpr double saveDelay = 0.4;

    using SnapshotSource = std::function<std::optional<SessionSnapshot>()>;

    // currentSnapshot gives the session of the open windows, nothing when there are none.
    SessionSaveScheduler(SnapshotSource currentSnapshot, Defaults& defaults, MainQueue& queue);
    // A pending save dies with the scheduler.
    ~SessionSaveScheduler();
    SessionSaveScheduler(const SessionSaveScheduler&) = delete;
    SessionSaveScheduler& operator=(const SessionSaveScheduler&) = delete;

    // Calls sessionDidChange() for every sessionDidChangeNotification posted on center, for
    // as long as this scheduler exists.
    void observe(NotificationCenter& center);

    void sessionDidChange();

    bool isRestoring = false;
    bool isTerminating = false;

    bool hasPendingSave() const { return saveWork_.isPending(); }

private:
    void saveNow();

    SnapshotSource currentSnapshot_;
    Defaults& defaults_;
    MainQueue& queue_;
    WorkItem saveWork_;
    ObserverToken observation_;
};

} // namespace qs
