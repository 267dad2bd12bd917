// Cut, copy, paste and duplicate in the launched pane over real folders, with the sheets, the
// beep and the pasteboard replaced by fakes and faults injected at the file-system seam.
#include "operations/FileMoves+Transfer.h"
#include "operations/OperationLog.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/UndoManager.h"
#include "support/FaultyFileSystem.h"
#include "browser/EmptyStateView.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/UserInput.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

namespace qs {
namespace {

// Long enough for any background step on a loaded machine; the tests wait on conditions.
constexpr int transferPatienceMs = 30000;

using EntryNames = std::set<std::string>;

// A gate a background step waits at until the test opens it (or the patience runs out).
class OperationGate {
public:
    // Marks the gate as reached before blocking, then sleeps until open() or the time limit. The
    // result of the timed wait is ignored, so after 30000 ms the step goes on even if the gate was
    // never opened, and a failed test can still end.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        // The wait gives up the mutex while it sleeps, which lets the test thread enter reached()
        // and open(). The predicate is checked first, so a gate that is already open does not
        // block.
        m_changed.wait_for(lock, std::chrono::milliseconds(transferPatienceMs), [this] { return m_open; });
    }
    // Opening lasts: nothing sets m_open back to false, so steps that come to the gate later pass
    // straight through. A test that needs a second stop needs a second gate.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Meant to be polled from QTest::qWaitFor, which keeps the event loop running. Waiting on the
    // condition variable in the test thread instead would hold up the pane's own events.
    bool reached()
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// Work/{one.txt … five.txt}, Other/{one.txt, six.txt}, Empty/.
class TransferCommandsTest : public ::testing::Test {
protected:
    // The folders and the fake pasteboard are in place before the pane is launched on Work, so its
    // first listing already has the five files.
    TransferCommandsTest()
    {
        // Each file's content is its own name, so a test can read a file at the destination and
        // tell which source it came from.
        for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt", "five.txt"})
            temp.write(std::string("Work/") + name, name);
        // This content differs from that of Work/one.txt. When the two collide by name, reading
        // the survivor shows which of them won.
        temp.write("Other/one.txt", "other one");
        temp.write("Other/six.txt", "six");
        temp.mkdir("Empty");
        Pasteboard::install(&pasteboard);
        launched = std::make_unique<test::LaunchedPane>(temp / "Work");
    }
    ~TransferCommandsTest() override
    {
        // The pane goes first, while the fake pasteboard is still installed and the folders still
        // exist. The reverse order would leave a live pane with no fake behind it.
        launched.reset();
        Pasteboard::install(nullptr);
    }

    BrowserWindowController& pane() { return launched->pane(); }
    FileURL file(const std::string& relative) const { return FileURL::fromPath(temp / relative); }
    EntryNames names(const std::string& folder) const { return test::visibleNames(temp / folder); }

    // Selects files by path relative to the temporary folder. They must be listed in the pane at
    // that moment and be distinct: the set merges duplicates, and the size check would then fail.
    void select(const std::vector<std::string>& relatives)
    {
        std::set<FileURL> urls;
        for (const std::string& relative : relatives)
            urls.insert(file(relative));
        pane().restoreSelection(urls);
        // A fatal assertion in a helper returns from the helper, not from the test that called it.
        // The failure is recorded, but the caller runs on with whatever selection there is.
        ASSERT_EQ(pane().selectedURLs().size(), relatives.size());
    }
    // Waits until the pane's operation has ended and its refresh has landed.
    void waitUntilIdle()
    {
        // Call this after the command has been performed. If the pane is not busy, the wait ends
        // at once, so a command that was refused or had nothing to do passes through here as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane().busy; }, transferPatienceMs));
        launched->settle();
    }
    // Returns what has been presented since the launch, in order, including sheets already
    // answered. Counts therefore add up over a whole test.
    std::vector<Alert> alerts() const
    {
        std::vector<Alert> shown;
        for (const auto& presented : launched->sheets.presented())
            shown.push_back(presented.alert);
        return shown;
    }
    // Matches the start of the title, case included. “Moved” finds “Moved 2 of 3 items” but not
    // “An item named …”, which separates summaries from conflict questions.
    std::vector<Alert> alertsTitled(const QString& prefix) const
    {
        std::vector<Alert> matching;
        for (const Alert& alert : alerts())
            if (alert.messageText.startsWith(prefix))
                matching.push_back(alert);
        return matching;
    }
    QString statusText() { return pane().statusLabel->text(); }

