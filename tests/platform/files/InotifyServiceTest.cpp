#include "platform/files/InotifyService.h"

#include "platform/files/TagAttribute.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/inotify.h>

namespace qs {
namespace {

// Subscribers of one folder share its kernel watch, yet each hears only what its mask asks
// for: the interface's on the main thread when the events are read, a background one on the
// service's delivery thread, with everything the kernel held by the time flush() returns.
TEST(InotifyService, EachSubscriberHearsItsOwnMaskOnItsOwnThread)
{
    test::TempDir temp;
    const std::string folder = temp.mkdir("watched");
    const std::string file = temp.write("watched/file.txt");
    InotifyService events;
    std::uint32_t entries = 0;
    std::uint32_t attributes = 0;
    InotifyWatch entryWatch = events.watch(folder, [&](std::uint32_t mask) { entries |= mask; }, {});
    InotifyWatch attributeWatch = events.watch(folder, [&](std::uint32_t mask) { attributes |= mask; }, {}, IN_ATTRIB);
    std::atomic<std::uint32_t> inBackground {0};
    std::atomic<bool> onMainThread {false};
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int> answer {-2};
    InotifyWatch backgroundWatch = events.watchInBackground(
        folder, IN_CREATE,
        [&](std::uint32_t mask) {
            inBackground |= mask;
            onMainThread = onMainThread || std::this_thread::get_id() == testThread;
        },
        [&](int watchDescriptor, int) { answer = watchDescriptor; });
    events.settle();
    ASSERT_GE(answer.load(), 0);
    EXPECT_EQ(events.kernelWatchCount(), 1);

    ASSERT_EQ(TagAttribute::write(file, {QStringLiteral("Red")}), 0);
    events.readEvents();
    EXPECT_EQ(entries, 0u);
    EXPECT_TRUE(attributes & IN_ATTRIB);
    EXPECT_EQ(inBackground.load(), 0u);

    attributes = 0;
    temp.write("watched/new.txt");
    events.flush();
    EXPECT_TRUE(inBackground.load() & IN_CREATE);
    EXPECT_FALSE(onMainThread.load());
    // Read already, the main thread's share waits for its turn of the loop.
    EXPECT_EQ(entries, 0u);
    events.readEvents();
    EXPECT_TRUE(entries & IN_CREATE);
    EXPECT_FALSE(attributes & IN_CREATE);

    // A background watch can be asked for and ended from any thread.
    std::thread([&] { backgroundWatch.reset(); }).join();
    inBackground = 0;
    temp.write("watched/another.txt");
    events.flush();
    EXPECT_EQ(inBackground.load(), 0u);
}

} // namespace
} // namespace qs
