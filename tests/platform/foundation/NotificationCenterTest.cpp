/*
 * Exercises observers that are registered by name and sender and live as long as their tokens. A
 * post on the main thread calls the matching observers at once, in the order they were added; a
 * post from another thread is delivered later by the main event loop. Observers may be added and
 * removed while a post is under way.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace qs;

TEST(NotificationCenter, DeliversByNameAndSenderInTheOrderObserversWereAdded)
{
    NotificationCenter center;
    std::vector<std::string> heard;
    // Only the addresses matter: a sender is told apart by its pointer.
    int sender = 0, otherSender = 0;
    // The token must be kept in a variable, since destroying it removes the observer.
    auto first = center.addObserver("Changed", [&](const Notification& n) {
        heard.push_back("first:" + n.userInfo.value("key").toString().toStdString());
    });
    auto second = center.addObserver("Changed", [&](const Notification&) { heard.push_back("second"); });
    auto fromSender = center.addObserver("Changed", [&](const Notification&) { heard.push_back("sender"); }, &sender);
    // An empty name hears every notification, and it still takes its turn in the order of adding.
    auto everything = center.addObserver({}, [&](const Notification& n) { heard.push_back("any:" + n.name.toStdString()); });
    auto other = center.addObserver("Other", [&](const Notification&) { heard.push_back("other"); });

    center.post("Changed", &sender, {{"key", "v"}});
    EXPECT_EQ(heard, std::vector<std::string>({"first:v", "second", "sender", "any:Changed"}));
    heard.clear();
    center.post("Changed", &otherSender);
    // Without user info the value is empty, which leaves "first:"; the observer tied to the other
    // sender stays silent.
    EXPECT_EQ(heard, std::vector<std::string>({"first:", "second", "any:Changed"}));
}

TEST(NotificationCenter, RemovedTokensStopDeliveryEvenDuringAPost)
{
    NotificationCenter center;
    int firstCount = 0, secondCount = 0, lateCount = 0;
    // Both tokens are declared before the first observer because its closure refers to them.
    ObserverToken second;
    ObserverToken late;
    auto first = center.addObserver("N", [&](const Notification&) {
        ++firstCount;
        second.remove(); // removed before its turn in this very post
        // Keeps the later posts from adding the observer again.
        if (!late.isActive())
            late = center.addObserver("N", [&](const Notification&) { ++lateCount; });
    });
    second = center.addObserver("N", [&](const Notification&) { ++secondCount; });
    center.post("N");
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 0);
    EXPECT_EQ(lateCount, 0) << "an observer added during a post hears the next one";
    center.post("N");
    EXPECT_EQ(lateCount, 1);

    {
        // This token dies at the end of the block, before the next post.
        auto scoped = center.addObserver("N", [&](const Notification&) { ++secondCount; });
    }
    ObserverToken moved = std::move(first);
    center.post("N");
    EXPECT_EQ(secondCount, 0) << "a destroyed token removes its observer";
    // Three posts have reached it so far, the third through the moved token.
    EXPECT_EQ(firstCount, 3) << "a moved token keeps its observer";
    moved.remove();
    center.post("N");
    EXPECT_EQ(firstCount, 3);
}

TEST(NotificationCenter, PostsFromOtherThreadsArriveOnTheMainThread)
{
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    auto token = center.addObserver("Background", [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    std::thread([&] { center.post("Background"); }).join();
    // The posting thread has ended, yet nothing is delivered until this thread runs its event
    // loop.
    EXPECT_EQ(deliveredOn, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deliveredOn != nullptr; }, 5000));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, TokensMayOutliveTheirCentre)
{
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("N", [](const Notification&) {});
        EXPECT_TRUE(token.isActive());
    }
    // The token notices that the centre is gone, and removing it afterwards does nothing.
    EXPECT_FALSE(token.isActive());
    token.remove();
}
