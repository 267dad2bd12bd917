/*
 * Drives one pane over a temporary folder through new folders, new files from templates, renames,
 * and their undo and redo. The commands may finish their disk work on later turns of the event
 * loop, so launched.settle() or a timed wait comes before the outcome is checked. Some tests
 * replace the file system to refuse or stall calls, and others work through the main menu, the
 * rename sheet or typed keys. Results are read from the folder, the pane's listing and selection,
 * the sheets presented, the undo stacks and the Trash.
 */
#include "app/BrowserWindowController.h"
#include "commands/NewFileTemplates.h"
#include "operations/OperationError.h"
#include "platform/foundation/UndoManager.h"
#include "search/SavedSearch.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"
#include "support/UserInput.h"

#include <QTest>
#include <gtest/gtest.h>

#include <QLineEdit>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace qs {
namespace {

// A pane over a folder "work" beside a Trash of its own (undoing a new item trashes it).
class PaneNewItemsAndRenameTest : public ::testing::Test {
protected:
    PaneNewItemsAndRenameTest() : work(temp.mkdir("work")), launched(work) { }

    BrowserWindowController& pane() { return launched.pane(); }
    UndoManager& undoManager() { return *pane().fileOperationsUndoManager; }
    FileURL workItem(const std::string& name) const { return FileURL::fromPath(work + "/" + name); }

    void showSelecting(const std::vector<std::string>& names, ViewMode mode)
    {
        pane().switchViewMode(mode, false);
        launched.show(work, false);
        std::set<FileURL> urls;
        for (const std::string& name : names)
            urls.insert(workItem(name));
        pane().restoreSelection(urls);
        // The check fails when a name could not be selected or was given twice, as the set then
        // holds fewer. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(pane().selectedURLs().size(), names.size());
    }
    size_t sheetCount() const { return launched.sheets.presented().size(); }
    const Alert* showingSheet() { return launched.sheets.showingAlert(pane().window()); }
    // Types the text into the showing rename sheet's field and presses the button.
    void answerRenameSheet(const QString& text, const QString& button = QStringLiteral("Rename"))
    {
        const Alert* sheet = showingSheet();
        ASSERT_TRUE(sheet);
        auto* field = qobject_cast<QLineEdit*>(sheet->accessory.data());
        ASSERT_TRUE(field);
        // A null text leaves the field as the sheet filled it, which is how a test presses Rename
        // on an unchanged name. A blank but non-null text is typed in.
        if (!text.isNull())
            field->setText(text);
        ASSERT_TRUE(launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(button)));
        launched.settle();
    }
    // Chooses a row of the main menu (through a submenu for three titles) as a user does.
    void choose(const QStringList& path)
    {
        ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), path)) << path.join(" > ").toStdString();
    }
    std::set<std::string> shownNames()
    {
        std::set<std::string> names;
        for (const FileItem& item : pane().allItems)
            names.insert(item.url.lastPathComponent());
        return names;
    }

    // work is built after temp, which makes the folder, and before launched, which opens it, so
    // the order of these members has to stay.
    test::TempDir temp;
    test::TestTrash trash;
    std::string work;
    test::LaunchedPane launched;
};

TEST_F(PaneNewItemsAndRenameTest, NewFolderTakesTheFirstFreeNameAndSelectsIt)
{
    temp.mkdir("work/untitled folder");
    temp.mkdir("work/untitled folder 2");
    pane().createNewFolder();
    launched.settle();
    // The plain name and number 2 are taken, so the search ends at 3; numbering starts at 2.
    EXPECT_TRUE(std::filesystem::is_directory(work + "/untitled folder 3"));
    ASSERT_EQ(pane().selectedURLs().size(), 1u);
    EXPECT_EQ(pane().selectedURLs().front().path(), work + "/untitled folder 3");
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("New Folder"));
    EXPECT_FALSE(pane().busy);

    // A dangling link holds the first name: it is passed over, not a failure.
    std::filesystem::remove_all(work + "/untitled folder");
    std::filesystem::remove_all(work + "/untitled folder 2");
    std::filesystem::remove_all(work + "/untitled folder 3");
    // Nothing exists at the link's target, so a check that follows links would call the name free,
    // and creating the folder there would fail. The folder has to be numbered 2 instead, with no
    // sheet.
    std::filesystem::create_symlink(work + "/nowhere", work + "/untitled folder");
    pane().createNewFolder();
    launched.settle();
    EXPECT_TRUE(std::filesystem::is_directory(work + "/untitled folder 2"));
    EXPECT_EQ(sheetCount(), 0u);

    pane().performUndo();
    launched.settle();
    EXPECT_FALSE(test::exists(work + "/untitled folder 2"));
    EXPECT_EQ(trash.count(), 1u);
}