    // Members are destroyed in reverse order, so the pane must stay below the folder and the
    // pasteboard it works with.
    test::TempDir temp;
    FakePasteboard pasteboard;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(TransferCommandsTest, PastingTheCutListIntoItsOwnFolderDoesNothingAndEmptiesTheList)
{
    BrowserWindowController& p = pane();
    select({"Work/one.txt", "Work/two.txt"});
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    ASSERT_EQ(p.cutItems.size(), 2u);
    EXPECT_TRUE(p.cutItems.contains(file("Work/one.txt")));
    EXPECT_FALSE(p.cutItems.contains(file("Work/three.txt")));
    // Cutting changes how the items look, not what is selected.
    EXPECT_EQ(p.selectedURLs().size(), 2u);
    EXPECT_TRUE(statusText().contains(QStringLiteral("2"))) << statusText().toStdString();
    // Taken after the cut, so the comparison at the end covers the paste alone.
    const test::TreeSnapshot before = test::snapshotTree(temp.path());

    p.tryToPerform(QStringLiteral("paste"), nullptr);
    waitUntilIdle();
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(p.busy);
    EXPECT_TRUE(p.cutItems.empty());
    EXPECT_FALSE(p.cutItems.contains(file("Work/one.txt")));
    // Nothing was moved, so there must be no undo step that would do nothing when chosen.
    EXPECT_FALSE(p.fileOperationsUndoManager->canUndo());
    EXPECT_EQ(test::snapshotTree(temp.path()), before);
}

TEST_F(TransferCommandsTest, ACopyIntoItsOwnFolderAnsweredKeepBothForAllAsksOnceAndWritesCopyNames)
{
    BrowserWindowController& p = pane();
    select({"Work/one.txt", "Work/two.txt", "Work/three.txt"});
    p.tryToPerform(QStringLiteral("copySelection"), nullptr);
    EXPECT_EQ(pasteboard.fileURLs().size(), 3u);
    // One answer is scripted for three conflicts, with the check box ticked by the second
    // argument. The answer has to carry over to two.txt and three.txt, since a further question
    // would raise the alert count above one.
    launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Keep Both"), true));

    p.tryToPerform(QStringLiteral("pasteCopy"), nullptr);
    waitUntilIdle();
    const std::vector<Alert> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].messageText, QStringLiteral("An item named “one.txt” already exists"));
    EXPECT_EQ(shown[0].buttons, (QStringList{"Keep Both", "Replace", "Skip", "Stop"}));
    ASSERT_TRUE(shown[0].checkBox);
    EXPECT_EQ(shown[0].checkBox->title, QStringLiteral("Apply to all conflicts in this operation"));
    EXPECT_TRUE(shown[0].informativeText.startsWith(QStringLiteral("Destination: ") + QString::fromStdString(temp / "Work") + "\n"));
    const EntryNames expected = {"one.txt", "one copy.txt", "two.txt", "two copy.txt", "three.txt", "three copy.txt",
                            "four.txt", "five.txt"};
    EXPECT_EQ(names("Work"), expected);
    // The copy holds the text of its source, so the new name was given to the right data and not
    // to an empty or swapped file.
    EXPECT_EQ(test::readFile(temp / "Work/two copy.txt"), "two.txt");
    // The pasteboard is not cleared: the same files can be pasted again.
    EXPECT_EQ(pasteboard.fileURLs().size(), 3u);
}

TEST_F(TransferCommandsTest, TheSameNameFromTwoFoldersCollidesEvenWhereTheDestinationHoldsNeither)
{
    BrowserWindowController& p = pane();
    // The order decides the outcome. Work/one.txt comes first and takes the free name in Empty;
    // Other/one.txt then meets a name claimed by the same paste; six.txt has no rival.
    pasteboard.writeFileURLs({file("Work/one.txt"), file("Other/one.txt"), file("Other/six.txt")});
    p.navigate(FileURL::fromPath(temp / "Empty", true), true);
    launched->settle();
    launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Skip")));

    p.tryToPerform(QStringLiteral("pasteMove"), nullptr);
    waitUntilIdle();
    const std::vector<Alert> questions = alertsTitled(QStringLiteral("An item named"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(names("Empty"), (EntryNames{"one.txt", "six.txt"}));
    // The content is that of Work/one.txt, the first in the list, and not “other one”.
    EXPECT_EQ(test::readFile(temp / "Empty/one.txt"), "one.txt");
    // The skipped file stays at its source, while six.txt has left the folder.
    EXPECT_EQ(names("Other"), EntryNames{"one.txt"});
    const std::vector<Alert> summaries = alertsTitled(QStringLiteral("Moved"));
    ASSERT_EQ(summaries.size(), 1u);
    // Work/one.txt and Other/six.txt moved and Other/one.txt was skipped, which gives 2 of 3. The
    // skipped name is listed in the body.
    EXPECT_EQ(summaries[0].messageText, QStringLiteral("Moved 2 of 3 items"));
    EXPECT_TRUE(summaries[0].informativeText.contains(QStringLiteral("• one.txt")));
}

TEST_F(TransferCommandsTest, StopOnTheThirdOfFiveQuestionsChangesNothing)
{
    BrowserWindowController& p = pane();
    // All five sources already lie in Work, the folder being pasted into, so each of them is a
    // conflict and five questions would be due.
    pasteboard.writeFileURLs({file("Work/one.txt"), file("Work/two.txt"), file("Work/three.txt"),
                              file("Work/four.txt"), file("Work/five.txt")});
    // The cut list is filled with a different set than the pasteboard, so the test can tell
    // whether stopping a pasteboard copy touches it.
    select({"Work/one.txt"});
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    const test::TreeSnapshot before = test::snapshotTree(temp.path());
    // Keep Both and Replace would each change the tree if carried out when given. The unchanged
    // snapshot after Stop shows that the answers are collected before anything is written.
    launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Keep Both")));
    launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Replace")));
    launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Stop")));

    p.tryToPerform(QStringLiteral("pasteCopy"), nullptr);
    waitUntilIdle();
    // Three questions and no more: the fourth and fifth conflicts are not asked about, and no
    // summary follows the stop.
    EXPECT_EQ(alerts().size(), 3u);
    EXPECT_EQ(test::snapshotTree(temp.path()), before);
    EXPECT_FALSE(p.busy);
    // A stopped question leaves the cut list alone.
    EXPECT_EQ(p.cutItems.urls(), std::vector{file("Work/one.txt")});
    EXPECT_FALSE(p.fileOperationsUndoManager->canUndo());
}

TEST_F(TransferCommandsTest, TheSummaryOfACopyStoppedToCloseItsWindowGoesWithTheWindow)
{
    // Closing the window may destroy the controller. The guarded pointer turns null in that case,
    // where the plain reference used by the other tests would dangle.
    QPointer<BrowserWindowController> p = &pane();
    select({"Work/one.txt", "Work/two.txt", "Work/three.txt"});
    p->tryToPerform(QStringLiteral("copySelection"), nullptr);
    p->navigate(FileURL::fromPath(temp / "Empty", true), true);
    launched->settle();

    // The first file's data waits until the window was asked to close.
    test::FaultyFileSystem files;
    // The callback below holds this gate by reference, and the gate outlives the scoped
    // installation that follows it, because locals are destroyed in reverse order.
    OperationGate gate;
    files.onCall = [&](FileCall kind, long count) {
        // Counts start at 1 for each kind of call. Holding the first write keeps the copy
        // unfinished with the window still open, so the close request meets a running operation.
        if (kind == FileCall::write && count == 1)
            gate.wait();
    };
    test::ScopedFileSystem installed(files);
    p->tryToPerform(QStringLiteral("pasteCopy"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, transferPatienceMs));
    // The answer must be scripted before performClose(), since closing during a copy asks whether
    // to stop it.
    launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("Stop and Close")));
    p->ownWindow->performClose();
    // Lets the close question and its answer run through the event loop while the copy is still
    // held. Opening the gate earlier could let the copy finish before the stop arrives.
    QCoreApplication::processEvents();
    gate.open();
    // The window counts as closed in any of three states: the controller is gone, it has let go of
    // its window, or the window is no longer visible. The order of the tests keeps a null pointer
    // from being followed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p || !p->ownWindow || !p->ownWindow->isVisible(); }, transferPatienceMs))
        << "the window closed";
    launched->settle();
    // Nothing floats on its own, speaking of a window that went.
    EXPECT_EQ(launched->sheets.showingAlert(nullptr), nullptr);
    // Checks past sheets too, so a summary shown without a window and dismissed before this point
    // is still caught.
    for (const FakeSheetPresenter::Presented& shown : launched->sheets.presented())
        EXPECT_TRUE(shown.hadWindow) << shown.alert.messageText.toStdString();
    if (p && p->ownWindow) {
        EXPECT_FALSE(launched->sheets.attachedSheet(p->ownWindow.get()));
    }
}

TEST_F(TransferCommandsTest, StopAfterTwoOfFiveKeepsTheOtherThreeCutAndListsThemAsNotAttempted)
{
    BrowserWindowController& p = pane();
    select({"Work/one.txt", "Work/two.txt", "Work/three.txt", "Work/four.txt", "Work/five.txt"});
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    p.navigate(FileURL::fromPath(temp / "Empty", true), true);
    launched->settle();
    ASSERT_EQ(p.cutItems.size(), 5u);

    // The second move waits until Stop was pressed; the engine then sees the stop before the
    // third item.
    test::FaultyFileSystem files;
    OperationGate gate;
    files.onCall = [&](FileCall kind, long count) {
        // A move within the temporary folder is done by rename. The first has finished and the
        // second is held here, so the stop arrives with one item moved and one under way.
        if (kind == FileCall::rename && count == 2)
            gate.wait();
    };
    test::ScopedFileSystem installed(files);
    p.tryToPerform(QStringLiteral("paste"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, transferPatienceMs));
    // The button is awaited separately from the gate, because the worker can reach its second
    // rename before the pane has shown the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.cancelOperationButton->isHidden(); }, transferPatienceMs));
    EXPECT_EQ(p.cancelOperationButton->text(), QStringLiteral("Stop")); // as the README names it
    p.cancelOperationButton->click();
    p.cancelOperationButton->click(); // a second press changes nothing
    // Opened after both presses. The held rename still completes, and the stop takes effect before
    // the third item, which is why two items move and not one.
    gate.open();
    waitUntilIdle();

    // The five items split into two at the destination and three at the source, and the cut list
    // must hold exactly as many as were left behind.
    EXPECT_EQ(names("Empty").size(), 2u);
    EXPECT_EQ(names("Work").size(), 3u);
    EXPECT_EQ(p.cutItems.size(), 3u);
    // Matching counts are not enough: each URL still in the cut list has to name a file that
    // exists, so a later paste can pick it up.
    for (const FileURL& url : p.cutItems)
        EXPECT_TRUE(test::exists(url.path())) << url.path();
    EXPECT_FALSE(p.busy);
    // The pane must drop its per-operation state at the end: the stop callback, the visible button
    // and the operation's identifier.
    EXPECT_FALSE(p.cancelCurrentOperation);
    EXPECT_FALSE(!p.cancelOperationButton->isHidden());
    EXPECT_FALSE(p.operationID);
    const std::vector<Alert> summaries = alertsTitled(QStringLiteral("Moved"));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].messageText, QStringLiteral("Moved 2 of 5 items"));
    EXPECT_TRUE(summaries[0].informativeText.contains(QStringLiteral("Not attempted (still where they were):")));
    // After the end the action does nothing.
    p.tryToPerform(QStringLiteral("cancelCurrentFileOperation"), nullptr);
    EXPECT_FALSE(p.busy);
}

