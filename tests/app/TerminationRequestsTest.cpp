/*
 * Raises real signals in a running application and checks that they are handled as quit requests
 * instead of killing the process. With an idle pane the event loop ends with status 0 and the
 * session is stored; with a busy one a sheet asks first, and the scripted refusal keeps the
 * application running. Each case builds its own windows, application and delegate, because a
 * finished quit cannot be taken back for the next one.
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
#include "platform/foundation/Tasks.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace qs {
namespace {

// The launched application receives a termination signal while its event loop runs.
TEST(TerminationRequestsTest, ASignalIsAQuitRequestThroughTheGate)
{
    struct Case {
        int signal;
        bool busy;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    test::TempDir temp;
    const std::string folder = temp.path() + "/Shown";
    std::filesystem::create_directory(folder);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.busy ? ", busy" : ""));
        // Cleared for each case, so that the session found at the end was written by this quit and
        // not by an earlier one.
        Defaults::standard().remove(SessionStore::defaultsKey);
        WindowServer windows{std::make_unique<DefaultsFrameStore>(Defaults::standard())};
        KeyMonitor keys;
        Application application;
        FakeSheetPresenter sheets;
        SheetPresenter::install(&sheets);
        application.observe(windows);
        // Must come before the signal is raised: by default each of these signals ends the
        // process, and the test run with it.
        application.handleTerminationRequests();
        AppDelegate delegate;
        delegate.launchArguments = std::vector<std::string>{"quillery", "--open-at", folder};
        application.setDelegate(&delegate);
        application.finishLaunching();
        // The window's first folder has been read.
        for (int round = 0; round < 3; ++round) {
            Tasks::shared().waitForDone();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(delegate.controllers.front()->directory, FileURL::fromPath(folder, true));
        if (c.busy) {
            delegate.controllers.front()->setBusy(true);
            // The answer is scripted before the loop starts, since the signal brings the sheet up
            // from inside it.
            sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Don't Quit")));
        }

        // Queued with no delay, so the signal arrives only once exec is running.
        QTimer::singleShot(0, [&c] { ::raise(c.signal); });
        // With a busy pane the loop ends once the sheet was answered.
        QTimer answered;
        if (c.busy) {
            QObject::connect(&answered, &QTimer::timeout, [&] {
                // A presented sheet is not enough: the request must also have stopped pending,
                // which shows that the refusal was taken in.
                if (!sheets.presented().empty() && !application.isTerminationPending())
                    QCoreApplication::exit(7);
            });
            answered.start(1);
        }
        // Only keeps a failing run from hanging.
        QTimer::singleShot(60000, &application, [] { QCoreApplication::exit(1); });
        // The status tells the endings apart: 0 for an accepted quit, 7 for a refused one, 1 for
        // the time limit.
        const int status = QCoreApplication::exec();

        if (c.busy) {
            EXPECT_EQ(status, 7) << "the refused quit left the program running";
            ASSERT_EQ(sheets.presented().size(), 1u);
            EXPECT_EQ(sheets.presented()[0].alert.messageText, QStringLiteral("A File Operation Is in Progress"));
            EXPECT_FALSE(application.isTerminating());
            delegate.controllers.front()->setBusy(false);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(application.isTerminating());
            const auto saved = SessionStore::load(Defaults::standard());
            ASSERT_TRUE(saved);
            ASSERT_EQ(saved->groups.size(), 1u);
            EXPECT_EQ(saved->groups[0].tabs.at(0).folder, folder);
        }
        // The delegate is declared after the application and so is destroyed first; detaching it
        // keeps the application from holding a dead pointer. The presenter is likewise uninstalled
        // before sheets goes away.
        application.setDelegate(nullptr);
        SheetPresenter::install(nullptr);
    }
}

} // namespace
} // namespace qs
