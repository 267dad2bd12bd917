/*
 * Tests how a pane downloads its selection from iCloud and removes such downloads, and how its
 * download watch follows the started items until they arrive. A test typically gives files a state
 * on a fake provider, selects them, runs a command and lets the pane settle. It then checks the
 * beeps, the alerts, what the provider was asked to do and whether the watch still runs. The watch
 * waits on a fake clock, so a poll happens when the test advances that clock, and a changed query
 * token shows that the pane re-entered its location.
 */
#include "app/BrowserWindowController.h"
#include "commands/DownloadWatch.h"
#include "platform/foundation/MainQueue.h"
#include "support/FakeCloudProvider.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace qs {
namespace {

// A pane over a folder of four files, b.txt to e.txt, whose cloud states the tests set, with the
// download watch on a clock of the test's own.
class PaneCloudDownloadsTest : public ::testing::Test {
protected:
    // The comma expression writes the four files after the folder exists and before the pane is
    // built over it. This relies on temp and work being declared ahead of launched, because
    // members are initialised in declaration order.
    PaneCloudDownloadsTest() : work(temp.mkdir("work")), launched((makeFiles(), work))
    {
        // The clock is swapped in before any command can start the watch, so no delay is ever left
        // on another queue.
        pane().downloadWatch.setQueue(&clock);
        launched.show(work, false);
    }

    void makeFiles()
    {
        for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"})
            temp.write(std::string("work/") + name, "x");
    }
    BrowserWindowController& pane() { return launched.pane(); }
    FileURL item(const std::string& name) const { return FileURL::fromPath(work + "/" + name); }
    void select(const std::vector<std::string>& names)
    {
        std::set<FileURL> urls;
        for (const std::string& name : names)
            urls.insert(item(name));
        // A set is passed, so a name given twice would count once and fail the size check below.
        // That check also catches a name the pane does not list. A failed ASSERT here leaves only
        // this helper, and the calling test goes on.
        pane().restoreSelection(urls);
        ASSERT_EQ(pane().selectedURLs().size(), names.size());
    }
    std::vector<std::string> names(const std::vector<FileURL>& urls)
    {
        std::vector<std::string> names;
        for (const FileURL& url : urls)
            names.push_back(url.lastPathComponent());
        return names;
    }
    // Runs the command (or a poll) and what it started; true when it re-entered the location.
    template <typename Step>
    bool reenteredBy(Step step)
    {
        // The token is compared before and after the step, with the pane settled in between, so
        // that work the step queued has finished before the second reading.
        const QUuid before = pane().queryToken;
        step();
        launched.settle();
        return pane().queryToken != before;
    }
    // One poll of the watch: its delay passes and its background check answers.
    bool pollReentered()
    {
        return reenteredBy([&] { clock.advance(DownloadWatch::pollInterval); });
    }
    void download() { pane().downloadSelectionFromICloud(); }
    void removeDownload() { pane().removeDownloadOfSelection(); }
    QStringList contextMenuTitles()
    {
        // Rebuilds the rows directly, so the titles can be read without opening the menu.
        pane().menuNeedsUpdate(pane().contextMenu);
        QStringList titles;
        for (QAction* action : pane().contextMenu->actions())
            titles << action->text();
        return titles;
    }
    // Answers null both when no sheet was presented and when there were several, so a test that
    // asserts on the result also proves there was exactly one.
    const FakeSheetPresenter::Presented* onlyAlert()
    {
        return launched.sheets.presented().size() == 1 ? &launched.sheets.presented().front() : nullptr;
    }

