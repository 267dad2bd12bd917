/*
 * Checks the rules that switch menu rows on and off and the rows that make up the context menu.
 * MenuValidation::validate takes an action, a tag and a State and answers with title, enabled flag
 * and check mark; ContextMenuRows::rows turns Facts about the selection and location into a list
 * of rows. The tests start from default values and set just the fields a rule should read, so a
 * changed default can break them as surely as a changed rule. Rows are looked up by action name,
 * which ties these strings to the commands.
 */
#include "commands/ContextMenuRows.h"
#include "commands/MenuValidation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qs {
namespace {

using MenuValidation::State;

// One State is changed step by step: canUndo stays true throughout, so busy and editingText are
// each shown to switch the row off alone.
TEST(MenuValidation, UndoAndRedoTitlesFollowTheUndoManagerAndAreOffWhileBusyOrEditing)
{
    State state;
    state.canUndo = true;
    state.undoActionName = QStringLiteral("Rename");
    auto undo = MenuValidation::validate(QStringLiteral("performUndo"), -1, state);
    EXPECT_EQ(undo.title, QStringLiteral("Undo Rename"));
    EXPECT_TRUE(undo.enabled);

    // Without an action name the title is the bare word, with no space left at its end.
    state.undoActionName.clear();
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("performUndo"), -1, state).title, QStringLiteral("Undo"));
    state.busy = true;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("performUndo"), -1, state).enabled);
    state.busy = false;
    state.editingText = true;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("performUndo"), -1, state).enabled);

    // The name is set but not that a redo is possible: the title takes the name all the same,
    // while the row stays off.
    State redo;
    redo.redoActionName = QStringLiteral("Move to Trash");
    const auto answer = MenuValidation::validate(QStringLiteral("performRedo"), -1, redo);
    EXPECT_EQ(answer.title, QStringLiteral("Redo Move to Trash"));
    EXPECT_FALSE(answer.enabled); // nothing to redo
}

TEST(MenuValidation, PinTitlesAndPinTabNeedsATabGroupOfTwo)
{
    // The three flags pick the title, and the window count matters only where the title is Pin
    // Tab.
    struct Case {
        bool hasHost, hasGuests, waiting;
        int groupWindows;
        QString title;
        bool enabled;
    };
    // The unpinning titles are on even in a group of one window, since something is already pinned
    // or waiting. With no flag set, one window leaves Pin Tab off and two switch it on.
    const Case cases[] = {
        {true, false, false, 1, QStringLiteral("Unpin Pane"), true},
        {false, true, false, 1, QStringLiteral("Unpin All Panes"), true},
        {false, false, true, 1, QStringLiteral("Unpin Tab"), true},
        {false, false, false, 1, QStringLiteral("Pin Tab"), false},
        {false, false, false, 2, QStringLiteral("Pin Tab"), true},
    };
    for (const Case& c : cases) {
        State state;
        state.hasHost = c.hasHost;
        state.hasGuests = c.hasGuests;
        state.waitingToPin = c.waiting;
        state.tabGroupWindowCount = c.groupWindows;
        const auto answer = MenuValidation::validate(QStringLiteral("togglePinFromMenu:"), -1, state);
        EXPECT_EQ(answer.title, c.title);
        EXPECT_EQ(answer.enabled, c.enabled) << c.title.toStdString();
    }
    // Closing a pane from the menu depends on hostGuestCount: off at its default, on at 1.
    State state;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("closePaneFromMenu:"), -1, state).enabled);
    state.hostGuestCount = 1;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("closePaneFromMenu:"), -1, state).enabled);
}

TEST(MenuValidation, CheckMarksLeaveTheEnabledStateToTheLaterRules)
{
    State state;
    // The mode is compared with the row's tag: with viewMode 2, the row tagged 2 is checked and
    // the row tagged 1 is not.
    state.viewMode = 2;
    // Zero is a real choice here, so the row tagged 0 must be checked and not taken for nothing
    // chosen.
    state.iconSize = 0;
    state.showHiddenFiles = true;
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("viewModeMenuSelected:"), 2, state).checked, true);
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("viewModeMenuSelected:"), 1, state).checked, false);
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("setIconSize:"), 0, state).checked, true);
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("setIconSize:"), 3, state).checked, false);
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("toggleShowHiddenFiles"), -1, state).checked, true);
    EXPECT_EQ(MenuValidation::validate(QStringLiteral("togglePreviewPane"), -1, state).checked, false);
    // Editing text switches off the file selectors but must not reach the view rows, which keep
    // both their check mark and their enabled state.
    state.editingText = true;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("viewModeMenuSelected:"), 2, state).enabled);
}

