/*
 * Launches the application with three windows and checks when a quit or a window close goes ahead,
 * asks first or waits for running operations. A typical test marks panes busy with
 * startOperation(), asks through terminate() or performClose(), answers the sheet, and then calls
 * setBusy(false) to see what the end of the operation sets off. Outcomes are read from the quits
 * and stops counters, the presented alerts, the panes' flags and the delegate's controller list.
 * Scripted answers arrive through the event loop, so processEvents() has to run between the
 * question and the checks.
 */
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "support/LaunchFixture.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

using Answer = FakeSheetPresenter::Answer;

// The launched application with three panes in windows of their own, a scripted sheet
// presenter, and a quit that only counts. Operations are stand-ins: a test marks a pane
// busy and, for a stoppable one, gives it a stop action that it counts.
class QuitGateTest : public test::LaunchFixture {
protected:
    QuitGateTest()
    {
        // The folder has to exist before the two later windows are opened on it.
        std::filesystem::create_directories(temp.path() + "/a");
        // With this handler a quit that goes ahead only adds one, so the test keeps running and
        // can look at the panes afterwards.
        application.setQuitHandler([this] { ++quits; });
        application.setDelegate(&start({"quillery", "--open-at", temp.path()}));
        // The launch folder is checked in the background before its window opens.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->controllers.empty(); }));
        // Together with the launch window these make three controllers, so pane(0) to pane(2) are
        // valid in a fresh test.
        delegate->openBrowser(FileURL::fromPath(temp.path() + "/a", true), AppDelegate::Placement::window);
        delegate->openBrowser(FileURL::fromPath(temp.path() + "/a", true), AppDelegate::Placement::window);
        QCoreApplication::processEvents();
    }

    // The index is a position in the delegate's list, which shrinks when a window closes, so a
    // test that closes one takes its reference first. An index past the end throws.
    BrowserWindowController& pane(size_t index) { return *delegate->controllers.at(index); }
    void startOperation(BrowserWindowController& pane, bool stoppable)
    {
        // The pane stays busy until someone calls setBusy(false); the counting stop action does
        // not end the operation. With stoppable false the pane's stop action is left as it was.
        pane.setBusy(true);
        if (stoppable)
            pane.cancelCurrentOperation = [this] { ++stops; };
    }
    // Asks to quit and lets the scripted answer arrive.
    void quitAnswering(const QString& button)
    {
        // The answer is scripted before the quit is asked, then delivered by the event loop. An
        // entry left in unmatched() fails the calling test.
        sheets.script(Answer::button(button));
        application.terminate();
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheets.unmatched().isEmpty()) << sheets.unmatched().join(", ").toStdString();
    }
    // Call this only after a sheet was presented, because back() needs a non-empty list.
    const Alert& lastAlert() { return sheets.presented().back().alert; }

    int quits = 0;
    int stops = 0;
};

TEST_F(QuitGateTest, QuitWithNothingBusySavesAndTearsEveryPaneDownWithoutAsking)
{
    // No event processing follows: with nothing busy the quit has to be complete when terminate()
    // returns.
    application.terminate();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(sheets.presented().empty());
    // The three separate windows are saved as three groups.
    const auto saved = SessionStore::load(Defaults::standard());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->groups.size(), 3u);
    for (const auto& controller : delegate->controllers) {
        EXPECT_TRUE(controller->isTornDown);
        // Teardown has to undo both links from the window to its controller, the delegate and the
        // place in the responder chain, or the window could still call into a pane that is
        // finished.
        EXPECT_EQ(controller->ownWindow->delegate(), nullptr);
        EXPECT_NE(controller->ownWindow->nextResponder(), controller.get());
    }
}

TEST_F(QuitGateTest, StopAndQuitStopsTheOperationAndQuitsWhenItEnds)
{
    // One operation of each kind: a single stoppable one is enough for the "Stop and Quit"
    // wording, and the alert counts both.
    startOperation(pane(1), true);
    startOperation(pane(2), false);
    quitAnswering(QStringLiteral("Stop and Quit"));
    EXPECT_EQ(lastAlert().messageText, QStringLiteral("2 File Operations Are in Progress"));
    EXPECT_EQ(lastAlert().informativeText,
        QStringLiteral("Quitting now stops them. Items already moved or copied stay where they landed; the "
                       "partial copy of the item in progress is removed, and that item and the rest stay where "
                       "they started."));
    EXPECT_EQ(lastAlert().buttons, (QStringList{"Stop and Quit", "Don't Quit"}));
    // pane(0) is idle, so pane(1) is the first busy one; its window also becomes the main window.
    EXPECT_EQ(sheets.presented().back().window, pane(1).window()) << "on the first busy pane's window";
    EXPECT_EQ(windows.mainWindow(), pane(1).window());
    // Only pane(1) has a stop action, so the count is 1 although two operations run.
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(delegate->quitPending);
    EXPECT_TRUE(pane(1).terminateAfterOperationFinishes);
    EXPECT_TRUE(pane(2).terminateAfterOperationFinishes);

    // The stopped one ends first; the one that cannot stop is waited for.
    pane(1).setBusy(false);
    // Ending pane(1) clears its own flag, but the quit still waits for pane(2). The second
    // setBusy(false) brings quits from 0 to 1 without another turn of the event loop.
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(pane(1).terminateAfterOperationFinishes);
    pane(2).setBusy(false);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(delegate->quitPending);
}