TEST_F(PaneNewItemsAndRenameTest, AnItemThatCannotBeCreatedShowsTheSystemsReason)
{
    struct Case {
        bool folder;
        FileCall refused;
        int errnum;
        QString message;
        QString reason;
    } cases[] = {
        {true, FileCall::mkdir, ENOSPC, QStringLiteral("Couldn't create a new folder"), QStringLiteral("No space left on device")},
        {false, FileCall::open, EACCES, QStringLiteral("Couldn't create a new file"), QStringLiteral("Permission denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const size_t before = sheetCount();
        {
            // The fault covers this inner block alone, so the checks after it meet the real file
            // system. settle() stays inside, since the command may still have disk work to do when
            // it returns.
            test::FaultyFileSystem disk;
            disk.fail(c.refused, 1, c.errnum, true);
            test::ScopedFileSystem installed(disk);
            if (c.folder)
                pane().createNewFolder();
            else
                pane().createNewFile(0);
            launched.settle();
        }
        ASSERT_EQ(sheetCount(), before + 1);
        const Alert& sheet = launched.sheets.presented().back().alert;
        EXPECT_EQ(sheet.messageText, c.message);
        EXPECT_TRUE(sheet.informativeText.contains(c.reason)) << sheet.informativeText.toStdString();
        launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0));
    }
    EXPECT_TRUE(test::visibleNames(work).empty());
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(PaneNewItemsAndRenameTest, NewFilesAreWrittenFromTheirTemplateUnderAFreeName)
{
    for (int index = 0; index < int(newFileTemplates.size()); ++index) {
        pane().createNewFile(index);
        launched.settle();
        const NewFileTemplate& row = newFileTemplates[size_t(index)];
        SCOPED_TRACE(row.fileName);
        EXPECT_EQ(test::readFile(work + "/" + row.fileName), row.contents);
        // The new file is selected once the folder's listing that holds it has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane().selectedURLs().size() == 1; }, 10000));
        EXPECT_EQ(pane().selectedURLs().front().lastPathComponent(), row.fileName);
    }
    // The first template's name, untitled.txt, is taken by now, so the number goes in before the
    // extension.
    pane().createNewFile(0);
    launched.settle();
    EXPECT_TRUE(test::exists(work + "/untitled 2.txt"));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("New File"));
    // Seven steps are one per template plus this extra file, so there are six templates, numbered
    // 0 to 5. That makes 6 and -1 below the nearest indexes outside the table.
    EXPECT_EQ(undoManager().undoCount(), 7);

    const size_t before = test::visibleNames(work).size();
    pane().createNewFile(6);
    pane().createNewFile(-1);
    // setBusy imitates a running operation. Requests made meanwhile, like those with an index
    // outside the table, are dropped without a file, sheet or beep.
    pane().setBusy(true);
    pane().createNewFile(0);
    pane().createNewFolder();
    pane().setBusy(false);
    launched.settle();
    EXPECT_EQ(test::visibleNames(work).size(), before);
    EXPECT_EQ(sheetCount(), 0u);
    EXPECT_EQ(launched.beeps.count, 0);
}

