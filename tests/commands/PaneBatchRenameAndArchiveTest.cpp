/*
 * Drives a whole browser pane over a temporary folder through batch rename, compress and make
 * alias. A test writes files, shows the folder with some of them selected, calls the command on
 * the pane and lets launched.settle() finish the work it started before looking at the results.
 * Those are read from the disk, the undo manager, the beeps and the alerts presented. Undoing a
 * made item moves it to the test's own Trash, where it can be counted.
 */
#include "app/BrowserWindowController.h"
#include "commands/BatchRenameSheet.h"
#include "operations/BatchRename.h"
#include "operations/TrashJournal.h"
#include "platform/foundation/UndoManager.h"
#include "support/DrawnTexts.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/LaidOutTexts.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QStandardPaths>

#include <filesystem>

#include <sys/stat.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A pane over a folder "work" beside a Trash of its own (undoing a made item trashes it).
class PaneBatchRenameAndArchiveTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    // Relies on the order of the members: `temp` must exist to make the folder, and `work` must
    // hold its path before the pane is launched on it.
    PaneBatchRenameAndArchiveTest() : work(temp.mkdir("work")), launched(work) { }
    // Undoing trashes items and journals them in the process's data folder; this test's Trash
    // goes with it, and so do its journal records.
    ~PaneBatchRenameAndArchiveTest() override { fs::remove_all(TrashJournal::defaultDirectory().path()); }

    BrowserWindowController& pane() { return launched.pane(); }
    UndoManager& undoManager() { return *pane().fileOperationsUndoManager; }
    // Whether the URL is marked as a folder is read from the disk, so the item has to be written
    // before it is asked for.
    FileURL workItem(const std::string& name) const
    {
        const std::string path = work + "/" + name;
        return FileURL::fromPath(path, fs::is_directory(path));
    }

    // Loads the folder afresh and then selects by URL. The final count catches a name the pane
    // does not list, and also a name given twice, since the set keeps just one of them.
    void showSelecting(const std::vector<std::string>& names)
    {
        launched.show(work, false);
        std::set<FileURL> urls;
        for (const std::string& name : names)
            urls.insert(workItem(name));
        pane().restoreSelection(urls);
        ASSERT_EQ(pane().selectedURLs().size(), names.size());
    }
    const Alert* showingSheet() { return launched.sheets.showingAlert(pane().window()); }
    // Settles before returning, so the caller sees the files as the finished undo left them.
    void undo()
    {
        pane().performUndo();
        launched.settle();
    }
    void redo()
    {
        pane().performRedo();
        launched.settle();
    }

    // Members go in reverse order, so the pane is gone before the Trash and the folder it works
    // on.
    test::TempDir temp;
    test::TestTrash trash;
    std::string work;
    test::LaunchedPane launched;
};

TEST_F(PaneBatchRenameAndArchiveTest, RenamingThreeItemsIsUndoneAndRedoneInOneStepEach)
{
    // Each file contains its own first name, so its content still tells which file it was after a
    // rename: new-b.txt must read "b.txt".
    for (const char* name : {"a.txt", "b.txt", "c.txt", "other.txt"})
        temp.write(std::string("work/") + name, name);
    showSelecting({"a.txt", "b.txt", "c.txt"});
    pane().showBatchRename();
    BatchRenameSheet* sheet = pane().batchRenameSheet;
    ASSERT_TRUE(sheet);
    launched.settle();
    // The empty rule changes no name yet, so there is nothing to apply.
    EXPECT_FALSE(sheet->renameButton()->isEnabled());

    sheet->kindPopup()->setCurrentIndex(1); // Add Prefix
    // An index set in code does not make a QComboBox emit activated, as a user's choice would, so
    // the handler is called directly.
    sheet->kindChanged();
    sheet->firstField()->setText(QStringLiteral("new-"));
    launched.settle();
    // The plan has to have caught up with the typed prefix before the button is clicked.
    ASSERT_TRUE(sheet->isPlanCurrent());
    ASSERT_TRUE(sheet->renameButton()->isEnabled());
    sheet->renameButton()->click();
    launched.settle();

    // other.txt was not selected and keeps its name.
    const std::set<std::string> renamed {"new-a.txt", "new-b.txt", "new-c.txt", "other.txt"};
    EXPECT_EQ(test::visibleNames(work), renamed);
    EXPECT_FALSE(pane().batchRenameSheet);
    EXPECT_FALSE(pane().busy);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Rename 3 Items"));
    EXPECT_TRUE(pane().selectedURLs().empty()) << "the reload selects nothing";
    EXPECT_EQ(pane().batchRenameRecords.size(), 1u);

    undo();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"a.txt", "b.txt", "c.txt", "other.txt"}));
    // One undo took back all three names and left nothing further to undo, so the batch was a
    // single step.
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(undoManager().redoActionName(), QStringLiteral("Rename 3 Items"));

    redo();
    EXPECT_EQ(test::visibleNames(work), renamed);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Rename 3 Items"));
    EXPECT_FALSE(undoManager().canRedo());
    EXPECT_EQ(test::readFile(work + "/new-b.txt"), "b.txt");
    EXPECT_EQ(showingSheet(), nullptr);
}

