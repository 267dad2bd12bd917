/*
 * Checks how the application object launches, decides whether to quit, and treats background
 * releases once it is quitting. Requests come from direct calls, the terminate: action, the
 * toolkit's quit event or the closing of the last window. A scripted delegate gives the answers
 * and counts the questions, while a quit handler counts quits in place of ending the process. An
 * answer of terminateLater leaves the request pending until replyToApplicationShouldTerminate
 * settles it or a new request is answered with terminateNow.
 */
#include "platform/appkit/Application.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qs {
namespace {

// A delegate whose answers the test sets; it is also a responder, as the file manager's is.
class ScriptedDelegate : public Responder, public ApplicationDelegate {
public:
    TerminateReply reply = TerminateReply::terminateNow;
    bool quitAfterLastWindow = true;
    // Runs inside applicationShouldTerminate before the answer is returned, so a test can act
    // while the application is still waiting for it.
    std::function<void()> whileAsked;
    int launched = 0, asked = 0, willTerminate = 0;

    void applicationDidFinishLaunching() override { ++launched; }
    TerminateReply applicationShouldTerminate() override
    {
        ++asked;
        if (whileAsked)
            whileAsked();
        return reply;
    }
    bool applicationShouldTerminateAfterLastWindowClosed() override { return quitAfterLastWindow; }
    void applicationWillTerminate() override { ++willTerminate; }
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest()
    {
        app.setDelegate(&delegate);
        app.setQuitHandler([this] { ++quits; });
    }

