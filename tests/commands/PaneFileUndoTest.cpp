/*
 * Runs file undo and redo in a launched pane, against real folders in a temporary directory and a
 * Trash made for the test. A test copies or moves files with the engine, hands the transfers to
 * the pane, then calls performUndo or performRedo. Those start a run that ends on a later turn of
 * the event loop, so finishRuns or undoShowingOneSheet has to come before the outcome is checked.
 * Outcomes are read from the disk, the Trash, the pane's undo records, the undo manager's stacks,
 * the sheets and the operation log.
 */
#include "app/BrowserWindowController.h"
#include "commands/MoveUndoRecord.h"
#include "operations/FileMoves+Transfer.h"
#include "operations/OperationLog.h"
#include "operations/TrashJournal.h"
#include "platform/foundation/UndoManager.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace qs {
namespace {

const QString undoTestCopyAction = QStringLiteral("Copy");

// A pane showing an empty folder "copies" beside a folder "sources", over a Trash of its own.
// Transfers are made with the engine directly and handed to the pane as a finished paste would.
class PaneFileUndoTest : public ::testing::Test {
protected:
    PaneFileUndoTest() : sources(temp.mkdir("sources")), copies(temp.mkdir("copies")), launched(copies) { }

    BrowserWindowController& pane() { return launched.pane(); }
    UndoManager& undoManager() { return *pane().fileOperationsUndoManager; }

    // Files "<prefix>1.txt" ... in sources.
    std::vector<FileURL> writeSources(int count, const std::string& prefix = "f")
    {
        std::vector<FileURL> urls;
        for (int n = 1; n <= count; ++n)
            urls.push_back(FileURL::fromPath(temp.write("sources/" + prefix + std::to_string(n) + ".txt", "original")));
        return urls;
    }
    FileMoves::Result copyIntoCopies(const std::vector<FileURL>& items)
    {
        return FileMoves::copy(items, FileURL::fromPath(copies, true));
    }
    // Runs the event loop until the pane is idle with no sheet showing (scripted answers
    // arrive on a later turn, and each may start another run).
    void finishRuns()
    {
        // The round limit turns a run that keeps restarting into a reported failure instead of an
        // endless loop. ADD_FAILURE does not stop the test, so the checks after the call still
        // run.
        for (int round = 0; round < 50; ++round) {
            launched.settle();
            if (!pane().busy && !launched.sheets.attachedSheet(pane().window()))
                return;
        }
        ADD_FAILURE() << "the pane did not finish its undo run";
    }
    // Moves the items into copies/ as the pane would, with its undo registered.
    void moveIntoCopiesWithUndo(const std::vector<FileURL>& items)
    {
        pane().registerMoveUndo(FileMoves::move(items, FileURL::fromPath(copies, true), {}).transfers,
                                QStringLiteral("Move"));
    }

    // Undoes the last change, answers the one sheet it shows with OK and returns that sheet.
    Alert undoShowingOneSheet()
    {
        // The answer is scripted first, so it is ready when the sheet appears. The count below
        // covers the whole test, so this helper fits a test that has shown no sheet before.
        launched.sheets.script(FakeSheetPresenter::Answer::button(QStringLiteral("OK")));
        pane().performUndo();
        finishRuns();
        EXPECT_EQ(launched.sheets.presented().size(), 1u);
        return launched.sheets.presented().empty() ? Alert {} : launched.sheets.presented().back().alert;
    }

    std::set<QString> shownNames()
    {
        std::set<QString> names;
        for (const FileItem& item : pane().allItems)
            names.insert(item.name);
        return names;
    }
    static void edit(const std::string& path) { std::ofstream(path, std::ios::app) << " edited"; }
    // The log is shared, so entries of earlier tests may still be in it. Callers compare with a
    // count taken beforehand or look at the last entry.
    static std::vector<OperationLog::Entry> undoEntries()
    {
        std::vector<OperationLog::Entry> entries = OperationLog::shared().entries();
        std::erase_if(entries, [](const OperationLog::Entry& entry) { return entry.kind != QStringLiteral("undo"); });
        return entries;
    }