TEST_F(PaneBatchRenameAndArchiveTest, ARolledBackPlanSaysNothingWasRenamedAndLeavesNoUndo)
{
    temp.write("work/a.txt", "a");
    temp.write("work/b.txt", "b");
    temp.write("work/taken.txt", "taken");
    launched.show(work, false);
    // Planned before taken.txt appeared: the engine finds it while placing and rolls back.
    BatchRename::Plan plan;
    plan.rows = {{workItem("a.txt"), "z.txt", std::nullopt}, {workItem("b.txt"), "taken.txt", std::nullopt}};
    pane().performBatchRename(plan, QStringLiteral("Rename 2 Items"));
    launched.settle();

    // The name z.txt was free, yet a.txt is back under its own name: one taken name takes back the
    // whole plan.
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"a.txt", "b.txt", "taken.txt"}));
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_TRUE(pane().batchRenameRecords.empty());
    EXPECT_FALSE(pane().busy);
    const Alert* alert = showingSheet();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText, QStringLiteral("Nothing was renamed"));
    EXPECT_TRUE(alert->informativeText.contains(QStringLiteral("taken.txt"))) << alert->informativeText.toStdString();
}

// The beep count runs on through the test, so each refusal must add exactly one: a single item, a
// busy pane, then a location that is no folder.
TEST_F(PaneBatchRenameAndArchiveTest, BatchRenameNeedsTwoItemsOfAnIdlePane)
{
    temp.write("work/a.txt");
    temp.write("work/b.txt");
    showSelecting({"a.txt"});
    pane().showBatchRename();
    EXPECT_FALSE(pane().batchRenameSheet);
    EXPECT_EQ(launched.beeps.count, 1);

    showSelecting({"a.txt", "b.txt"});
    pane().setBusy(true);
    pane().showBatchRename();
    EXPECT_FALSE(pane().batchRenameSheet);
    EXPECT_EQ(launched.beeps.count, 2);
    pane().setBusy(false);

    // Search results are no folder: a beep and the sheet that says why.
    pane().finishNavigation(Location::recents(), false);
    pane().showBatchRename();
    EXPECT_FALSE(pane().batchRenameSheet);
    EXPECT_EQ(launched.beeps.count, 3);
    ASSERT_EQ(launched.sheets.presented().size(), 1u);
    EXPECT_EQ(launched.sheets.presented()[0].alert.messageText, QStringLiteral("Recents isn't a folder"));
    // Answers the alert, so that it no longer stands on the window when the next sheet opens.
    launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0));

    // Cancel ends the sheet without renaming; the closed sheet stays until the next opens.
    showSelecting({"a.txt", "b.txt"});
    pane().showBatchRename();
    BatchRenameSheet* sheet = pane().batchRenameSheet;
    ASSERT_TRUE(sheet);
    bool applied = false;
    // Replaces what the sheet would do with its plan, so that any attempt to apply it is seen.
    sheet->onApply = [&applied](const BatchRename::Plan&) { applied = true; };
    sheet->firstField()->setText(QStringLiteral("a"));
    sheet->secondField()->setText(QStringLiteral("c"));
    launched.settle();
    sheet->cancelButton()->click();
    // Called directly after Cancel, as a late click might do; a sheet that has ended must not pass
    // on its plan.
    sheet->apply();
    EXPECT_FALSE(applied);
    EXPECT_EQ(pane().batchRenameSheet, sheet);
    EXPECT_FALSE(sheet->panel()->isVisible());
}