TEST_F(TransferCommandsTest, AnItemThatFailsStaysCutWithOneFailureLineWhileTheRestMoves)
{
    BrowserWindowController& p = pane();
    select({"Work/one.txt", "Work/two.txt", "Work/three.txt"});
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    p.navigate(FileURL::fromPath(temp / "Empty", true), true);
    launched->settle();

    test::FaultyFileSystem files;
    // The second rename fails with EACCES, “permission denied”, while the first and third go
    // through. A failure of one item must not end the run.
    files.fail(FileCall::rename, 2, EACCES);
    test::ScopedFileSystem installed(files);
    p.tryToPerform(QStringLiteral("paste"), nullptr);
    waitUntilIdle();

    EXPECT_EQ(names("Empty").size(), 2u);
    ASSERT_EQ(p.cutItems.size(), 1u);
    // Which file meets the failing rename depends on the order of the cut list, so the name is
    // read back from the one item left there.
    const std::string failed = p.cutItems.urls().front().lastPathComponent();
    EXPECT_TRUE(test::exists(temp / ("Work/" + failed)));
    const std::vector<Alert> summaries = alertsTitled(QStringLiteral("Moved"));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].messageText, QStringLiteral("Moved 2 of 3 items"));
    const QString body = summaries[0].informativeText;
    const QString heading = QStringLiteral("Failed (still where they were):\n");
    ASSERT_TRUE(body.contains(heading));
    // Cuts out the text between the heading and the next blank line. From “…were):\none.txt:
    // reason\n\nmore” this leaves “one.txt: reason”, and no line break in it means a single
    // failure line.
    const QString failures = body.mid(body.indexOf(heading) + heading.size()).section(QStringLiteral("\n\n"), 0, 0);
    EXPECT_EQ(failures.count(QLatin1Char('\n')), 0) << failures.toStdString();
    EXPECT_TRUE(failures.startsWith(QString::fromStdString(failed) + QStringLiteral(": "))) << failures.toStdString();
}