TEST_F(QuitGateTest, QuitWhenDoneWaitsForTheLastOperation)
{
    // With nothing to stop, the first button offers to wait instead, and the title uses the
    // singular.
    startOperation(pane(0), false);
    quitAnswering(QStringLiteral("Quit When Done"));
    EXPECT_EQ(lastAlert().messageText, QStringLiteral("A File Operation Is in Progress"));
    EXPECT_EQ(lastAlert().informativeText,
        QStringLiteral("This finishes in a moment on its own. Quitting will happen as soon as it does."));
    EXPECT_EQ(lastAlert().buttons, (QStringList{"Quit When Done", "Don't Quit"}));
    EXPECT_TRUE(application.isTerminationPending());

    // A pane that starts an operation while the quit waits, and ends last, is waited for too.
    startOperation(pane(2), false);
    // pane(2) was idle when the user agreed, so it carries no flag. The quit therefore cannot
    // depend on flagged panes alone: pane(0), the flagged one, ends first and quits must still be
    // 0.
    EXPECT_FALSE(pane(2).terminateAfterOperationFinishes);
    pane(0).setBusy(false);
    EXPECT_EQ(quits, 0);
    pane(2).setBusy(false);
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitGateTest, DontQuitChangesNothingAndAsksAgainNextTime)
{
    startOperation(pane(0), true);
    quitAnswering(QStringLiteral("Don't Quit"));
    // A refusal has to leave no trace in the delegate, the pane or the application; a leftover
    // flag would turn the end of the operation below into a quit.
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(delegate->quitPending);
    EXPECT_FALSE(pane(0).terminateAfterOperationFinishes);
    EXPECT_FALSE(application.isTerminationPending());
    pane(0).setBusy(false);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(pane(0).isTornDown);

    // The refusal is not remembered: a new operation and a new quit present a second sheet.
    startOperation(pane(0), true);
    quitAnswering(QStringLiteral("Don't Quit"));
    EXPECT_EQ(sheets.presented().size(), 2u);
}

TEST_F(QuitGateTest, AgreeingAfterTheOperationEndedQuitsAtOnce)
{
    startOperation(pane(0), true);
    startOperation(pane(1), true);
    // No answer is scripted here, so the sheet stays open while pane(0) finishes beneath it.
    application.terminate();
    pane(0).setBusy(false);
    QCoreApplication::processEvents();
    // The question stays where it was asked, on the first busy pane's window.
    ASSERT_TRUE(sheets.respond(pane(0).window(), Answer::button(QStringLiteral("Stop and Quit"))));
    // pane(0) ended before the answer, so only pane(1) is stopped, and the quit then waits for
    // pane(1) alone.
    EXPECT_EQ(stops, 1);
    pane(1).setBusy(false);
    EXPECT_EQ(quits, 1);
}