// The sheet as the File menu opens it: its two columns side by side within its width, and each
// name drawn on one line, whole when it fits its half and shortened in the middle otherwise.
TEST_F(PaneBatchRenameAndArchiveTest, ThePreviewFitsTheSheetAndShowsEachNameOnOneLine)
{
    // A file name may hold a line break, which the table has to draw as a space to stay on one
    // line.
    const std::string broken = "line\nbreak.txt";
    // This name has 138 characters, too many for half the sheet but within the usual limit of 255
    // bytes for a file name.
    const std::string longName = "A report whose name is far longer than half the sheet " + std::string(80, 'x') + ".txt";
    for (const std::string& name : {std::string("a.txt"), broken, longName})
        temp.write("work/" + name);
    showSelecting({"a.txt", broken, longName});
    QWidget* frame = test::frameOf(pane());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    ASSERT_TRUE(test::user::chooseMainMenuRow(frame, {QStringLiteral("File"), QStringLiteral("Rename Multiple Items…")}));
    BatchRenameSheet* sheet = pane().batchRenameSheet;
    ASSERT_TRUE(sheet);
    // Column widths and drawn text are worth measuring only once the panel is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->panel()));
    launched.settle();
    ASSERT_TRUE(sheet->isPlanCurrent());

    EXPECT_EQ(test::textLayoutFaults(*sheet->panel()), std::vector<std::string> {});
    QTableView& table = *sheet->table();
    const int shown = table.viewport()->width();
    EXPECT_FALSE(table.horizontalScrollBar()->isVisible());
    EXPECT_LE(table.columnWidth(0) + table.columnWidth(1), shown);
    // Both columns together must fit, and each may fall one pixel short of half: in a viewport 401
    // wide, each needs at least 199.
    EXPECT_GE(table.columnWidth(0), shown / 2 - 1);
    EXPECT_GE(table.columnWidth(1), shown / 2 - 1);

    // Collects what is painted and not what the model holds, since shortening happens only in
    // drawing.
    std::vector<QString> drawn;
    for (const test::DrawnText& text : test::drawnTexts(table))
        drawn.push_back(text.text);
    const auto count = [&](const QString& text) { return std::count(drawn.begin(), drawn.end(), text); };
    // Unchanged by the empty rule: each name stands in both columns.
    EXPECT_EQ(count(QStringLiteral("a.txt")), 2);
    EXPECT_EQ(count(QStringLiteral("line break.txt")), 2);
    const QString longShown = QString::fromStdString(longName);
    // Shortened in the middle: the text begins with "A report", has an ellipsis and still ends in
    // "xx.txt". Two matches mean one in each column.
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [&](const QString& text) {
        return text.startsWith(longShown.left(8)) && text.contains(u'…') && text.endsWith(QStringLiteral("xx.txt"));
    }), 2);
    for (const QString& text : drawn)
        EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
    sheet->cancelButton()->click();
}

TEST_F(PaneBatchRenameAndArchiveTest, CompressMakesTheFirstFreeArchiveNameAndUndoTrashesIt)
{
    temp.mkdir("work/Photos");
    temp.write("work/Photos/one.jpg", "jpeg");
    temp.write("work/notes.txt", "notes");
    // A single item lends its name to the archive, here Photos.zip.
    showSelecting({"Photos"});
    pane().compressSelection();
    launched.settle();
    EXPECT_TRUE(fs::is_regular_file(work + "/Photos.zip"));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Compress"));

    // Photos.zip is taken by now, so the next free name is "Photos 2.zip".
    showSelecting({"Photos"});
    pane().compressSelection();
    launched.settle();
    EXPECT_TRUE(fs::is_regular_file(work + "/Photos 2.zip"));

    // Several items have no one name to lend, so the archive is called Archive.zip.
    showSelecting({"Photos", "notes.txt"});
    pane().compressSelection();
    launched.settle();
    EXPECT_TRUE(fs::is_regular_file(work + "/Archive.zip"));
    EXPECT_EQ(showingSheet(), nullptr);

    // Takes back the last archive alone; the two made before it are steps of their own.
    undo();
    EXPECT_FALSE(test::exists(work + "/Archive.zip"));
    EXPECT_EQ(trash.items().count("Archive.zip"), 1u);
    EXPECT_TRUE(fs::is_regular_file(work + "/Photos 2.zip"));
}