    // Order matters here: members are built from top to bottom, so temp exists before the
    // constructor makes the two folders in it, and copies holds its path before launched opens it.
    // Destruction runs in reverse, pane first.
    test::TempDir temp;
    test::TestTrash trash;
    std::string sources;
    std::string copies;
    test::LaunchedPane launched;
};

TEST_F(PaneFileUndoTest, ATransferRegistersOneTransactionPerItemWithStepsLastFirstAndUndoesThemInThatOrder)
{
    FileMoves::Result copied = copyIntoCopies(writeSources(5));
    ASSERT_EQ(copied.transfers.size(), 5u);
    copied.transfers[2].undo.clear(); // as when the copy's snapshot could not be taken
    pane().registerMoveUndo(copied.transfers, undoTestCopyAction);

    ASSERT_EQ(pane().fileUndoRecords.size(), 1u);
    const auto& t = copied.transfers;
    // Five transfers give four transactions, because the one with the emptied undo is left out.
    // The rest are in reverse: 4, 3, 1, 0.
    EXPECT_EQ(pane().fileUndoRecords.front()->transactions,
              (std::vector<FileUndo::Transaction> {t[4].undo, t[3].undo, t[1].undo, t[0].undo}));
    EXPECT_EQ(undoManager().undoActionName(), undoTestCopyAction);

    pane().performUndo();
    finishRuns();
    EXPECT_EQ(test::visibleNames(copies), (std::set<std::string> {"f3.txt"}));
    EXPECT_EQ(trash.count(), 4u);
    EXPECT_EQ(undoManager().redoActionName(), undoTestCopyAction);
    // The redo runs what this run did in reverse: the item trashed last comes back first.
    ASSERT_EQ(pane().fileUndoRecords.size(), 1u);
    std::vector<FileURL> returning;
    for (const FileUndo::Transaction& transaction : pane().fileUndoRecords.front()->transactions)
        returning.push_back(*transaction.front().destination);
    EXPECT_EQ(returning, (std::vector<FileURL> {t[0].destination, t[1].destination, t[3].destination, t[4].destination}));
}

TEST_F(PaneFileUndoTest, UndoAndRedoOfACopyGoThroughTheTrashAndEachLogsAndRefreshes)
{
    // Another test of this program may have left records in the shared journal folder.
    std::filesystem::remove_all(TrashJournal::defaultDirectory().path());
    // A journal record of an item that has left the Trash since: not the run's to remove (the
    // prune at start-up and after Empty Trash drops it), so it stays.
    const FileURL old = FileURL::fromPath(temp.write("old.txt", "old"));
    const std::optional<FileURL> oldInTrash = Trash::current().trashItem(old);
    ASSERT_TRUE(oldInTrash);
    TrashJournal::record({{old, *oldInTrash}}, {}, TrashJournal::defaultDirectory(), 0);
    std::filesystem::remove(oldInTrash->path());
    ASSERT_EQ(TrashJournal::load(TrashJournal::defaultDirectory()).size(), 1u);

    const size_t loggedBefore = undoEntries().size();
    pane().registerMoveUndo(copyIntoCopies(writeSources(1)).transfers, undoTestCopyAction);
    // The engine copied behind the pane's back, so the folder is shown again to start from a
    // listing with f1.txt. The test does not call show() after this, so later changes in
    // shownNames come from the runs.
    launched.show(copies);
    ASSERT_EQ(shownNames(), (std::set<QString> {QStringLiteral("f1.txt")}));

    pane().performUndo();
    finishRuns();
    EXPECT_FALSE(test::exists(copies + "/f1.txt"));
    EXPECT_EQ(trash.items(), (std::map<std::string, bool> {{"f1.txt", false}}));
    const std::string trashInfo = trash.info() + "/f1.txt.trashinfo";
    EXPECT_TRUE(test::exists(trashInfo));
    // Still one: the old record is left, and the undo run has kept no record of its own for
    // f1.txt.
    EXPECT_EQ(TrashJournal::load(TrashJournal::defaultDirectory()).size(), 1u);
    EXPECT_TRUE(shownNames().empty());
    EXPECT_TRUE(undoManager().canRedo());
    EXPECT_FALSE(undoManager().canUndo());

    pane().performRedo();
    finishRuns();
    EXPECT_EQ(test::readFile(copies + "/f1.txt"), "original");
    EXPECT_TRUE(trash.items().empty());
    EXPECT_FALSE(test::exists(trashInfo));
    EXPECT_EQ(shownNames(), (std::set<QString> {QStringLiteral("f1.txt")}));
    EXPECT_EQ(undoManager().undoActionName(), undoTestCopyAction);
    EXPECT_FALSE(undoManager().canRedo());

    const std::vector<OperationLog::Entry> logged = undoEntries();
    // Two more entries, one for the undo and one for the redo, which is logged under the kind
    // "undo" as well.
    ASSERT_EQ(logged.size(), loggedBefore + 2);
    for (size_t n = loggedBefore; n < logged.size(); ++n)
        EXPECT_EQ(std::tie(logged[n].completed, logged[n].skipped, logged[n].failed, logged[n].pending),
                  std::make_tuple(1, 0, 0, 0));
}

TEST_F(PaneFileUndoTest, EditedCopiesAreUndoneOnlyWhenTheUserSaysSo)
{
    struct Case {
        int edited;
        QString answer;
        QString message;
        bool undone;
    } cases[] = {
        {1, QStringLiteral("Leave Them"), QStringLiteral("\u201Cone1.txt\u201D changed since it was created"), false},
        {12, QStringLiteral("Undo Anyway"), QStringLiteral("12 items changed since they were created"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The copy of the first case stays in the folder, so the second case uses another prefix
        // to avoid meeting its name.
        const std::string prefix = c.edited == 1 ? "one" : "many";
        const FileMoves::Result copied = copyIntoCopies(writeSources(c.edited, prefix));
        // The transfers were recorded before this edit, so the copies no longer match what the
        // undo expects to find.
        for (const FileURL& copy : copied.moved)
            edit(copy.path());
        pane().registerMoveUndo(copied.transfers, undoTestCopyAction);
        const size_t sheetsBefore = launched.sheets.presented().size();
        const size_t trashedBefore = trash.count();

        launched.sheets.script(FakeSheetPresenter::Answer::button(c.answer));
        pane().performUndo();
        finishRuns();
        ASSERT_EQ(launched.sheets.presented().size(), sheetsBefore + 1);
        const Alert& question = launched.sheets.presented().back().alert;
        EXPECT_EQ(question.messageText, c.message);
        // The sheet names at most eight items: 1 edited file gives 1 bullet, 12 give min(12, 8) =
        // 8.
        EXPECT_EQ(question.informativeText.count(QStringLiteral("\u2022 ")), std::min(c.edited, 8));
        // The last undo entry counts the edited copies as skipped in both cases, even after "Undo
        // Anyway", where all twelve still end up in the Trash.
        const OperationLog::Entry logged = undoEntries().back();
        EXPECT_EQ(std::tie(logged.completed, logged.skipped), std::make_tuple(0, c.edited));

        EXPECT_EQ(trash.count() - trashedBefore, c.undone ? size_t(c.edited) : 0u);
        for (const FileURL& copy : copied.moved)
            EXPECT_EQ(test::exists(copy.path()), !c.undone);
        // "Leave Them" uses up the undo without creating a redo, so both stacks end empty and no
        // record remains.
        EXPECT_EQ(undoManager().canRedo(), c.undone);
        EXPECT_FALSE(undoManager().canUndo());
        EXPECT_EQ(pane().fileUndoRecords.size(), c.undone ? 1u : 0u);
        if (c.undone) {
            EXPECT_EQ(pane().fileUndoRecords.front()->transactions.size(), size_t(c.edited));
        }
    }
}

TEST_F(PaneFileUndoTest, AnUndoThatFailsShowsWhyAndOffersNoRedo)
{
    moveIntoCopiesWithUndo(writeSources(1));
    // Undoing the move would bring f1.txt back to this path, so the newer file blocks it. Both
    // files must keep their contents.
    temp.write("sources/f1.txt", "a newer file in the old place");

    const Alert shown = undoShowingOneSheet();
    EXPECT_EQ(shown.messageText, QStringLiteral("Some changes could not be undone"));
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("f1.txt"))) << shown.informativeText.toStdString();
    EXPECT_EQ(test::readFile(copies + "/f1.txt"), "original");
    EXPECT_EQ(test::readFile(sources + "/f1.txt"), "a newer file in the old place");
    EXPECT_FALSE(undoManager().canRedo());
    EXPECT_TRUE(pane().fileUndoRecords.empty());
    EXPECT_EQ(undoEntries().back().failed, 1);
}

TEST_F(PaneFileUndoTest, AnUndoWhoseItemIsGoneNamesTheItem)
{
    moveIntoCopiesWithUndo(writeSources(2));
    // With f2.txt gone its step fails, yet f1.txt is still moved back: one failed item does not
    // stop the rest of the run.
    std::filesystem::remove(copies + "/f2.txt");

    const Alert shown = undoShowingOneSheet();
    EXPECT_EQ(shown.messageText, QStringLiteral("Some changes could not be undone"));
    EXPECT_EQ(shown.informativeText, QStringLiteral("\u201Cf2.txt\u201D could not be moved to \u201Csources\u201D: ")
                                         + QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(test::readFile(sources + "/f1.txt"), "original");
}

TEST_F(PaneFileUndoTest, TheFourHundredAndFirstRecordLeavesThreeHundredAndOne)
{
    std::vector<std::shared_ptr<MoveUndoRecord>> registered;
    for (int n = 0; n < 401; ++n)
        registered.push_back(pane().registerFileUndo({}, undoTestCopyAction));
    ASSERT_EQ(pane().fileUndoRecords.size(), 301u);
    // The 100 oldest records are gone and numbers 100 to 400 remain, which is 400 - 100 + 1 = 301.
    // The vector keeps dropped records alive, so their addresses cannot be reused and confuse the
    // comparison.
    EXPECT_EQ(pane().fileUndoRecords.front(), registered[100]);
    EXPECT_EQ(pane().fileUndoRecords.back(), registered[400]);
    EXPECT_EQ(undoManager().undoCount(), UndoManager::standardLevels);
}

TEST_F(PaneFileUndoTest, UndoOrRedoWhileBusyOrWithNothingToDoBeepsAndLeavesTheStacksAlone)
{
    pane().performUndo();
    pane().performRedo();
    EXPECT_EQ(launched.beeps.count, 2);

    // One registration per file makes two undo steps, so one is left on the undo stack while the
    // other runs.
    for (const FileURL& item : writeSources(2))
        pane().registerMoveUndo(copyIntoCopies({item}).transfers, undoTestCopyAction);
    test::FaultyFileSystem disk;
    test::ScopedFileSystem installed(disk);
    // The hold is set after the copies are made, so it catches the undo's move to the Trash and
    // keeps the pane busy until release().
    disk.hold({FileCall::rename}, std::chrono::seconds(60));
    pane().performUndo();
    ASSERT_TRUE(pane().busy);
    const auto stacks = [this] { return std::make_pair(undoManager().undoCount(), undoManager().redoCount()); };
    // One of the two steps has already crossed to the redo side while its run is still held.
    ASSERT_EQ(stacks(), std::make_pair(1, 1));

    pane().performUndo();
    pane().performRedo();
    // Two beeps come from the empty stacks at the start and two from the commands refused here.
    EXPECT_EQ(launched.beeps.count, 4);
    EXPECT_EQ(stacks(), std::make_pair(1, 1));
    disk.release();
    finishRuns();
    EXPECT_EQ(stacks(), std::make_pair(1, 1));
    EXPECT_EQ(trash.count(), 1u);
}

} // namespace
} // namespace qs