TEST_F(TransferCommandsTest, AVanishedSourceAndAFolderMovedIntoItselfEachGiveOneLineWhileTheRestMoves)
{
    BrowserWindowController& p = pane();
    // Written after the pane was launched, so Work is shown again to get Sub into the list before
    // it is selected.
    temp.write("Work/Sub/inner.txt", "inner");
    launched->show(temp / "Work");
    std::set<FileURL> urls = {file("Work/one.txt"), file("Work/two.txt"), FileURL::fromPath(temp / "Work/Sub", true)};
    p.restoreSelection(urls);
    ASSERT_EQ(p.selectedURLs().size(), 3u);
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    ::unlink((temp / "Work/one.txt").c_str());
    // Sub is one of the cut items and now also the destination, which makes the paste a move of a
    // folder into itself. One.txt was unlinked after the cut, so the list still names a file that
    // is gone.
    launched->show(temp / "Work/Sub");

    p.tryToPerform(QStringLiteral("paste"), nullptr);
    waitUntilIdle();
    EXPECT_EQ(names("Work/Sub"), (EntryNames{"inner.txt", "two.txt"}));
    // The vanished file and Sub both stay in the cut list, since neither was moved. Only two.txt
    // counts as done, hence 1 of 3 below.
    EXPECT_EQ(p.cutItems.size(), 2u);
    const std::vector<Alert> summaries = alertsTitled(QStringLiteral("Moved"));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].messageText, QStringLiteral("Moved 1 of 3 items"));
    const QString body = summaries[0].informativeText;
    const QString heading = QStringLiteral("Failed (still where they were):\n");
    ASSERT_TRUE(body.contains(heading)) << body.toStdString();
    const QStringList lines =
        body.mid(body.indexOf(heading) + heading.size()).section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << body.toStdString();
    // The patterns are anchored at the start of the line and do not depend on which failure is
    // listed first.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^one\\.txt: "))).size() == 1) << body.toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Sub: "))).size() == 1) << body.toStdString();
}