    test::TempDir temp;
    std::string work;
    // Before the pane, so that it outlives the pane's watch.
    FakeMainQueue clock;
    test::LaunchedPane launched;
};

TEST_F(PaneCloudDownloadsTest, WithNothingInTheCloudBothCommandsBeepAndTheirRowsStayHidden)
{
    // No fake provider exists in this test, so the files are plain local ones and both commands
    // have nothing to act on.
    select({"b.txt", "c.txt"});
    EXPECT_FALSE(reenteredBy([&] { download(); }));
    EXPECT_FALSE(reenteredBy([&] { removeDownload(); }));
    EXPECT_EQ(launched.beeps.count, 2);
    EXPECT_FALSE(pane().downloadWatch.isRunning());
    EXPECT_TRUE(launched.sheets.presented().empty());
    const QStringList titles = contextMenuTitles();
    EXPECT_FALSE(titles.contains(QStringLiteral("Download Now")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Remove Download")));
}

TEST_F(PaneCloudDownloadsTest, DownloadWithoutACloudOnlyItemBeepsAndStartsNothing)
{
    test::FakeCloudProvider cloud;
    cloud.setState(item("b.txt"), CloudState::downloaded);
    cloud.setState(item("c.txt"), CloudState::downloading);
    cloud.setState(item("d.txt"), CloudState::localChanges);
    // The selection covers three states other than cloudOnly, plus e.txt, which was given no state
    // at all. None of them counts as something to download.
    select({"b.txt", "c.txt", "d.txt", "e.txt"});
    EXPECT_FALSE(reenteredBy([&] { download(); }));
    EXPECT_EQ(launched.beeps.count, 1);
    EXPECT_TRUE(cloud.started().empty());
    EXPECT_FALSE(pane().downloadWatch.isRunning());
    EXPECT_FALSE(pane().busy);
}

TEST_F(PaneCloudDownloadsTest, StartsTheCloudOnlyItemsReportsARefusalAndWatchesTheStartedOnesArrive)
{
    test::FakeCloudProvider cloud;
    for (const char* name : {"b.txt", "c.txt", "d.txt"})
        cloud.setState(item(name), CloudState::cloudOnly);
    cloud.setState(item("e.txt"), CloudState::downloaded);
    // The refusal concerns c.txt alone. The other cloud-only items must still start, which shows
    // that one error does not end the command.
    cloud.refuseDownload(item("c.txt"), Error(Error::cocoaDomain, 4354, QStringLiteral("The server did not answer.")));
    select({"b.txt", "c.txt", "d.txt", "e.txt"});

    EXPECT_TRUE(reenteredBy([&] { download(); }));
    // Of the four selected, c.txt was refused and e.txt was already downloaded, which leaves b.txt
    // and d.txt.
    EXPECT_EQ(names(cloud.started()), (std::vector<std::string> {"b.txt", "d.txt"}));
    const auto* alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alert.messageText, QStringLiteral("Some items could not be downloaded"));
    EXPECT_EQ(alert->alert.informativeText, QStringLiteral("c.txt: The server did not answer."));
    EXPECT_EQ(launched.beeps.count, 0);
    EXPECT_FALSE(pane().busy);
    // Starting a download leaves nothing to undo.
    EXPECT_FALSE(pane().fileOperationsUndoManager->canUndo());
    ASSERT_TRUE(pane().downloadWatch.isRunning());
    EXPECT_EQ(names(pane().downloadWatch.pending()), (std::vector<std::string> {"b.txt", "d.txt"}));

    // A poll that finds the same number pending leaves the location alone.
    EXPECT_FALSE(pollReentered());
    EXPECT_EQ(pane().downloadWatch.polls(), 1);
    cloud.setState(item("b.txt"), CloudState::downloaded);
    // One arrival takes the pending count from 2 to 1, and that change is what makes the pane
    // re-enter its location.
    EXPECT_TRUE(pollReentered());
    EXPECT_EQ(names(pane().downloadWatch.pending()), (std::vector<std::string> {"d.txt"}));
    cloud.setState(item("d.txt"), CloudState::downloaded);
    EXPECT_TRUE(pollReentered());
    EXPECT_FALSE(pane().downloadWatch.isRunning());
    // With the last item arrived, the watch must not leave another delay queued on the clock.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(cloud.statusReads(item("c.txt")), 1); // the refused item is not watched
}

TEST_F(PaneCloudDownloadsTest, AStuckDownloadIsPolledExactly240Times)
{
    test::FakeCloudProvider cloud;
    cloud.setState(item("b.txt"), CloudState::cloudOnly);
    select({"b.txt"});
    EXPECT_TRUE(reenteredBy([&] { download(); }));
    // The watch must be running before each poll, the last included, so it can neither stop early
    // nor run past maximumPolls. The item stays cloudOnly throughout, so the pending count never
    // changes and no poll re-enters the location.
    for (int poll = 1; poll <= DownloadWatch::maximumPolls; ++poll) {
        ASSERT_TRUE(pane().downloadWatch.isRunning()) << poll;
        ASSERT_FALSE(pollReentered()) << poll;
        ASSERT_EQ(pane().downloadWatch.polls(), poll);
    }
    EXPECT_FALSE(pane().downloadWatch.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0);
    // The read count is taken once the watch has given up. Letting more time pass must not raise
    // it.
    const int reads = cloud.statusReads(item("b.txt"));
    clock.advance(10);
    launched.settle();
    EXPECT_EQ(cloud.statusReads(item("b.txt")), reads);
}

TEST_F(PaneCloudDownloadsTest, ASecondDownloadCommandLeavesOnlyItsOwnWatch)
{
    test::FakeCloudProvider cloud;
    cloud.setState(item("b.txt"), CloudState::cloudOnly);
    cloud.setState(item("c.txt"), CloudState::cloudOnly);
    select({"b.txt"});
    download();
    launched.settle();
    select({"c.txt"});
    download();
    launched.settle();

    EXPECT_EQ(names(cloud.started()), (std::vector<std::string> {"b.txt", "c.txt"}));
    EXPECT_EQ(names(pane().downloadWatch.pending()), (std::vector<std::string> {"c.txt"}));
    // Taken after the second command has replaced the first watch. If the old watch were still
    // alive, the two polls below would read b.txt again.
    const int readsOfTheFirst = cloud.statusReads(item("b.txt"));
    pollReentered();
    pollReentered();
    EXPECT_EQ(cloud.statusReads(item("b.txt")), readsOfTheFirst);
    EXPECT_EQ(pane().downloadWatch.polls(), 2);
    EXPECT_EQ(clock.pendingCount(), 1); // one delay at a time
}

TEST_F(PaneCloudDownloadsTest, AClosedPanesWatchStops)
{
    test::FakeCloudProvider cloud;
    cloud.setState(item("b.txt"), CloudState::cloudOnly);
    select({"b.txt"});
    download();
    launched.settle();
    ASSERT_TRUE(pane().downloadWatch.isRunning());
    const int reads = cloud.statusReads(item("b.txt"));

    // Closing the window may delete the pane, and the QPointer then turns null. The watch is
    // therefore asked whether it runs only if the pane is still there, while the clock and the
    // read count are checked either way.
    QPointer<BrowserWindowController> closed(&pane());
    pane().window()->performClose();
    launched.settle();
    if (closed) {
        EXPECT_FALSE(closed->downloadWatch.isRunning());
    }
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(10);
    launched.settle();
    EXPECT_EQ(cloud.statusReads(item("b.txt")), reads);
}

TEST_F(PaneCloudDownloadsTest, RemoveDownloadRefusesASelectionWithAnItemThatIsNotDownloaded)
{
    test::FakeCloudProvider cloud;
    cloud.setState(item("b.txt"), CloudState::downloaded);
    cloud.setState(item("c.txt"), CloudState::cloudOnly);
    cloud.setState(item("d.txt"), CloudState::localChanges);
    // Each selection pairs the downloaded b.txt with one item that blocks removal: c.txt is only
    // in the cloud, d.txt has local changes and e.txt has no state. In the second pair the
    // blocking item comes first, so the order does not matter.
    const std::vector<std::vector<std::string>> selections = {{"b.txt", "c.txt"}, {"d.txt", "b.txt"}, {"b.txt", "e.txt"}};
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.back());
        select(selection);
        // Beeps add up over the loop, so each round compares with its own starting count.
        const int beeps = launched.beeps.count;
        EXPECT_FALSE(reenteredBy([&] { removeDownload(); }));
        EXPECT_EQ(launched.beeps.count, beeps + 1);
    }
    EXPECT_TRUE(cloud.evicted().empty());
    EXPECT_TRUE(launched.sheets.presented().empty());
}

