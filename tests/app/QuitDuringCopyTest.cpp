// Quitting while a real copy runs: the user agrees to stop it, and the program ends only once
// the copy has stopped, with the source untouched and no staging folder left behind.
#include "platform/appkit/Pasteboard.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/StepGate.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace qs {
namespace {

// Long enough for any background step on a loaded machine; the test waits on conditions.
constexpr int quitPatienceMs = 30000;

TEST(QuitDuringCopy, StopAndQuitEndsTheProgramAfterTheCopyStoppedWithTheSourceIntact)
{
    test::TempDir temp;
    std::vector<FileURL> sources;
    for (int folder = 0; folder < 8; ++folder) {
        const std::string name = "Source/folder " + std::to_string(folder);
        for (int file = 0; file < 25; ++file)
            temp.write(name + "/file " + std::to_string(file) + ".txt", std::string(4096, char('a' + file)));
        sources.push_back(FileURL::fromPath(temp / name, true));
    }
    temp.mkdir("Destination");
    const test::TreeSnapshot sourceBefore = test::snapshotTree(temp / "Source");

    FakePasteboard pasteboard;
    Pasteboard::install(&pasteboard);
    {
        test::LaunchedPane launched(temp / "Destination");
        int quits = 0;
        launched.application.setQuitHandler([&] { ++quits; });
        launched.application.setDelegate(launched.delegate.get());
        BrowserWindowController& pane = launched.pane();
        pasteboard.writeFileURLs(sources);

        // The copy holds at its tenth write, well inside the second folder, until the user has
        // answered the quit question.
        test::FaultyFileSystem files;
        test::StepGate gate {std::chrono::milliseconds(quitPatienceMs)};
        files.onCall = [&](FileCall kind, long count) {
            if (kind == FileCall::write && count == 10)
                gate.wait();
        };
        test::ScopedFileSystem installed(files);
        // Whatever fails below, the copy is let go before the file system it uses goes.
        const std::unique_ptr<test::StepGate, void (*)(test::StepGate*)> letGo(&gate, [](test::StepGate* g) { g->open(); });
        pane.tryToPerform(QStringLiteral("pasteCopy"), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, quitPatienceMs));
        ASSERT_TRUE(pane.busy);

        launched.sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Stop and Quit")));
        launched.application.terminate();
        QCoreApplication::processEvents();
        ASSERT_FALSE(launched.sheets.presented().empty());
        EXPECT_EQ(launched.sheets.presented().back().alert.messageText, QStringLiteral("A File Operation Is in Progress"));
        EXPECT_EQ(quits, 0) << "the program waits for the copy to stop";

        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, quitPatienceMs));
        EXPECT_FALSE(pane.busy);
        EXPECT_LT(test::visibleNames(temp / "Destination").size(), sources.size()) << "the copy stopped partway";
        EXPECT_EQ(test::stagingCount(temp / "Destination"), 0u);
        for (const auto& [copied, isFolder] : test::folderEntries(temp / "Destination"))
            if (isFolder) {
                EXPECT_EQ(test::stagingCount(temp / "Destination/" + copied), 0u) << copied;
            }
        EXPECT_EQ(test::snapshotTree(temp / "Source"), sourceBefore);
        launched.application.setDelegate(nullptr);
    }
    Pasteboard::install(nullptr);
}

} // namespace
} // namespace qs