TEST(MenuValidation, FileSelectorsAreOffWhileEditingTextAndTheOtherRulesDecideTheirOwn)
{
    // The loop below can only test what the list holds, so the fixed size is what notices a
    // selector that was dropped from it or added to it.
    EXPECT_EQ(MenuValidation::fileOperationSelectors().size(), 18);
    State editing;
    editing.editingText = true;
    for (const Selector& action : MenuValidation::fileOperationSelectors())
        EXPECT_FALSE(MenuValidation::validate(action, -1, editing).enabled) << action.toStdString();
    // A selector outside the list stays on while text is edited.
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("toggleSidebar"), -1, editing).enabled);
    // With no text being edited, one selected item is enough for copySelection.
    State selected;
    selected.selectionCount = 1;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("copySelection"), -1, selected).enabled);

    // This State is carried through the next checks, so locationIsSearch is still true when batch
    // rename is asked about.
    State state;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("saveCurrentSearch"), -1, state).enabled);
    state.locationIsSearch = true;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("saveCurrentSearch"), -1, state).enabled);

    // Batch rename needs two items: off at 1, on at 2, off again once busy. The search location
    // set above does not switch this row off; in a query it is the context menu that leaves its
    // row out.
    state.selectionCount = 1;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("showBatchRename"), -1, state).enabled);
    state.selectionCount = 2;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("showBatchRename"), -1, state).enabled);
    state.busy = true;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("showBatchRename"), -1, state).enabled);

    // Putting back needs both a selection and the Trash folder. Each is tried without the other:
    // one item elsewhere is off, and so is the Trash with nothing selected.
    State trash;
    trash.selectionCount = 1;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("putBackSelection"), -1, trash).enabled);
    trash.locationIsTrashFolder = true;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("putBackSelection"), -1, trash).enabled);
    trash.selectionCount = 0;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("putBackSelection"), -1, trash).enabled);
}

// A row is on only when its command finds something to act on; without, it would only beep.
TEST(MenuValidation, RowsThatActOnSomethingAreOffWithoutIt)
{
    // One action and the single thing that should switch it on; `give` puts that thing into an
    // otherwise default State.
    struct Case {
        const char* action;
        const char* what;
        std::function<void(State&)> give;
    };
    // An action listed more than once has several conditions, each enough alone: copySelection is
    // on with a selected item, and also with a focused terminal and no selection at all.
    const Case cases[] = {
        {"moveSelectionToTrash", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"openSelectedItem", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"duplicateSelection", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"renameSelection", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"cut", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"copySelection", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"copySelection", "a focused terminal", [](State& s) { s.terminalFocused = true; }},
        {"getInfo", "a selection", [](State& s) { s.selectionCount = 1; }},
        {"getInfo", "the sidebar on a folder", [](State& s) { s.sidebarFolderFocused = true; }},
        {"pasteCopy", "files to paste", [](State& s) { s.pasteboardHasFiles = true; }},
        {"pasteMove", "files to paste", [](State& s) { s.pasteboardHasFiles = true; }},
        {"pasteCopy", "a focused terminal", [](State& s) { s.terminalFocused = true; }},
        {"selectAllItems", "items shown", [](State& s) { s.hasItems = true; }},
        {"selectAllItems", "a focused terminal", [](State& s) { s.terminalFocused = true; }},
        {"paste", "cut items", [](State& s) { s.cutCount = 1; }},
        {"cancelCut", "cut items", [](State& s) { s.cutCount = 1; }},
    };
    for (const Case& c : cases) {
        // Names the action and the condition together, because the action alone would not tell
        // repeated cases apart.
        SCOPED_TRACE(std::string(c.action) + " with " + c.what);
        State state;
        // Asked before `give` runs, so that the row is known to be off by default and the one
        // change is what switches it on. The action is a pointer at run time, hence fromLatin1:
        // QStringLiteral takes only literals.
        EXPECT_FALSE(MenuValidation::validate(QString::fromLatin1(c.action), -1, state).enabled);
        c.give(state);
        EXPECT_TRUE(MenuValidation::validate(QString::fromLatin1(c.action), -1, state).enabled);
    }
    // This rule runs the other way: on by default, off when Recents is already the location.
    State recents;
    EXPECT_TRUE(MenuValidation::validate(QStringLiteral("showRecents"), -1, recents).enabled);
    recents.locationIsRecents = true;
    EXPECT_FALSE(MenuValidation::validate(QStringLiteral("showRecents"), -1, recents).enabled);
    // Commands that make something, or ask first, need nothing selected.
    for (const char* action : {"createNewFolder", "refresh", "emptyTrash", "showGoToFolder"})
        EXPECT_TRUE(MenuValidation::validate(QString::fromLatin1(action), -1, State {}).enabled) << action;
}

