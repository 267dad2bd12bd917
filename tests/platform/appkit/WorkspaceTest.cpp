/*
 * Checks the path from an item or address to the program that opens it, and from that program's
 * end back to an answer. The launcher tests run real shell commands and look at the raw outcome.
 * The workspace tests use a fake whose launcher records the arguments and returns a set outcome,
 * so no application starts. Answers arrive through the event loop, so each test that expects one
 * has to pump it.
 */
#include "platform/appkit/Workspace.h"

#include "platform/foundation/Tasks.h"
#include "support/TempDir.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>

namespace qs {
namespace {

using Reason = WorkspaceOpenFailure::Reason;

// Turns the launcher's completion into a return value by running the event loop until the outcome
// is in. No value means that nothing arrived within 20 seconds, which callers assert on before
// using the result.
std::optional<WorkspaceLauncher::Outcome> runToEnd(std::vector<std::string> arguments)
{
    std::optional<WorkspaceLauncher::Outcome> ended;
    WorkspaceLauncher::processes().launch(std::move(arguments),
        [&](const WorkspaceLauncher::Outcome& outcome) { ended = outcome; });
    if (!QTest::qWaitFor([&] { return ended.has_value(); }, 20000))
        return std::nullopt;
    return ended;
}

TEST(WorkspaceLauncher, ReportsHowTheProgramEndedAndTheLastOfItsErrors)
{
    // Both lines go to the error stream and come back whole, final newline included; trimming is
    // left to the step that makes a failure from them.
    const auto failed = runToEnd({"sh", "-c", "echo first >&2; echo 'no handler here' >&2; exit 4"});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->startError, 0);
    EXPECT_EQ(failed->exitStatus, 4);
    EXPECT_EQ(failed->errorOutput, "first\nno handler here\n");