TEST_F(PaneNewItemsAndRenameTest, OutsideAFolderTheCommandsSayWhyAndCreateNothing)
{
    // Neither a saved search nor Recents is a folder on disk, so there is no place to create in,
    // and both commands have to be refused.
    pane().finishNavigation(Location::saved(SavedSearch::tag(QStringLiteral("Red"))), false);
    pane().createNewFolder();
    pane().finishNavigation(Location::recents(), false);
    pane().createNewFile(0);
    launched.settle();
    ASSERT_EQ(sheetCount(), 1u); // one sheet at a time: the second waits behind the first
    EXPECT_EQ(launched.sheets.presented()[0].alert.messageText, QStringLiteral("Red isn't a folder"));
    EXPECT_EQ(launched.sheets.presented()[0].alert.informativeText,
              QStringLiteral("Open a folder in the sidebar to create, paste or move items."));
    launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0));
    launched.settle();
    ASSERT_EQ(sheetCount(), 2u);
    EXPECT_EQ(launched.sheets.presented()[1].alert.messageText, QStringLiteral("Recents isn't a folder"));
    EXPECT_TRUE(test::visibleNames(work).empty());
}

TEST_F(PaneNewItemsAndRenameTest, ACaseOnlyRenameIsUndoneAndRedone)
{
    temp.write("work/notes.txt", "n");
    // The names differ in case alone. On a disk that ignores case the new name would seem to be
    // taken by the very item being renamed.
    pane().performRename(workItem("notes.txt"), QStringLiteral("Notes.txt"));
    launched.settle();
    // The whole listing is compared because it gives the exact spelling; on a disk that ignores
    // case, asking whether either name exists would succeed.
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"Notes.txt"}));
    EXPECT_EQ(shownNames(), (std::set<std::string> {"Notes.txt"}));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Rename"));

    pane().performUndo();
    launched.settle();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"notes.txt"}));
    EXPECT_EQ(undoManager().redoActionName(), QStringLiteral("Rename"));
    pane().performRedo();
    launched.settle();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"Notes.txt"}));
    EXPECT_TRUE(undoManager().canUndo());
}

TEST_F(PaneNewItemsAndRenameTest, ARefusedNameOrATakenOneShowsTheEnginesText)
{
    temp.write("work/a.txt");
    temp.write("work/b.txt");
    struct Case {
        QString name;
        QString reason;
    } cases[] = {
        {QStringLiteral("b.txt"), OperationErrors::nameInUseHere("b.txt").message()},
        {QStringLiteral("x/y"), OperationErrors::badFileName().message()},
        {QStringLiteral(".."), OperationErrors::badFileName().message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const size_t before = sheetCount();
        pane().performRename(workItem("a.txt"), c.name);
        launched.settle();
        ASSERT_EQ(sheetCount(), before + 1);
        const Alert& sheet = launched.sheets.presented().back().alert;
        EXPECT_EQ(sheet.messageText, QStringLiteral("Couldn't rename item"));
        EXPECT_EQ(sheet.informativeText, c.reason);
        launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0));
    }
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"a.txt", "b.txt"}));
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(PaneNewItemsAndRenameTest, AnUndoWhoseOldNameIsTakenShowsWhyAndLeavesNoRedo)
{
    temp.write("work/a.txt", "renamed");
    pane().performRename(workItem("a.txt"), QStringLiteral("c.txt"));
    launched.settle();
    // The newcomer takes the name the undo needs, so c.txt must keep its new name and both files
    // their contents.
    temp.write("work/a.txt", "newcomer");
    choose({"Edit", "Undo Rename"});
    launched.settle();
    ASSERT_EQ(sheetCount(), 1u);
    const Alert& sheet = launched.sheets.presented().back().alert;
    EXPECT_EQ(sheet.messageText, QStringLiteral("Couldn't rename item"));
    EXPECT_EQ(sheet.informativeText, OperationErrors::nameInUseHere("a.txt").message());
    EXPECT_EQ(test::readFile(work + "/c.txt"), "renamed");
    EXPECT_EQ(test::readFile(work + "/a.txt"), "newcomer");
    EXPECT_FALSE(undoManager().canRedo());
    EXPECT_FALSE(undoManager().canUndo());
}

