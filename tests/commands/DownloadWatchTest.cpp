#include "commands/DownloadWatch.h"

#include "support/FakeCloudProvider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace qs {
namespace {

// The watch apart from a pane: its context is a plain object, its clock the test's.
class DownloadWatchTest : public ::testing::Test {
protected:
    DownloadWatchTest()
    {
        watch.setQueue(&clock);
        for (const FileURL& url : {first, second})
            cloud.setState(url, CloudState::downloading);
    }
    // The delay passes and the background check answers.
    void poll()
    {
        clock.advance(DownloadWatch::pollInterval);
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
    }

    test::FakeCloudProvider cloud;
    FakeMainQueue clock;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    DownloadWatch watch;
    int changes = 0;
    const FileURL first = FileURL::fromPath(std::string("/cloud/first"));
    const FileURL second = FileURL::fromPath(std::string("/cloud/second"));
};

TEST_F(DownloadWatchTest, AnOlderCommandAnsweringLateLeavesTheNewerWatch)
{
    const uint64_t older = watch.nextTicket();
    const uint64_t newer = watch.nextTicket();
    watch.watch(newer, {second}, context.get(), [&] { ++changes; });
    watch.watch(older, {first}, context.get(), [&] { ++changes; });
    EXPECT_EQ(watch.pending(), std::vector<FileURL> {second});
    poll();
    EXPECT_EQ(cloud.statusReads(first), 0);

    // An older command that answers with nothing started leaves it too; a newer one with
    // nothing started ends it.
    const uint64_t third = watch.nextTicket();
    watch.watch(newer, {}, context.get(), [&] { ++changes; });
    EXPECT_TRUE(watch.isRunning());
    watch.watch(third, {}, context.get(), [&] { ++changes; });
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(DownloadWatchTest, CancelEndsTheWatchAndTheCommandsUnderWay)
{
    const uint64_t running = watch.nextTicket();
    const uint64_t underWay = watch.nextTicket();
    watch.watch(running, {first}, context.get(), [&] { ++changes; });
    watch.cancel();
    watch.watch(underWay, {second}, context.get(), [&] { ++changes; });
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);

    // A later command watches again.
    watch.watch(watch.nextTicket(), {second}, context.get(), [&] { ++changes; });
    EXPECT_TRUE(watch.isRunning());
}

TEST_F(DownloadWatchTest, AWatchWhoseContextIsGoneStopsWithoutCallingBack)
{
    watch.watch(watch.nextTicket(), {first, second}, context.get(), [&] { ++changes; });
    cloud.setState(first, CloudState::downloaded);
    context.reset();
    poll();
    poll();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
} // namespace qs