// Flattens a menu for comparison in one list, so that order and grouping are checked together. A
// separator becomes "-", a row without a title stays an empty string, and rows inside a submenu
// are not entered.
QStringList titlesOf(const std::vector<ContextMenuRows::Row>& rows)
{
    QStringList titles;
    for (const ContextMenuRows::Row& row : rows)
        titles << (row.kind == ContextMenuRows::Row::Kind::separator ? QStringLiteral("-") : row.title);
    return titles;
}

// Finds the first top-level row with the action, or nullptr if there is none, which the tests use
// to show that a row is left out. Submenu rows are not searched. The pointer leads into `rows`, so
// it is good only as long as that vector.
const ContextMenuRows::Row* rowWithAction(const std::vector<ContextMenuRows::Row>& rows, const char* action)
{
    for (const ContextMenuRows::Row& row : rows)
        if (row.action == QLatin1String(action))
            return &row;
    return nullptr;
}

TEST(ContextMenuRows, AnEmptySelectionGivesFiveRowsWithPasteOnExactlyWithFileURLs)
{
    ContextMenuRows::Facts facts;
    auto rows = ContextMenuRows::rows(facts);
    EXPECT_EQ(titlesOf(rows), (QStringList {QStringLiteral("New Folder"), QStringLiteral("New File"),
                                   QStringLiteral("Paste Item"), QStringLiteral("-"), QStringLiteral("Refresh")}));
    EXPECT_EQ(rows[1].kind, ContextMenuRows::Row::Kind::newFileSubmenu);
    // Without files to paste the row is still listed, merely switched off.
    EXPECT_FALSE(rowWithAction(rows, "pasteCopy")->enabled);
    facts.pasteboardHasFileURLs = true;
    // The vector is a temporary here. It lives to the end of the whole expression, long enough for
    // `enabled` to be read through the pointer.
    EXPECT_TRUE(rowWithAction(ContextMenuRows::rows(facts), "pasteCopy")->enabled);
}

TEST(ContextMenuRows, OneSelectedFileInAFolder)
{
    ContextMenuRows::Facts facts;
    facts.selectionCount = 1;
    // The name has quotation marks of its own, which go into the Compress title unescaped, inside
    // the quotes the title adds.
    facts.firstSelectedName = QStringLiteral("a \"b\".txt");
    // This title is handed in ready made and must come back as it is.
    facts.pathnameTitle = QStringLiteral("Copy \"a \"b\".txt\" as Pathname");
    const auto rows = ContextMenuRows::rows(facts);
    EXPECT_EQ(titlesOf(rows),
        (QStringList {QStringLiteral("Open"), QStringLiteral("Open With"), QStringLiteral("-"),
            QStringLiteral("Move to Trash"), QStringLiteral("-"), QStringLiteral("Get Info"), QStringLiteral("Rename"),
            QStringLiteral("Compress \"a \"b\".txt\""), QStringLiteral("Duplicate"), QStringLiteral("Make Alias"),
            QStringLiteral("New"), QStringLiteral("Quick Look"), QStringLiteral("-"), QStringLiteral("Copy"),
            facts.pathnameTitle, QStringLiteral("Share…"), QStringLiteral("-"), QString(), QStringLiteral("Tags…")}));
    // Counted from Open at 0 with separators included, New is row 10; its submenu is in its own
    // `rows`.
    const auto* fresh = &rows[10];
    ASSERT_EQ(fresh->rows.size(), 2u);
    EXPECT_EQ(fresh->rows[0].title, QStringLiteral("Folder with Selection (1)"));
    EXPECT_EQ(fresh->rows[0].action, QStringLiteral("groupSelectionIntoFolder"));
    EXPECT_EQ(fresh->rows[1].action, QStringLiteral("createNewFolder"));
    EXPECT_EQ(rowWithAction(rows, "copySelectionPaths")->key, QKeySequence(QStringLiteral("Ctrl+Alt+C")));
}