// Undo of a rename gives the item its former name back whatever it holds by then: a file added
// inside a renamed folder, or an edited file, raises no question. Undo and redo alternate.
TEST_F(PaneNewItemsAndRenameTest, UndoingARenameRenamesBackWithoutAQuestionWhateverTheItemHoldsNow)
{
    temp.mkdir("work/Project");
    temp.write("work/Project/plan.txt", "plan");
    temp.write("work/notes.txt", "notes");
    launched.show(work, false);
    pane().performRename(workItem("Project").asDirectory(), QStringLiteral("Project 2"));
    launched.settle();
    pane().performRename(workItem("notes.txt"), QStringLiteral("notes 2.txt"));
    launched.settle();
    temp.write("work/Project 2/added.txt", "added later");
    temp.write("work/notes 2.txt", "edited since");

    choose({"Edit", "Undo Rename"});
    launched.settle();
    choose({"Edit", "Undo Rename"});
    launched.settle();
    EXPECT_EQ(sheetCount(), 0u) << "no question and no failure";
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"Project", "notes.txt"}));
    // added.txt was written under the new folder name and comes back with the folder, because
    // renaming a folder carries along whatever it holds.
    EXPECT_EQ(test::visibleNames(work + "/Project"), (std::set<std::string> {"added.txt", "plan.txt"}));
    EXPECT_EQ(test::readFile(work + "/notes.txt"), "edited since");
    EXPECT_EQ(shownNames(), (std::set<std::string> {"Project", "notes.txt"}));

    // One redo repeats the step undone last, the folder's. The rename of notes.txt stays on the
    // redo stack while the folder's is on the undo stack, so both action names read Rename.
    choose({"Edit", "Redo Rename"});
    launched.settle();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"Project 2", "notes.txt"}));
    EXPECT_EQ(undoManager().redoActionName(), QStringLiteral("Rename"));
    EXPECT_EQ(undoManager().undoActionName(), QStringLiteral("Rename"));
    choose({"Edit", "Undo Rename"});
    launched.settle();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"Project", "notes.txt"}));
    EXPECT_EQ(sheetCount(), 0u);
}

TEST_F(PaneNewItemsAndRenameTest, OtherViewsRenameTheFirstSelectedItemThroughASheet)
{
    temp.write("work/a.txt");
    temp.write("work/b.txt");
    showSelecting({"a.txt", "b.txt"}, ViewMode::icons);
    pane().renameSelection();
    const Alert* sheet = showingSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->messageText, QStringLiteral("Rename \"a.txt\""));
    EXPECT_EQ(sheet->buttons, (QStringList {QStringLiteral("Rename"), QStringLiteral("Cancel")}));
    auto* field = qobject_cast<QLineEdit*>(sheet->accessory.data());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("a.txt"));
    EXPECT_EQ(field->size(), QSize(280, 24));
    EXPECT_EQ(sheet->initialFirstResponder, sheet->accessory);
    EXPECT_FALSE(pane().isRenamingInline);

    // Spaces and the line break around the name are trimmed, giving first.txt. The second selected
    // file, b.txt, is not touched.
    answerRenameSheet(QStringLiteral("  first.txt \n"));
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"first.txt", "b.txt"}));
    EXPECT_EQ(undoManager().undoCount(), 1);

    // Cancel, the unchanged name and a blank one change nothing and add no undo.
    showSelecting({"b.txt"}, ViewMode::gallery);
    // The middle pair has a null text, so the field keeps b.txt; the last types three spaces,
    // which trim to nothing.
    for (const auto& [text, button] : {std::pair {QStringLiteral("other.txt"), QStringLiteral("Cancel")},
                                       std::pair {QString(), QStringLiteral("Rename")},
                                       std::pair {QStringLiteral("   "), QStringLiteral("Rename")}}) {
        pane().renameSelection();
        answerRenameSheet(text, button);
    }
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"first.txt", "b.txt"}));
    EXPECT_EQ(undoManager().undoCount(), 1);
    EXPECT_EQ(sheetCount(), 4u); // no failure sheet among them
}