TEST_F(TransferCommandsTest, AnItemMovedOutOfTheTrashLeavesNoRecordThere)
{
    BrowserWindowController& p = pane();
    // Set up before Trash::current() is used, so the trashed file and its record land in the
    // test's own folders.
    test::TestTrash trash;
    const std::optional<FileURL> trashed = Trash::current().trashItem(file("Work/one.txt"));
    ASSERT_TRUE(trashed);
    // The trash keeps a .trashinfo record beside each trashed item. Checking it here makes sure
    // that its absence at the end comes from the move.
    ASSERT_TRUE(test::exists(trash.info() + "/one.txt.trashinfo"));
    launched->show(trash.files());
    std::set<FileURL> urls = {*trashed};
    p.restoreSelection(urls);
    ASSERT_EQ(p.selectedURLs().size(), 1u);
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    launched->show(temp / "Empty");

    p.tryToPerform(QStringLiteral("paste"), nullptr);
    waitUntilIdle();
    EXPECT_EQ(names("Empty"), EntryNames{"one.txt"});
    EXPECT_FALSE(test::exists(trash.info() + "/one.txt.trashinfo"));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(TransferCommandsTest, ASearchLocationRefusesPastesWithASheetWhileDuplicateStillCopies)
{
    BrowserWindowController& p = pane();
    select({"Work/one.txt"});
    // The pasteboard holds a usable file, so a refusal must come from the search location and not
    // from having nothing to paste.
    pasteboard.writeFileURLs({file("Other/six.txt")});
    // Searched in the test's folder: a search of the whole computer finds nothing more here and
    // takes as long as the machine has files.
    const SearchQuery query {QStringLiteral("one"), SearchQuery::Criterion::name(),
        SearchQuery::Scope::folder(FileURL::fromPath(temp.path(), true))};
    p.runSearch(query, true);
    launched->settle();
    ASSERT_EQ(p.location.kind(), Location::Kind::search);
    // The search may have kept the selection or lost it. Grouping and duplicating need a selected
    // item, so it is made again only when it is missing.
    if (p.selectedURLs().empty())
        select({"Work/one.txt"});

    // One OK for each of the three commands below, so that each sheet is answered and none is left
    // attached to the window.
    for (int i = 0; i < 3; ++i)
        launched->sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("OK")));
    p.tryToPerform(QStringLiteral("pasteCopy"), nullptr);
    p.tryToPerform(QStringLiteral("paste"), nullptr);
    p.tryToPerform(QStringLiteral("groupSelectionIntoFolder"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched->sheets.attachedSheet(p.window()); }, transferPatienceMs));
    const std::vector<Alert> refusals = alertsTitled(QStringLiteral("Search results aren't a folder"));
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0].informativeText, QStringLiteral("Open a folder to create, paste or move items."));
    EXPECT_FALSE(p.busy);

    p.tryToPerform(QStringLiteral("duplicateSelection"), nullptr);
    waitUntilIdle();
    // The duplicate lands beside its source in Work, so it needs no destination from the location
    // shown.
    EXPECT_TRUE(test::exists(temp / "Work/one copy.txt"));
    // The file on the pasteboard has not arrived, so the refused paste did not run later either.
    EXPECT_FALSE(test::exists(temp / "Work/six.txt"));
    EXPECT_EQ(alerts().size(), 3u);
}

