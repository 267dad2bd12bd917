// A quit that waits for an operation whose stop cannot take effect: the copy is held in a write
// to a disk that does not answer when the user chooses Stop and Quit. The status line says that
// the quit waits, and a second Quit or a termination signal ends the program, with the session
// saved, while the copy is still held.
#include "app/SessionStore.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Tasks.h"
#include "support/DrawnTexts.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/StepGate.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

namespace qs {
namespace {

// Long enough for any background step on a loaded machine; the test waits on conditions.
constexpr int patienceMs = 30000;

QString statusShown(BrowserWindowController& pane)
{
    QString line;
    for (const test::DrawnText& drawn : test::drawnTexts(*pane.statusLabel))
        line += drawn.text;
    return line;
}

TEST(WaitingQuit, IsShownAndASecondQuitOrASignalEndsItWithTheSessionSaved)
{
    struct Case {
        const char* how;
        std::function<void(BrowserWindowController&)> askAgain;
    };
    const Case cases[] = {
        {"the Quit key", [](BrowserWindowController& pane) { test::user::key(Qt::Key_Q, Qt::ControlModifier, test::frameOf(pane)); }},
        {"SIGTERM", [](BrowserWindowController&) { ::raise(SIGTERM); }},
    };
    test::TempDir temp;
    std::vector<FileURL> sources;
    for (int folder = 0; folder < 4; ++folder) {
        const std::string name = "Source/folder " + std::to_string(folder);
        for (int file = 0; file < 10; ++file)
            temp.write(name + "/file " + std::to_string(file) + ".txt", std::string(4096, char('a' + file)));
        sources.push_back(FileURL::fromPath(temp / name, true));
    }
    FakePasteboard pasteboard;
    Pasteboard::install(&pasteboard);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string destination = temp / ("Destination " + std::string(c.how));
        temp.mkdir("Destination " + std::string(c.how));
        test::LaunchedPane launched(destination);
        int quits = 0;
        launched.application.setQuitHandler([&] { ++quits; });
        launched.application.setDelegate(launched.delegate.get());
        launched.application.handleTerminationRequests();
        BrowserWindowController& pane = launched.pane();
        ASSERT_TRUE(QTest::qWaitForWindowActive(test::frameOf(pane)));

        // The copy is held at its tenth write, where no stop reaches it, until the test ends.
        test::FaultyFileSystem files;
        test::StepGate gate {std::chrono::milliseconds(patienceMs)};
        files.onCall = [&](FileCall kind, long count) {
            if (kind == FileCall::write && count == 10)
                gate.wait();
        };
        test::ScopedFileSystem installed(files);
        const auto letGo = [&] {
            gate.open();
            Tasks::shared().waitForDone();
            launched.settle();
        };
        const std::unique_ptr<test::StepGate, std::function<void(test::StepGate*)>> atEnd(&gate, [&](test::StepGate*) { letGo(); });
        pasteboard.writeFileURLs(sources);
        test::user::key(Qt::Key_V, Qt::ControlModifier, test::frameOf(pane));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, patienceMs));

        launched.sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Stop and Quit")));
        test::user::key(Qt::Key_Q, Qt::ControlModifier, test::frameOf(pane));
        QCoreApplication::processEvents();
        ASSERT_EQ(launched.sheets.presented().size(), 1u);
        ASSERT_TRUE(launched.delegate->quitPending);
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(pane.busy);
        EXPECT_TRUE(statusShown(pane).endsWith(QStringLiteral("— Quitting when this ends. Quit again to quit now.")))
            << statusShown(pane).toStdString();

        // The end saves the session as it is shown then.
        Defaults::standard().remove(SessionStore::defaultsKey);
        c.askAgain(pane);
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, patienceMs)) << "the second request ends the program";
        EXPECT_EQ(launched.sheets.presented().size(), 1u) << "without asking again";
        EXPECT_TRUE(gate.reached() && pane.busy) << "while the copy is still held";
        const auto saved = SessionStore::load(Defaults::standard());
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->groups.size(), 1u);
        EXPECT_EQ(saved->groups[0].tabs.at(0).folder, destination);
        launched.application.setDelegate(nullptr);
    }
    Pasteboard::install(nullptr);
}

} // namespace
} // namespace qs