TEST_F(PaneCloudDownloadsTest, RemoveDownloadKeepsAnItemThatGainedChangesAndReportsItWithTheRefusals)
{
    test::FakeCloudProvider cloud;
    for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"})
        cloud.setState(item(name), CloudState::downloaded);
    // c.txt is edited between the check of the selection and its eviction.
    cloud.script(item("c.txt"), {CloudState::downloaded, CloudState::localChanges});
    cloud.refuseEviction(item("e.txt"), Error(Error::cocoaDomain, 4355, QStringLiteral("The item is in use.")));
    select({"b.txt", "c.txt", "d.txt", "e.txt"});

    EXPECT_TRUE(reenteredBy([&] { removeDownload(); }));
    // b.txt and d.txt are evicted although c.txt, between them, is kept. A single item that fails
    // does not stop those after it.
    EXPECT_EQ(names(cloud.evicted()), (std::vector<std::string> {"b.txt", "d.txt"}));
    const auto* alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alert.messageText, QStringLiteral("Some downloads were not removed"));
    // Both kinds of failure share one alert, one line for each item in name order, with a line
    // break between them and none at the end.
    EXPECT_EQ(alert->alert.informativeText,
        QStringLiteral("c.txt: it has changes iCloud has not received yet, so its download was kept.\n"
                       "e.txt: The item is in use."));
    EXPECT_EQ(launched.beeps.count, 0);
    EXPECT_FALSE(pane().busy);
}

} // namespace
} // namespace qs