TEST_F(TransferCommandsTest, APasteboardWithoutFileURLsBeepsAndStartsNothing)
{
    BrowserWindowController& p = pane();
    pasteboard.writeString(QStringLiteral("just some text"));
    p.tryToPerform(QStringLiteral("pasteCopy"), nullptr);
    p.tryToPerform(QStringLiteral("pasteMove"), nullptr);
    // One beep for each of the two pastes. The count runs on, so the 4 below means two more, from
    // copy and duplicate, and none from cut.
    EXPECT_EQ(launched->beeps.count, 2);
    EXPECT_FALSE(p.busy);
    // Nothing selected: copy and duplicate beep too; cut is silent.
    p.deselectAllViews();
    p.tryToPerform(QStringLiteral("copySelection"), nullptr);
    p.tryToPerform(QStringLiteral("duplicateSelection"), nullptr);
    p.tryToPerform(QStringLiteral("cut"), nullptr);
    EXPECT_EQ(launched->beeps.count, 4);
    // Copying with nothing selected must leave the pasteboard as it was and not clear it.
    EXPECT_EQ(pasteboard.string(), QStringLiteral("just some text"));
}

TEST_F(TransferCommandsTest, GroupMovesTheSelectionIntoANewFolderAndSelectsIt)
{
    BrowserWindowController& p = pane();
    select({"Work/one.txt", "Work/two.txt"});
    p.tryToPerform(QStringLiteral("groupSelectionIntoFolder"), nullptr);
    waitUntilIdle();
    EXPECT_EQ(names("Work/New Folder With Items"), (EntryNames{"one.txt", "two.txt"}));
    EXPECT_FALSE(test::exists(temp / "Work/one.txt"));
    // The selection moves from the two files to the folder that now holds them, so the user can go
    // on working with it at once.
    const std::vector<FileURL> selected = p.selectedURLs();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front().lastPathComponent(), "New Folder With Items");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(TransferCommandsTest, APasteADuplicateAndAGroupEachRegisterTheirUndoAndLogEntry)
{
    BrowserWindowController& p = pane();
    // The commands are stored as functions and run inside the loop, after the log's size has been
    // read. Each undo must restore both folders, because the next case starts from the same files.
    struct Case {
        const char* name;
        std::function<void()> run;
        QString actionName;
        QString logKind;
        int completed;
    };
    test::TestTrash trash; // where the undo of a copy puts the copy
    const EntryNames work = names("Work");
    const Case cases[] = {
        {"paste copy",
         [&] {
             pasteboard.writeFileURLs({file("Other/six.txt")});
             p.tryToPerform(QStringLiteral("pasteCopy"), nullptr);
         },
         QStringLiteral("Copy"), QStringLiteral("copy"), 1},
        {"paste move",
         [&] {
             pasteboard.writeFileURLs({file("Other/six.txt")});
             p.tryToPerform(QStringLiteral("pasteMove"), nullptr);
         },
         QStringLiteral("Move"), QStringLiteral("move"), 1},
        {"cut and paste",
         [&] {
             // The source has to be shown to be selected and cut, and Work shown again to be the
             // destination of the paste.
             launched->show(temp / "Other");
             select({"Other/six.txt"});
             p.tryToPerform(QStringLiteral("cut"), nullptr);
             launched->show(temp / "Work");
             p.tryToPerform(QStringLiteral("paste"), nullptr);
         },
         QStringLiteral("Move"), QStringLiteral("move"), 1},
        {"duplicate",
         [&] {
             select({"Work/two.txt"});
             p.tryToPerform(QStringLiteral("duplicateSelection"), nullptr);
         },
         QStringLiteral("Duplicate"), QStringLiteral("duplicate"), 1},
        {"group",
         [&] {
             // Grouping is logged as a plain move of two items, although its undo step has a name
             // of its own.
             select({"Work/three.txt", "Work/four.txt"});
             p.tryToPerform(QStringLiteral("groupSelectionIntoFolder"), nullptr);
         },
         QStringLiteral("Group Items"), QStringLiteral("move"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared and may already hold entries from earlier operations, so the test
        // measures growth and not a fixed size.
        const size_t logged = OperationLog::shared().entries().size();
        c.run();
        waitUntilIdle();
        ASSERT_TRUE(p.fileOperationsUndoManager->canUndo());
        EXPECT_EQ(p.fileOperationsUndoManager->undoActionName(), c.actionName);
        const std::vector<OperationLog::Entry> entries = OperationLog::shared().entries();
        // One entry for each operation, however many items it had: the group adds one entry with
        // two completed.
        ASSERT_EQ(entries.size(), logged + 1);
        EXPECT_EQ(entries.back().kind, c.logKind);
        EXPECT_EQ(entries.back().completed, c.completed);

        // The undo itself runs as a file operation, so the pane must be idle again before the
        // folders are compared.
        p.performUndo();
        waitUntilIdle();
        // The group's folder may stay behind, empty: what counts is that every item is back.
        std::filesystem::remove(temp / "Work/New Folder With Items");
        EXPECT_EQ(names("Work"), work);
        EXPECT_EQ(names("Other"), (EntryNames {"one.txt", "six.txt"}));
        // Lists Work afresh, so that the next case can select files which the undo has just put
        // back.
        launched->show(temp / "Work");
    }
}

// The runner with an operation of the test's own, which reports when the test lets it.
class TransferRunnerTest : public TransferCommandsTest {
protected:
    // Copies of the callbacks given to the operation. Being copies, they can still be called after
    // the operation has ended, which the late-report test relies on.
    struct Reports {
        std::function<void(int, int)> items;
        ByteProgress bytes;
    };

    // Starts an operation that hands its callbacks out and waits at the gate.
    void start(OperationGate& gate)
    {
        // The first function is the work and waits at the gate; the second runs at its end and
        // counts. The gate is held by reference and must outlive the operation.
        pane().runMoveOrCopy(
            [this, &gate](const std::function<void(int, int)>& items, const ByteProgress& bytes, const IsCancelled&) {
                {
                    // The lock is held for the assignment alone. If it were kept while waiting at
                    // the gate, reports() could not get it and would hang the test.
                    std::lock_guard lock(m_mutex);
                    m_reports = Reports{items, bytes};
                }
                gate.wait();
                // An empty result is enough here: these tests look at progress and completion, and
                // no file is touched.
                return FileMoves::Result{};
            },
            [this](const FileMoves::Result&) { ++finished; });
    }
    // Waits until the operation has handed its callbacks over, then returns a copy taken under the
    // lock. It uses EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    Reports reports()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            std::lock_guard lock(m_mutex);
            return bool(m_reports.items);
        }, transferPatienceMs));
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

    // A plain counter, read after waitUntilIdle(). It should reach exactly 1, which catches both a
    // missing and a repeated completion.
    int finished = 0;