TEST(ContextMenuRows, SearchResultsTrashFoldersAndFolders)
{
    // For two results of a query, Get Info and Compress stay, while batch rename, New and the
    // enclosing folder are left out.
    ContextMenuRows::Facts search;
    search.selectionCount = 2;
    search.isShowingQuery = true;
    auto rows = ContextMenuRows::rows(search);
    EXPECT_TRUE(rowWithAction(rows, "getInfo"));
    EXPECT_FALSE(rowWithAction(rows, "showBatchRename"));
    EXPECT_FALSE(titlesOf(rows).contains(QStringLiteral("New")));
    EXPECT_FALSE(rowWithAction(rows, "showEnclosingFolder"));
    EXPECT_TRUE(titlesOf(rows).contains(QStringLiteral("Compress 2 Items")));

    // With a single result there is one enclosing folder to show, and the plain rename comes back.
    search.selectionCount = 1;
    rows = ContextMenuRows::rows(search);
    EXPECT_TRUE(rowWithAction(rows, "showEnclosingFolder"));
    EXPECT_TRUE(rowWithAction(rows, "renameSelection"));

    // In an ordinary folder several items swap the plain rename for the batch one, whose title
    // carries the count.
    ContextMenuRows::Facts folder;
    folder.selectionCount = 3;
    rows = ContextMenuRows::rows(folder);
    EXPECT_EQ(rowWithAction(rows, "showBatchRename")->title, QStringLiteral("Rename 3 Items…"));
    EXPECT_FALSE(rowWithAction(rows, "renameSelection"));

    ContextMenuRows::Facts trash;
    trash.selectionCount = 1;
    trash.locationIsTrashFolder = true;
    rows = ContextMenuRows::rows(trash);
    EXPECT_EQ(rows[0].action, QStringLiteral("putBackSelection"));
    EXPECT_EQ(rows[1].kind, ContextMenuRows::Row::Kind::separator);

    // Both open rows carry the folder itself in `represented`, so the URL travels with the row.
    ContextMenuRows::Facts one;
    one.selectionCount = 1;
    one.browsableFolder = FileURL::fromPath(std::string("/tmp/x"), true);
    one.selectionIsPackage = false;
    rows = ContextMenuRows::rows(one);
    EXPECT_EQ(rowWithAction(rows, "openInNewTab:")->represented, one.browsableFolder);
    EXPECT_EQ(rowWithAction(rows, "openInNewWindow:")->represented, one.browsableFolder);
    EXPECT_FALSE(rowWithAction(rows, "showPackageContents"));
}

TEST(ContextMenuRows, CloudRowsFollowTheStatesOfTheSelection)
{
    // One item that is only in the cloud is enough to offer the download, whereas removing
    // downloads needs all of them downloaded.
    ContextMenuRows::Facts mixed;
    mixed.selectionCount = 2;
    mixed.directoryIsUbiquitous = true;
    mixed.anyCloudOnly = true;
    mixed.allDownloaded = false;
    auto rows = ContextMenuRows::rows(mixed);
    EXPECT_TRUE(rowWithAction(rows, "downloadSelectionFromICloud"));
    EXPECT_FALSE(rowWithAction(rows, "removeDownloadOfSelection"));

    // Copied from `mixed`, so the count of two and the cloud folder stay and only the download
    // states turn round.
    ContextMenuRows::Facts downloaded = mixed;
    downloaded.anyCloudOnly = false;
    downloaded.allDownloaded = true;
    rows = ContextMenuRows::rows(downloaded);
    EXPECT_FALSE(rowWithAction(rows, "downloadSelectionFromICloud"));
    EXPECT_TRUE(rowWithAction(rows, "removeDownloadOfSelection"));

    // Outside a cloud folder the row goes, although allDownloaded is still true.
    downloaded.directoryIsUbiquitous = false;
    rows = ContextMenuRows::rows(downloaded);
    EXPECT_FALSE(rowWithAction(rows, "removeDownloadOfSelection"));
}

} // namespace
} // namespace qs