// An archive of names that are not UTF-8 opens in a strict reader (one that refuses a name
// marked UTF-8 that is not), with every name's bytes kept, and the summary names the pipe it
// left out.
TEST_F(PaneBatchRenameAndArchiveTest, CompressMakesAnArchiveStrictReadersOpenAndNamesWhatItLeftOut)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 to read the archive strictly";
    for (const char* name : {"a", "caf\xe9", "bad\xff\xfe"})
        temp.write(std::string("work/Odd/") + name, name);
    // Opening a pipe to read waits for a writer, so it has to be left out for its kind without
    // trying to read it.
    ASSERT_EQ(::mkfifo((work + "/Odd/pipe").c_str(), 0644), 0);
    showSelecting({"Odd"});
    pane().compressSelection();
    launched.settle();
    ASSERT_TRUE(fs::is_regular_file(work + "/Odd.zip"));

    // The stored bytes of each name, from the flag the reader decodes it by.
    QProcess reader;
    // The reader has decoded each name as UTF-8 or cp437, depending on the flag. Encoding it back
    // the same way gives the stored bytes, printed as hex so that they survive the output as plain
    // ASCII: the byte E9 arrives as "e9".
    reader.start(python, {QStringLiteral("-c"), QStringLiteral(
        "import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "    print(i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').hex())\n"),
        QString::fromStdString(work + "/Odd.zip")});
    ASSERT_TRUE(reader.waitForFinished(20000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QStringList names;
    // The output ends with a line break, which leaves an empty last piece to skip. Percent
    // encoding then makes any byte comparable as text, E9 becoming "%E9".
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            names << QString::fromLatin1(QByteArray::fromHex(line).toPercentEncoding());
    // Sorted on both sides, because the order of the entries in the archive is not what is
    // checked.
    names.sort();
    QStringList expected;
    // The folder has an entry of its own, and the pipe has none.
    for (const char* name : {"Odd/", "Odd/a", "Odd/caf\xe9", "Odd/bad\xff\xfe"})
        expected << QString::fromLatin1(QByteArray(name).toPercentEncoding());
    expected.sort();
    EXPECT_EQ(names, expected);

    const Alert* summary = showingSheet();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->messageText, QStringLiteral("\u201COdd.zip\u201D was made without 1 item"));
    EXPECT_EQ(summary->informativeText, QStringLiteral("Odd/pipe: it is a named pipe, which a zip archive cannot hold."));
}

TEST_F(PaneBatchRenameAndArchiveTest, AliasesOfThreeItemsAreUndoneInOneStep)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(std::string("work/") + name, name);
    showSelecting({"a.txt", "b.txt", "c.txt"});
    pane().makeAliasForSelection();
    launched.settle();
    for (const char* name : {"a.txt alias", "b.txt alias", "c.txt alias"}) {
        SCOPED_TRACE(name);
        // is_symlink looks at the link itself without following it, so a plain copy under the
        // alias name would fail here.
        ASSERT_TRUE(fs::is_symlink(work + "/" + name));
    }
    // The link holds the full path of its original, not one relative to the folder.
    EXPECT_EQ(fs::read_symlink(work + "/b.txt alias"), work + "/b.txt");
    EXPECT_EQ(undoManager().undoCount(), 1);
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Make Alias"));

    undo();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"a.txt", "b.txt", "c.txt"}));
    // The three links went to the Trash, while the originals were not touched.
    EXPECT_EQ(trash.count(), 3u);
    EXPECT_EQ(undoManager().redoActionName(), QStringLiteral("Make Alias"));
}

TEST_F(PaneBatchRenameAndArchiveTest, CompressAndAliasBeepWithoutASelectionAndWaitWhileBusy)
{
    temp.write("work/a.txt");
    showSelecting({});
    pane().compressSelection();
    pane().makeAliasForSelection();
    EXPECT_EQ(launched.beeps.count, 2);

    showSelecting({"a.txt"});
    pane().setBusy(true);
    // While the pane is busy both commands do nothing and make no sound, unlike batch rename,
    // which beeps; the count therefore stays at the 2 from the empty selection.
    pane().compressSelection();
    pane().makeAliasForSelection();
    launched.settle();
    pane().setBusy(false);
    EXPECT_EQ(launched.beeps.count, 2);
    EXPECT_EQ(test::visibleNames(work), std::set<std::string> {"a.txt"});
}

} // namespace
} // namespace qs