TEST_F(PaneNewItemsAndRenameTest, AnUnchangedNameThatIsNotUtf8IsLeftAsItIs)
{
    // The byte after caf is not valid UTF-8 here, so text made from the name does not turn back
    // into the same bytes by itself. A plain comparison of the two would take an untouched field
    // for a change and rename the file.
    const std::string name = "caf\xe9.txt";
    const int fd = ::open((work + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    showSelecting({name}, ViewMode::icons);
    pane().renameSelection();
    answerRenameSheet(QString());
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {name}));
    EXPECT_FALSE(undoManager().canUndo());
    EXPECT_EQ(sheetCount(), 1u);
}

TEST_F(PaneNewItemsAndRenameTest, RenamingBeepsWithoutASelectionOrWhileBusyAndTheListRenamesInPlace)
{
    temp.write("work/a.txt");
    launched.show(work, false);
    // No item is selected yet, so this beeps. The second beep comes from the busy pane, even
    // though a.txt is selected by then.
    pane().renameSelection();
    EXPECT_EQ(launched.beeps.count, 1);
    showSelecting({"a.txt"}, ViewMode::list);
    pane().setBusy(true);
    pane().renameSelection();
    EXPECT_EQ(launched.beeps.count, 2);
    pane().setBusy(false);

    pane().renameSelection();
    EXPECT_TRUE(pane().isRenamingInline);
    EXPECT_EQ(sheetCount(), 0u);
}

// A disk that answers late (a stalled network folder): every command runs its disk work away
// from the window, which keeps answering with the pane busy, and the new item is selected
// once the disk answers.
TEST_F(PaneNewItemsAndRenameTest, CreatingRenamingAndUndoingNeverWaitOnTheDiskInTheWindow)
{
    temp.write("work/a.txt", "a");
    showSelecting({"a.txt"}, ViewMode::icons);
    struct Case {
        const char* name;
        std::function<void()> run;
        // Empty when the row takes an item away, leaving nothing to look for.
        std::string appears;
        bool selected; // the item that appears is selected
    } cases[] = {
        {"new folder", [&] { choose({"File", "New Folder"}); }, "untitled folder", true},
        {"undo new folder", [&] { choose({"Edit", "Undo New Folder"}); }, "", false},
        {"new file", [&] { choose({"File", "New File", "Text File"}); }, "untitled.txt", true},
        {"undo new file", [&] { choose({"Edit", "Undo New File"}); }, "", false},
        {"rename", [&] { pane().performRename(workItem("a.txt"), QStringLiteral("b.txt")); }, "b.txt", true},
        {"undo rename", [&] { choose({"Edit", "Undo Rename"}); }, "a.txt", false},
        {"redo rename", [&] { choose({"Edit", "Redo Rename"}); }, "b.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FaultyFileSystem disk;
        test::ScopedFileSystem installed(disk);
        // Long enough that a call made by the window would show as a call on this thread.
        disk.hold({FileCall::stat, FileCall::mkdir, FileCall::open, FileCall::rename}, std::chrono::seconds(2));
        c.run();
        // qWaitFor keeps the event loop turning while the call is held. Waiting for a held call
        // first makes sure that the busy check below meets a run in progress.
        ASSERT_TRUE(QTest::qWaitFor([&] { return disk.heldCalls() > 0; }, 10000));
        EXPECT_TRUE(pane().busy);
        // hold() was called on this thread, which is also the window's, so zero means that the
        // window itself made none of the held calls.
        EXPECT_EQ(disk.heldCallsOnHoldingThread(), 0);
        disk.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane().busy; }, 10000));
        launched.settle();
        if (!c.appears.empty()) {
            EXPECT_TRUE(test::exists(work + "/" + c.appears));
        }
        if (c.selected) {
            // The selection follows the new listing, which can arrive after the pane has stopped
            // being busy.
            ASSERT_TRUE(QTest::qWaitFor([&] { return pane().selectedURLs().size() == 1; }, 10000));
            EXPECT_EQ(pane().selectedURLs().front().lastPathComponent(), c.appears);
        }
    }
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"b.txt"}));
    // The two items are the folder and the file whose creation was undone; undoing a rename puts
    // nothing in the Trash.
    EXPECT_EQ(trash.count(), 2u);
    EXPECT_EQ(sheetCount(), 0u);
}