private:
    std::mutex m_mutex;
    Reports m_reports;
};

TEST_F(TransferRunnerTest, AnItemReportReplacesTheByteTextUntilTheNextByteReport)
{
    OperationGate gate;
    start(gate);
    EXPECT_TRUE(pane().busy);
    // Read right after the start and before any waiting, so this text must be set by the call
    // itself.
    EXPECT_EQ(statusText(), QStringLiteral("Working…"));
    const Reports report = reports();
    // Reports come from a thread other than the test's, as during a real transfer. The test thread
    // is blocked in join(), so a report that waited for it to handle the text would deadlock.
    std::thread([report] { report.bytes(QStringLiteral("big.iso"), 4096); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText().startsWith(QStringLiteral("Copying big.iso: ")); }, transferPatienceMs));
    EXPECT_TRUE(statusText().endsWith(QStringLiteral("…")));
    // The item text must replace the byte text fully, so it is compared as a whole, while byte
    // texts are matched by their start.
    std::thread([report] { report.items(2, 5); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Transferring 2 of 5…"); }, transferPatienceMs));
    std::thread([report] { report.bytes(QStringLiteral("next.iso"), 1); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText().startsWith(QStringLiteral("Copying next.iso: ")); }, transferPatienceMs));
    gate.open();
    waitUntilIdle();
    EXPECT_EQ(finished, 1);
}

TEST_F(TransferRunnerTest, AReportThatArrivesAfterTheEndIsDropped)
{
    OperationGate gate;
    start(gate);
    const Reports report = reports();
    gate.open();
    waitUntilIdle();
    ASSERT_EQ(finished, 1);
    // The idle text is kept as the reference: the late reports below must leave it exactly as it
    // is.
    const QString idle = statusText();
    EXPECT_FALSE(idle.contains(QStringLiteral("Transferring")));

    std::thread([report] {
        report.items(3, 5);
        report.bytes(QStringLiteral("late.iso"), 10);
    }).join();
    // Gives updates queued by the late reports time to land. Without this, the comparison could
    // pass before they were handled.
    launched->settle();
    EXPECT_EQ(statusText(), idle);
    EXPECT_FALSE(pane().operationProgress);
    EXPECT_FALSE(pane().operationBytes);
}