    // The shell kills itself. An end by signal is reported the way shells do it, as 128 plus the
    // signal: 143 for SIGTERM, which is 15.
    const auto killed = runToEnd({"sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->exitStatus, 128 + SIGTERM);

    const auto missing = runToEnd({"/nonexistent/opener", "file:///tmp/a"});
    ASSERT_TRUE(missing);
    // A program that cannot be started is told apart by startError, which holds the errno value;
    // the exit status means nothing then.
    EXPECT_EQ(missing->startError, ENOENT);
}

TEST(WorkspaceLauncher, AnApplicationLeftRunningDoesNotHoldTheAnswerBack)
{
    // The child started in the background keeps the error stream open for a minute; the
    // answer comes when the program itself ends.
    const auto ended = runToEnd({"sh", "-c", "sleep 60 & echo $! >&2; exit 0"});
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exitStatus, 0);
    const pid_t background = pid_t(std::stol(ended->errorOutput));
    // Must hold before the kill, because 0 or a negative number would address a whole process
    // group.
    ASSERT_GT(background, 0);
    // Success proves that the child outlived the answer, and it also ends the child rather than
    // leaving it asleep for the rest of the minute.
    EXPECT_EQ(::kill(background, SIGKILL), 0) << "still running, as it should be";
}

TEST(Workspace, AnAddressOpensAsAFileWhenItIsOneAndAsItsTextOtherwise)
{
    test::TempDir temp;
    const std::string file = temp.write("a b.txt", "x");
    FakeWorkspace workspace;
    QObject context;
    int answers = 0;
    // The capital in the host and the escaped space must reach the opener unchanged. A round trip
    // through QUrl would put the host in lower case.
    workspace.openAddress(QStringLiteral("https://Example.org/a%20b?x=1"), &context,
        [&](const std::optional<WorkspaceOpenFailure>& failure) { ++answers; EXPECT_FALSE(failure); });
    // The space in the file name makes this address contain %20, which has to be decoded to get
    // back to the real path.
    workspace.openAddress(QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded), &context,
        [&](const std::optional<WorkspaceOpenFailure>& failure) { ++answers; EXPECT_FALSE(failure); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 20000));
    // Only the file address counts as an opened item; the web address goes to the opener as plain
    // text.
    EXPECT_EQ(workspace.opened, std::vector{FileURL::fromPath(file)});
    ASSERT_EQ(workspace.launcher.launched.size(), 2u);
    EXPECT_EQ(workspace.launcher.launched[0], (std::vector<std::string>{"xdg-open", "https://Example.org/a%20b?x=1"}));
    EXPECT_EQ(workspace.launcher.launched[1], Workspace::openerArguments(FileURL::fromPath(file)));
}

TEST(Workspace, TheOpenersAnswerBecomesTheReason)
{
    struct Case {
        const char* name;
        // Its values are, in order, the start error, the exit status and the error output.
        WorkspaceLauncher::Outcome outcome;
        std::optional<WorkspaceOpenFailure> failure;
    };
    // Exit status 0 succeeds whatever was printed. Status 3 means no application and status 2 a
    // missing file, for which ENOENT is filled in. Other statuses count as a failed opener. The
    // message is the last line that is not blank, trimmed: "warning", "  it crashed  " and an
    // empty line give "it crashed".
    const Case cases[] = {
        {"opened", {0, 0, "noise\n"}, std::nullopt},
        {"not installed", {ENOENT, 0, {}}, WorkspaceOpenFailure {Reason::openerNotStarted, ENOENT, 0, {}}},
        {"no handler", {0, 3, "xdg-open: no method available for opening 'x'\n"},
            WorkspaceOpenFailure {Reason::noApplication, 0, 3, "xdg-open: no method available for opening 'x'"}},
        {"file gone", {0, 2, {}}, WorkspaceOpenFailure {Reason::gone, ENOENT, 2, {}}},
        {"application failed", {0, 4, "warning\n  it crashed  \n\n"},
            WorkspaceOpenFailure {Reason::openerFailed, 0, 4, "it crashed"}},
        {"killed", {0, 128 + SIGKILL, {}}, WorkspaceOpenFailure {Reason::openerFailed, 0, 128 + SIGKILL, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Workspace::failure(c.outcome), c.failure);
    }
}

TEST(Workspace, TheOpenerGetsTheExactBytesAndOnlyItemsThatCanBeReached)
{
    test::TempDir dir;
    // FF never occurs in UTF-8. The literal is split because b is a hex digit and would otherwise
    // be read as part of the escape.
    const std::string odd = dir.write("a\xFF" "b.txt", "x");
    // A decoy: if the path were converted to text and back, FF would become U+FFFD and this file
    // would be opened without any error.
    dir.write("a\xEF\xBF\xBD" "b.txt", "the repaired name's file");
    // A link to itself, which cannot be resolved and gives ELOOP; the next one points to a name
    // that does not exist.
    std::filesystem::create_symlink(dir / "loop", dir / "loop");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");

    struct Case {
        std::string path;
        std::optional<WorkspaceOpenFailure> failure;
    };
    const Case cases[] = {
        {odd, std::nullopt},
        {dir / "loop", WorkspaceOpenFailure {Reason::linkLoop, ELOOP, 0, {}}},
        {dir / "dangling", WorkspaceOpenFailure {Reason::brokenLink, ENOENT, 0, {}}},
        {dir / "gone", WorkspaceOpenFailure {Reason::gone, ENOENT, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakeWorkspace workspace;
        QObject context;
        // The outer optional says whether an answer came, the inner one what it was. Success is an
        // outer value holding no failure.
        std::optional<std::optional<WorkspaceOpenFailure>> answer;
        workspace.open(FileURL::fromPath(c.path), &context,
            [&](const std::optional<WorkspaceOpenFailure>& failure) { answer = failure; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.failure);
        if (c.failure) {
            // An item that cannot be reached is reported without starting the opener at all.
            EXPECT_TRUE(workspace.launcher.launched.empty());
            continue;
        }
        ASSERT_EQ(workspace.launcher.launched.size(), 1u);
        // The odd byte appears as %FF, so the opener can recover the exact name.
        const std::string url = "file://" + percentEncodePath(dir.path()) + "/a%FFb.txt";
        EXPECT_EQ(workspace.launcher.launched[0], (std::vector<std::string> {"xdg-open", url}));
    }
}

// The item opens all the same when the asker is gone, or when nobody asked: only the answer
// is dropped.
TEST(Workspace, TheItemOpensButNothingIsReportedOnceTheAskerIsGone)
{
    test::TempDir dir;
    FakeWorkspace workspace;
    // A failing status, so there would be something to report if the completion were still called.
    workspace.launcher.outcome.exitStatus = 3;
    bool called = false;
    const FileURL gone = FileURL::fromPath(dir.write("a.txt", "x"));
    {
        // Destroyed as soon as open has returned and before the event loop runs again, so the
        // asker is gone when the answer is ready.
        QObject context;
        workspace.open(gone, &context, [&](const std::optional<WorkspaceOpenFailure>&) { called = true; });
    }
    const FileURL unasked = FileURL::fromPath(dir.write("b.txt", "x"));
    workspace.open(unasked, nullptr, [&](const std::optional<WorkspaceOpenFailure>&) { called = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.launcher.launched.size() == 2; }));
    // The launches alone do not prove silence. Remaining tasks finish first and their queued
    // events are then delivered, so a late call would have shown itself.
    Tasks::shared().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    std::vector<std::vector<std::string>> opened = workspace.launcher.launched;
    // The two openings may reach the launcher in either order, so they are sorted before being
    // compared.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>> {Workspace::openerArguments(gone), Workspace::openerArguments(unasked)}));
}

} // namespace
} // namespace qs
