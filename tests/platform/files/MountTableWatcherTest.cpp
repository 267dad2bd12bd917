/*
 * Checks that a mount and an unmount each reach the watcher's callback while the Qt event loop
 * runs, and that a missing table is not watched.
 */
#include "platform/files/MountTableWatcher.h"

#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace qs {
namespace {

TEST(MountTableWatcher, ReportsAMountAndAnUnmount)
{
    MountTableWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    int changes = 0;
    watcher.onChange = [&] { ++changes; };
    // Lets the event loop run, so that a report made merely for starting to watch would show.
    QTest::qWait(50);
    EXPECT_EQ(changes, 0);

    test::TempDir dir;
    const std::string point = dir.mkdir("drive");
    if (::mount("quillery-test", point.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 1; }, 5000));
    // One mount may be reported more than once, so the unmount is measured against this count.
    const int afterMount = changes;
    ::umount2(point.c_str(), MNT_DETACH);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > afterMount; }, 5000));
}

TEST(MountTableWatcher, MissingTableIsNotWatched)
{
    MountTableWatcher watcher("/nonexistent/mountinfo");
    EXPECT_FALSE(watcher.isWatching());
}

} // namespace
} // namespace qs