// The operation ends while its question shows, unanswered: nothing closes or quits until the
// user answers, and then each button does what it says at once.
TEST_F(QuitGateTest, AQuestionWhoseOperationEndedWaitsForItsAnswer)
{
    struct Case {
        bool quitting; // the quit question, else the window's close question
        const char* answer;
        bool closes;
        bool quits;
    };
    // The quit that goes ahead comes last: the program has ended after it.
    const Case cases[] = {
        {false, "Keep Window Open", false, false},
        {false, "Stop and Close", true, false},
        {true, "Don't Quit", false, false},
        {true, "Stop and Quit", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        BrowserWindowController& busy = delegate->openBrowser(FileURL::fromPath(temp.path(), true), AppDelegate::Placement::window);
        // A QPointer becomes null when its object is destroyed, so the later check on it proves
        // that the controller outlives its closed window.
        QPointer<BrowserWindowController> watched(&busy);
        Window* window = busy.ownWindow.get();
        startOperation(busy, true);
        // Counted after the extra window opened, so it is four in each round: the three from the
        // fixture and this one.
        const size_t open = delegate->controllers.size();
        if (c.quitting)
            application.terminate();
        else
            window->performClose();
        QCoreApplication::processEvents();
        ASSERT_NE(sheets.showingAlert(window), nullptr);

        // The operation ends, as a file command ends it.
        busy.cancelCurrentOperation = nullptr;
        // The stop action is already gone at this point, so a "Stop" answer given later has
        // nothing to call and stops stays 0.
        busy.setBusy(false);
        QCoreApplication::processEvents();
        EXPECT_NE(sheets.showingAlert(window), nullptr) << "the question waits for its answer";
        EXPECT_EQ(delegate->controllers.size(), open) << "nothing closes before the answer";
        EXPECT_EQ(quits, 0) << "nothing quits before the answer";

        ASSERT_TRUE(sheets.respond(window, Answer::button(QString::fromLatin1(c.answer))));
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        // Only "Stop and Close" removes a controller, taking the list from four to three.
        EXPECT_EQ(delegate->controllers.size(), c.closes ? open - 1 : open);
        ASSERT_TRUE(watched);
        EXPECT_EQ(watched->isTornDown, c.closes || c.quits);
        EXPECT_FALSE(application.isTerminationPending());
        EXPECT_FALSE(delegate->quitPending);
        EXPECT_EQ(stops, 0) << "nothing was left to stop";
        // A window that was kept is closed here so that the next round starts from three again.
        if (!c.closes && !c.quits)
            window->close();
    }
}

TEST_F(QuitGateTest, CloseGateAsksOnlyForItsOwnWindow)
{
    struct Case {
        const char* answer;
        bool stoppable;
        bool stopEndsAtOnce;
        bool closedBeforeEnd; // closed once the answer is in
        bool closedAtEnd;     // closed once the operation ends
    };
    const Case cases[] = {
        {"Close When Done", false, false, false, true},
        {"Stop and Close", true, true, true, true},
        {"Stop and Close", true, false, false, true},
        {"Keep Window Open", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.stopEndsAtOnce ? ", the stop ends it at once" : ""));
        BrowserWindowController& busy = delegate->openBrowser(FileURL::fromPath(temp.path(), true), AppDelegate::Placement::window);
        QPointer<BrowserWindowController> watched(&busy);
        startOperation(busy, c.stoppable);
        // This stop action ends the operation from inside the handling of the answer. It replaces
        // the counting one, so stops does not change in that round.
        if (c.stopEndsAtOnce)
            busy.cancelCurrentOperation = [&busy] { busy.setBusy(false); };
        const size_t open = delegate->controllers.size();

        sheets.script(Answer::button(QString::fromLatin1(c.answer)));
        busy.ownWindow->performClose();
        QCoreApplication::processEvents();
        EXPECT_EQ(sheets.presented().back().window, busy.ownWindow.get());
        EXPECT_EQ(lastAlert().messageText, QStringLiteral("A File Operation Is in Progress in This Window"));
        EXPECT_EQ(lastAlert().buttons.front(), QString::fromLatin1(c.stoppable ? "Stop and Close" : "Close When Done"));
        // With four windows open, the stop that ends at once leaves three here; the other rounds
        // still have four.
        EXPECT_EQ(delegate->controllers.size(), c.closedBeforeEnd ? open - 1 : open);

        // Skipped where the stop already ended the operation, so setBusy(false) is not sent twice.
        if (watched && watched->busy)
            watched->setBusy(false);
        EXPECT_EQ(delegate->controllers.size(), c.closedAtEnd ? open - 1 : open) << "the other windows stay";
        ASSERT_TRUE(watched) << "a closed pane stays alive a while";
        EXPECT_FALSE(watched->closeAfterOperationFinishes);
        EXPECT_EQ(watched->isTornDown, c.closedAtEnd);
        if (!c.closedAtEnd)
            watched->ownWindow->close();
    }
    // Each round closed the window it opened, at the answer, at the end of the operation or by the
    // explicit close().
    EXPECT_EQ(delegate->controllers.size(), 3u);
    EXPECT_EQ(quits, 0);
}

TEST_F(QuitGateTest, ABusyGuestHoldsItsHostsWindowOpenUntilItEnds)
{
    BrowserWindowController& host = pane(2);
    BrowserWindowController& guest = delegate->openBrowser(
        FileURL::fromPath(temp.path(), true), AppDelegate::Placement::tab, &host);
    // Pinning makes the new tab a guest of pane(2). The guest keeps its own entry in the
    // controller list, which now holds four.
    host.pin(guest, true);
    ASSERT_EQ(guest.host, &host);
    startOperation(guest, false);

    sheets.script(Answer::button(QStringLiteral("Close When Done")));
    // The host itself is idle; the guest's operation alone raises the question, and it shows on
    // the host's window.
    host.ownWindow->performClose();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets.presented().back().window, host.ownWindow.get());
    EXPECT_EQ(lastAlert().informativeText,
        QStringLiteral("This finishes in a moment on its own. The window will close as soon as it does."));
    EXPECT_EQ(delegate->controllers.size(), 4u);

    guest.setBusy(false);
    // Host and guest leave together, so four controllers become two.
    EXPECT_EQ(delegate->controllers.size(), 2u) << "the host's window closed with its guest, the others stay";
    EXPECT_TRUE(guest.isTornDown);
    EXPECT_EQ(quits, 0);
}

TEST_F(QuitGateTest, TearingDownTwiceOrWithoutAWindowIsHarmless)
{
    // Built directly on the delegate and not opened through openBrowser(), so tearDown() has to
    // cope with a pane that has no window.
    BrowserWindowController unshown(*delegate);
    unshown.tearDown();
    unshown.tearDown();
    EXPECT_TRUE(unshown.isTornDown);

    // A pane whose window closed is torn down again at termination.
    Window* closing = pane(2).ownWindow.get();
    closing->performClose();
    ASSERT_EQ(delegate->controllers.size(), 2u);
    // The closed pane has moved from controllers to retired. This second teardown, and the one at
    // termination, must find nothing left to undo.
    delegate->retired.back()->tearDown();
    application.terminate();
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace qs