// A name that is not UTF-8 shows its odd byte as U+FFFD; editing another part of the name
// writes that byte back as it was, in the list's own editor and in the sheet.
TEST_F(PaneNewItemsAndRenameTest, RenamingKeepsTheBytesTheEditLeftAlone)
{
    const std::string stem = "caf\xE9 \xFF";
    // Each file holds its own short name, which shows later which file ended up under the new
    // name.
    for (const char* name : {"inline.txt", "sheet.txt"})
        temp.write("work/" + stem + " " + name, name);

    // In place, in the list.
    showSelecting({stem + " inline.txt"}, ViewMode::list);
    pane().renameSelection();
    ASSERT_TRUE(pane().isRenamingInline);
    auto* editor = pane().table->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("caf\uFFFD \uFFFD inline.txt"));
    // The user replaces the extension: the selection starts on the base name.
    test::user::key(Qt::Key_End);
    // Three deletions remove txt and leave the dot, so typing md gives inline.md. Both replacement
    // characters before it are left alone.
    for (int typed = 0; typed < 3; ++typed)
        test::user::key(Qt::Key_Backspace);
    test::user::type(QStringLiteral("md"));
    EXPECT_EQ(editor->text(), QStringLiteral("caf\uFFFD \uFFFD inline.md"));
    test::user::key(Qt::Key_Return);
    launched.settle();
    // Opening the path with the raw stem shows that the original bytes were written and not the
    // encoded U+FFFD.
    EXPECT_EQ(test::readFile(work + "/" + stem + " inline.md"), "inline.txt");

    // Through the sheet.
    showSelecting({stem + " sheet.txt"}, ViewMode::icons);
    pane().renameSelection();
    // The whole text is replaced at once, so the bytes have to be matched from the text alone: two
    // U+FFFD in the same places take the two old bytes, though the rest of the name and the
    // extension change.
    answerRenameSheet(QStringLiteral("caf\uFFFD \uFFFD renamed.md"));
    EXPECT_EQ(test::readFile(work + "/" + stem + " renamed.md"), "sheet.txt");
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {stem + " inline.md", stem + " renamed.md"}));

    // Undo takes the old bytes back.
    pane().performUndo();
    launched.settle();
    EXPECT_TRUE(test::exists(work + "/" + stem + " sheet.txt"));

    // A replacement character typed into the name cannot be told from the bytes it hides.
    showSelecting({stem + " sheet.txt"}, ViewMode::icons);
    pane().renameSelection();
    // Three replacement characters now face two hidden bytes, so which of them is the typed one
    // cannot be known. The rename is refused and the file keeps its name.
    answerRenameSheet(QStringLiteral("caf\uFFFD \uFFFD\uFFFD sheet.txt"));
    ASSERT_TRUE(showingSheet());
    EXPECT_EQ(showingSheet()->messageText, QStringLiteral("Couldn't rename item"));
    EXPECT_TRUE(test::exists(work + "/" + stem + " sheet.txt"));
}

TEST_F(PaneNewItemsAndRenameTest, PressingRenameOnAnUnchangedPaddedNameChangesNothing)
{
    // The sheet trims what is typed, so an untouched field trimmed in the same way would give
    // padded.txt and rename the file. The unchanged name has to be left as it is, outer spaces
    // included.
    temp.write("work/ padded.txt ", "p");
    showSelecting({" padded.txt "}, ViewMode::icons);
    pane().renameSelection();
    answerRenameSheet(QString());
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {" padded.txt "}));
    EXPECT_FALSE(undoManager().canUndo());
}

} // namespace
} // namespace qs
