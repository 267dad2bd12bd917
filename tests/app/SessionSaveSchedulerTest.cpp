/*
 * Checks that bursts of session changes are gathered into one delayed save, and that no save
 * happens while restoring or terminating, or after the scheduler is gone. A fake queue supplies
 * the clock, so time moves only when a test advances it. When the delay runs out the scheduler
 * asks the fixture's callback for a snapshot and writes it to in-memory defaults, where the tests
 * read it back.
 */
#include "app/SessionSaveScheduler.h"
#include "app/SessionStore.h"

#include "platform/foundation/Defaults.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

SessionSnapshot sessionShowing(const std::string& folder)
{
    WindowSnapshot pane;
    pane.folder = folder;
    return SessionSnapshot {{TabGroupSnapshot {{pane}, 0, std::nullopt}}};
}

// The order of the fields matters: the scheduler is given the queue and the defaults, so it is
// declared last, built after them and destroyed before them.
struct Fixture {
    FakeMainQueue queue;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    int snapshotsTaken = 0;
    std::optional<SessionSnapshot> current = sessionShowing("/home/a");
    std::vector<double> saveTimes;
    std::unique_ptr<SessionSaveScheduler> scheduler = std::make_unique<SessionSaveScheduler>(
        [this] {
            ++snapshotsTaken;
            saveTimes.push_back(queue.now());
            return current;
        },
        *defaults, queue);

    std::optional<SessionSnapshot> stored() const { return SessionStore::load(*defaults); }
};

} // namespace

TEST(SessionSaveScheduler, TenChangesWithinAFractionOfASecondGiveOneSaveAfterTheLast)
{
    Fixture f;
    NotificationCenter center;
    f.scheduler->observe(center);
    // Ten posts with nine gaps of 0.03 s put the last one at 0.27 s.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            f.queue.advance(0.03);
        center.post(sessionDidChangeNotification);
    }
    const double last = f.queue.now();
    EXPECT_NEAR(last, 0.27, 1e-9);
    // The delay restarts with each change: 0.399 s after the last post nothing is saved, one
    // millisecond later it is.
    f.queue.advance(0.399);
    EXPECT_EQ(f.snapshotsTaken, 0);
    EXPECT_FALSE(f.stored());
    f.queue.advance(0.001);
    EXPECT_EQ(f.snapshotsTaken, 1);
    ASSERT_EQ(f.saveTimes.size(), 1u);
    EXPECT_NEAR(f.saveTimes[0], last + SessionSaveScheduler::saveDelay, 1e-9);
    EXPECT_EQ(f.stored(), sessionShowing("/home/a"));
    f.queue.advance(10);
    EXPECT_EQ(f.snapshotsTaken, 1);

    // A later change saves again, with the windows as they are then.
    f.current = sessionShowing("/home/b");
    f.scheduler->sessionDidChange();
    f.queue.advance(0.4);
    EXPECT_EQ(f.stored(), sessionShowing("/home/b"));
}

TEST(SessionSaveScheduler, IgnoresChangesWhileRestoringOrTerminating)
{
    Fixture f;
    f.scheduler->isRestoring = true;
    f.scheduler->sessionDidChange();
    EXPECT_FALSE(f.scheduler->hasPendingSave());
    f.scheduler->isRestoring = false;
    f.scheduler->isTerminating = true;
    f.scheduler->sessionDidChange();
    f.queue.advance(1);
    EXPECT_EQ(f.snapshotsTaken, 0);
}

TEST(SessionSaveScheduler, NoWindowsKeepsTheStoredSessionAndAPendingSaveDiesWithItsOwner)
{
    Fixture f;
    SessionStore::save(sessionShowing("/kept"), *f.defaults);
    f.current = std::nullopt; // the last window closed
    f.scheduler->sessionDidChange();
    f.queue.advance(0.4);
    // The snapshot was asked for, but an empty answer must not overwrite what is stored.
    EXPECT_EQ(f.snapshotsTaken, 1);
    EXPECT_EQ(f.stored(), sessionShowing("/kept"));

    f.current = sessionShowing("/home/a");
    f.scheduler->sessionDidChange();
    EXPECT_TRUE(f.scheduler->hasPendingSave());
    // Destroying the scheduler has to cancel its waiting save, since the queue lives on and still
    // advances.
    f.scheduler.reset();
    f.queue.advance(1);
    EXPECT_EQ(f.snapshotsTaken, 1);
    EXPECT_EQ(f.stored(), sessionShowing("/kept"));
}