TEST_F(TransferRunnerTest, StopBeforeTheOperationStartsStillFinishesIt)
{
    BrowserWindowController& p = pane();
    // Written by the operation and read by the test, which may be on different threads, hence
    // atomic.
    std::atomic<bool> sawStop = false;
    OperationGate gate;
    p.runMoveOrCopy(
        [&](const std::function<void(int, int)>&, const ByteProgress&, const IsCancelled& isCancelled) {
            // Holds the operation until the stop has been requested, so the check that follows
            // cannot run too early.
            gate.wait();
            // The callback is tested before it is called, because it may be empty.
            sawStop = isCancelled && isCancelled();
            return FileMoves::Result{};
        },
        [this](const FileMoves::Result&) { ++finished; });
    // Requested directly after the start, when the work may not have begun. The stop must be
    // remembered for it, and the completion must still run once.
    p.cancelCurrentFileOperation();
    gate.open();
    waitUntilIdle();
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(p.busy);
}

// A long paste into the shown empty folder shows its first items at once, while it still runs,
// and the list that said the folder was empty says so no more from the moment the paste begins:
// the folder's watcher alone would tell of the stream of new items seconds later, or at its end.
TEST_F(TransferCommandsTest, ALongPasteIntoTheShownEmptyFolderShowsItsItemsAsTheyLandAndNeverCallsItEmpty)
{
    constexpr int itemCount = 600;
    constexpr long heldAt = 301; // the rename the paste is held at: 300 items have landed by then
    for (int item = 0; item < itemCount; ++item)
        temp.write("Many/item " + std::to_string(item) + ".txt", "x");
    launched->show(temp / "Many", false);
    QWidget* frame = test::frameOf(pane());
    ASSERT_TRUE(test::user::chooseMainMenuRow(frame, {QStringLiteral("Edit"), QStringLiteral("Select All")}));
    ASSERT_TRUE(test::user::chooseMainMenuRow(frame, {QStringLiteral("Edit"), QStringLiteral("Cut Selected Files")}));
    ASSERT_EQ(pane().cutItems.size(), size_t(itemCount));
    launched->show(temp / "Empty");
    // Both parts are needed: a hidden view can keep its old title, and a visible one can carry a
    // different message.
    const auto saysEmpty = [&] {
        return !pane().emptyState->isHidden() && pane().emptyState->title()->text() == QStringLiteral("Folder is Empty");
    };
    ASSERT_TRUE(saysEmpty());

    OperationGate gate;
    test::FaultyFileSystem disk;
    disk.onCall = [&](FileCall kind, long count) {
        if (kind == FileCall::rename && count == heldAt)
            gate.wait();
    };
    test::ScopedFileSystem installed(disk);
    ASSERT_TRUE(test::user::chooseMainMenuRow(frame, {QStringLiteral("Edit"), QStringLiteral("Move Cut Files Here")}));
    EXPECT_FALSE(saysEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, transferPatienceMs));
    // Counted from the disk while the paste is held, so the list is compared with what has really
    // landed and not with an assumed 300.
    const size_t landed = names("Empty").size();
    ASSERT_GT(landed, 0u);
    // Once true, this stays true through the polling below, so a message seen at one poll is
    // remembered even if it is gone at the next.
    bool saidEmpty = saysEmpty();
    const bool shown = QTest::qWaitFor([&] {
        saidEmpty = saidEmpty || saysEmpty();
        return pane().items.size() == landed;
    }, transferPatienceMs);
    // The list size and the busy state are read before the gate opens. Afterwards more items land
    // and the operation may end, so neither would describe the held paste.
    const size_t listedWhileHeld = pane().items.size();
    const bool busyWhileHeld = pane().busy;
    // Opened before the results are checked, so the paste can run on whatever they turn out to be.
    gate.open();
    EXPECT_TRUE(shown) << listedWhileHeld << " of " << landed << " listed";
    EXPECT_TRUE(busyWhileHeld);
    EXPECT_FALSE(saidEmpty);
    waitUntilIdle();
    // Going idle does not have to mean that the list is complete, so the full count of 600 is
    // awaited separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane().items.size() == size_t(itemCount); }, transferPatienceMs));
    EXPECT_TRUE(pane().emptyState->isHidden());
}

} // namespace
} // namespace qs