    Application app;
    ScriptedDelegate delegate;
    int quits = 0;
};

TEST_F(ApplicationTest, LaunchIsAnnouncedOnce)
{
    app.finishLaunching();
    app.finishLaunching();
    EXPECT_EQ(delegate.launched, 1);
    EXPECT_EQ(Application::shared(), &app);
    // The delegate is itself a responder, and setDelegate alone has put it behind the application
    // in the chain.
    EXPECT_EQ(app.nextResponder(), &delegate);
}

TEST_F(ApplicationTest, TerminateNowAndCancel)
{
    delegate.reply = TerminateReply::terminateCancel;
    app.terminate();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(app.isTerminationPending());

    delegate.reply = TerminateReply::terminateNow;
    // Takes the action route instead of a direct call; the application answers terminate: itself
    // and passes the same question to the delegate.
    EXPECT_TRUE(app.tryToPerform("terminate:", nullptr));
    EXPECT_EQ(delegate.willTerminate, 1);
    EXPECT_EQ(quits, 1);
    app.terminate();
    EXPECT_EQ(quits, 1) << "terminates once";
}

TEST_F(ApplicationTest, TerminateLaterWaitsForTheReply)
{
    delegate.reply = TerminateReply::terminateLater;
    app.terminate();
    EXPECT_TRUE(app.isTerminationPending());
    app.terminate();
    EXPECT_EQ(delegate.asked, 2) << "a request while one waits asks the delegate again";
    EXPECT_TRUE(app.isTerminationPending()) << "answered later, it waits on with the first";
    EXPECT_EQ(quits, 0);

    // A refusal ends the wait but not the application: the next request asks the delegate afresh,
    // which makes the third question. An agreeing reply then has the same effect as terminateNow,
    // one willTerminate and one quit.
    app.replyToApplicationShouldTerminate(false);
    EXPECT_FALSE(app.isTerminationPending());
    EXPECT_EQ(quits, 0);

    app.terminate();
    EXPECT_EQ(delegate.asked, 3);
    app.replyToApplicationShouldTerminate(true);
    EXPECT_EQ(delegate.willTerminate, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationTest, ARequestWhileOneWaitsEndsTheWaitWhenTheDelegateSaysNow)
{
    delegate.reply = TerminateReply::terminateLater;
    app.terminate();
    ASSERT_TRUE(app.isTerminationPending());

    delegate.reply = TerminateReply::terminateNow;
    app.terminate();
    EXPECT_EQ(delegate.willTerminate, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(app.isTerminationPending());
    app.replyToApplicationShouldTerminate(true);
    EXPECT_EQ(quits, 1) << "the late answer of the first request changes nothing";
}

TEST_F(ApplicationTest, ReplyGivenWhileAskedIsNotLost)
{
    delegate.reply = TerminateReply::terminateLater;
    // The reply arrives before the delegate has returned terminateLater. The application must
    // remember it, or it would go on waiting for an answer that was already given.
    delegate.whileAsked = [this] { app.replyToApplicationShouldTerminate(false); };
    app.terminate();
    EXPECT_FALSE(app.isTerminationPending());
    EXPECT_EQ(quits, 0);

    delegate.whileAsked = [this] { app.replyToApplicationShouldTerminate(true); };
    app.terminate();
    EXPECT_FALSE(app.isTerminationPending());
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationTest, TheToolkitsQuitPassesTheGateAndFramesCloseOnlyAfterIt)
{
    WindowServer server;
    Window a, b;
    a.makeKeyAndOrderFront();
    b.makeKeyAndOrderFront();
    a.addTabbedWindow(&b, WindowOrdering::above);
    TabGroup* group = a.tabGroup();

    // Refused: the toolkit's quit is swallowed, and the frame's close is a tab's close.
    delegate.reply = TerminateReply::terminateCancel;
    // Sent to the application object as the toolkit itself does it; the same event serves for both
    // rounds.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_FALSE(app.isTerminating());
    // The frame held two tabs. Closing it takes one away and returns false, since the frame stays
    // open with the other.
    EXPECT_FALSE(group->close());
    EXPECT_EQ(group->count(), 1);
    EXPECT_TRUE(group->isVisible());

    delegate.reply = TerminateReply::terminateNow;
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(delegate.asked, 2);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(app.isTerminating());
    EXPECT_TRUE(group->close()) << "after the quit went ahead a frame closes as a whole";
    // The count is still 1: this close took the frame down without closing its tab first.
    EXPECT_EQ(group->count(), 1);
}

TEST_F(ApplicationTest, ClosingTheLastWindowAsksToQuit)
{
    WindowServer server;
    app.observe(server);
    Window a, b;
    a.makeKeyAndOrderFront();
    b.makeKeyAndOrderFront();
    // Leaves a as the one window in view, so a count of visible windows alone would not tell this
    // from a close.
    b.orderOut();
    EXPECT_EQ(delegate.asked, 0) << "ordering out is not closing";
    b.makeKeyAndOrderFront();
    b.close();
    EXPECT_EQ(delegate.asked, 0) << "another window is still open";
    a.close();
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationTest, LastWindowClosedQuitsOnlyWhenTheDelegateSaysSo)
{
    WindowServer server;
    app.observe(server);
    // With this answer the question whether to terminate is not reached at all, so asked stays 0.
    delegate.quitAfterLastWindow = false;
    Window a;
    a.makeKeyAndOrderFront();
    a.close();
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_EQ(quits, 0);
}

// Freeing a large folder's records at the very end would only hold up the program's exit:
// once the event loop is told to end they are left to the system, and an application made
// afterwards frees them again.
TEST(ApplicationEnding, WhatIsLetGoOnceTheLoopEndsIsNeverFreed)
{
    // Atomic because releases run on pool threads, and declared outside the block so that it
    // outlives the first application.
    std::atomic<int> freed {0};
    {
        Application app;
        freeInBackground([&freed] { ++freed; });
        // Without this wait the count could be read before the pool has run the release.
        Tasks::shared().waitForDone();
        EXPECT_EQ(freed, 1) << "before the quit a release runs on the pool";
        // Neither a delegate nor a quit handler is set here, and the request goes ahead all the
        // same.
        app.terminate();
        ASSERT_TRUE(app.isTerminating());
        freeInBackground([&freed] { ++freed; });
        Tasks::shared().waitForDone();
        EXPECT_EQ(freed, 1) << "after the quit the release is kept, never run";
    }
    Application next;
    freeInBackground([&freed] { ++freed; });
    Tasks::shared().waitForDone();
    // Goes from 1 to 2 and not to 3, so the release kept during the quit has still not run.
    EXPECT_EQ(freed, 2);
}

} // namespace
} // namespace qs
