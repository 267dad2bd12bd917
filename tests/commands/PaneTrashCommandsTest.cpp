#include "browser/EmptyStateView.h"
#include "app/BrowserWindowController.h"
#include "operations/FullDiskAccess.h"
#include "operations/OperationLog.h"
#include "operations/PrivilegedTrash.h"
#include "operations/TrashJournal.h"
#include "platform/files/TrashInfo.h"
#include "platform/foundation/UndoManager.h"
#include "search/SearchQuery.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"
#include "support/UserInput.h"
#include "views/FileTableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <unistd.h>

namespace qs {
namespace {

// Moves what it is handed, as the helper behind the password prompt would, and remembers it.
class PaneTestElevator : public PrivilegedTrash::Elevator {
public:
    PaneTestElevator() : previous_(install(this)) { }
    ~PaneTestElevator() override { install(previous_); }
    PrivilegedTrash::HelperRun run(const std::vector<PrivilegedTrash::MovePair>& pairs, const QString&) override
    {
        for (const auto& [source, target] : pairs) {
            handed.push_back({source, target});
            std::filesystem::rename(source.path(), target.path());
        }
        return {true, {}, {}};
    }
    std::vector<PrivilegedTrash::MovePair> handed;

private:
    Elevator* previous_;
};

// A disk mounted read-only: it says so, and refuses every change.
class ReadOnlyDisk : public FileSystem {
public:
    int statfs(const char* path, struct statfs* status) override
    {
        const int result = FileSystem::statfs(path, status);
        status->f_flags |= ST_RDONLY;
        return result;
    }
    int openAt(int dirFd, const char* path, int flags, mode_t mode) override
    {
        return (flags & (O_CREAT | O_WRONLY | O_RDWR)) ? refuse() : FileSystem::openAt(dirFd, path, flags, mode);
    }
    int mkdirAt(int, const char*, mode_t) override { return refuse(); }
    int renameAt(int, const char*, int, const char*, unsigned) override { return refuse(); }

private:
    static int refuse()
    {
        errno = EROFS;
        return -1;
    }
};

// A pane over a folder "work" beside a Trash of its own, with an empty trash journal.
class PaneTrashCommandsTest : public ::testing::Test {
protected:
    PaneTrashCommandsTest() : work(temp.mkdir("work")), launched(work)
    {
        std::filesystem::remove_all(TrashJournal::defaultDirectory().path());
    }

    BrowserWindowController& pane() { return launched.pane(); }

    std::string writeWork(const std::string& name, const std::string& contents = "contents")
    {
        return temp.write("work/" + name, contents);
    }
    // Shows the folder and selects the named items in it.
    void showSelecting(const std::string& folder, const std::vector<std::string>& names)
    {
        launched.show(folder, false);
        std::set<FileURL> urls;
        for (const std::string& name : names)
            urls.insert(FileURL::fromPath(folder + "/" + name));
        pane().restoreSelection(urls);
        ASSERT_EQ(pane().selectedURLs().size(), names.size());
    }
    // Runs the event loop until the pane is idle; a sheet may be left showing, waiting for the
    // test's answer.
    void runUntilIdle()
    {
        for (int round = 0; round < 100; ++round) {
            launched.settle();
            if (!pane().busy)
                return;
        }
        ADD_FAILURE() << "the pane did not become idle";
    }
    // Runs until a sheet shows (it waits for an answer).
    const Alert& waitForSheet()
    {
        for (int round = 0; round < 100 && !launched.sheets.attachedSheet(pane().window()); ++round)
            launched.settle();
        const Alert* showing = launched.sheets.showingAlert(pane().window());
        EXPECT_TRUE(showing);
        static const Alert none;
        return showing ? *showing : none;
    }
    void answer(const QString& button)
    {
        EXPECT_TRUE(launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(button)));
        runUntilIdle();
    }
    size_t sheetCount() const { return launched.sheets.presented().size(); }
    const Alert& lastSheet() const { return launched.sheets.presented().back().alert; }
    static OperationLog::Entry lastEntry(const QString& kind)
    {
        const std::vector<OperationLog::Entry> entries = OperationLog::shared().entries();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (entry->kind == kind)
                return *entry;
        ADD_FAILURE() << "no log entry of kind " << kind.toStdString();
        return {};
    }
    // The main menu's row as the menu shows it when the user opens it; nothing without one.
    std::optional<test::user::MenuRow> shownMenuRow(const QString& menuTitle, const QString& rowTitle)
    {
        QMenu* menu = test::user::openMainMenu(test::frameOf(pane()), menuTitle);
        const std::optional<test::user::MenuRow> row = menu ? test::user::menuRow(menu, rowTitle) : std::nullopt;
        test::user::closeMenus();
        return row;
    }
    // Whether the main menu's row is enabled, as the menu shows it when the user opens it.
    bool menuRowEnabled(const QString& menuTitle, const QString& rowTitle)
    {
        const std::optional<test::user::MenuRow> row = shownMenuRow(menuTitle, rowTitle);
        EXPECT_TRUE(row) << rowTitle.toStdString();
        return row && row->enabled;
    }
    // Chooses a row of the main menu as a user does, once the menu shows it enabled (a command's
    // undo is named when its background work has ended), and waits until the pane is idle.
    void choose(const QString& menuTitle, const QString& rowTitle)
    {
        for (int round = 0; round < 100; ++round) {
            if (const std::optional<test::user::MenuRow> row = shownMenuRow(menuTitle, rowTitle); row && row->enabled)
                break;
            launched.settle();
        }
        ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), {menuTitle, rowTitle}))
            << rowTitle.toStdString();
        runUntilIdle();
    }
    static size_t journalRecords() { return TrashJournal::load(TrashJournal::defaultDirectory()).size(); }
    // Moves the named items of work to the Trash through the command.
    void trashFromWork(const std::vector<std::string>& names)
    {
        showSelecting(work, names);
        pane().moveSelectionToTrash();
        runUntilIdle();
    }
    // Fills work with items "item 0.txt"… and moves them all to the Trash through the menus,
    // until the list says the folder is empty; Undo Move to Trash is then ready to choose.
    void trashItemsOfWorkThroughTheMenus(int itemCount)
    {
        for (int item = 0; item < itemCount; ++item)
            writeWork("item " + std::to_string(item) + ".txt");
        launched.show(work, false);
        choose(QStringLiteral("Edit"), QStringLiteral("Select All"));
        choose(QStringLiteral("File"), QStringLiteral("Move to Trash"));
        ASSERT_TRUE(test::visibleNames(work).empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane().busy && pane().items.empty() && !pane().emptyState->isHidden(); }, 60000));
        ASSERT_EQ(pane().emptyState->title()->text(), QStringLiteral("Folder is Empty"));
        for (int round = 0; round < 100 && !menuRowEnabled(QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")); ++round)
            launched.settle();
    }

    test::TempDir temp;
    test::TestTrash trash;
    std::string work;
    test::LaunchedPane launched;
};

// The row of the list, the column or the results that shows the name, opened folders included.
QModelIndex rowShowing(const QAbstractItemView* view, const QString& name, const QModelIndex& parent = {})
{
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return {};
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (model->data(index, Qt::DisplayRole).toString() == name)
            return index;
        if (const QModelIndex inside = rowShowing(view, name, index); inside.isValid())
            return inside;
    }
    return {};
}

TEST_F(PaneTrashCommandsTest, ThreeTrashedItemsAreRecordedAndOneUndoBringsThemAllBack)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeWork(name);
    trashFromWork({"a.txt", "b.txt", "c.txt"});

    EXPECT_TRUE(test::visibleNames(work).empty());
    EXPECT_EQ(trash.count(), 3u);
    EXPECT_EQ(journalRecords(), 3u);
    EXPECT_TRUE(pane().allItems.empty()); // the location was entered again
    EXPECT_EQ(sheetCount(), 0u);
    const OperationLog::Entry logged = lastEntry(QStringLiteral("trash"));
    EXPECT_EQ(std::tie(logged.completed, logged.skipped, logged.failed, logged.pending), std::make_tuple(3, 0, 0, 0));
    ASSERT_TRUE(pane().fileOperationsUndoManager->canUndo());
    EXPECT_EQ(pane().fileOperationsUndoManager->undoActionName(), QStringLiteral("Move to Trash"));

    pane().performUndo();
    runUntilIdle();
    EXPECT_EQ(test::visibleNames(work), (std::set<std::string> {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(trash.count(), 0u);
    EXPECT_TRUE(test::folderEntries(trash.info()).empty());
    EXPECT_EQ(journalRecords(), 0u); // the undo run prunes the journal
}

TEST_F(PaneTrashCommandsTest, WithoutASelectionItBeepsAndWhileBusyItDoesNothing)
{
    writeWork("a.txt");
    launched.show(work, false);
    pane().moveSelectionToTrash();
    pane().putBackSelection(); // not a Trash folder: not even a beep
    EXPECT_EQ(launched.beeps.count, 1);

    showSelecting(work, {"a.txt"});
    pane().setBusy(true);
    pane().moveSelectionToTrash();
    pane().emptyTrash();
    launched.settle();
    EXPECT_EQ(launched.beeps.count, 1);
    EXPECT_TRUE(test::exists(work + "/a.txt"));
    EXPECT_EQ(sheetCount(), 0u);
    pane().setBusy(false);
}

TEST_F(PaneTrashCommandsTest, ARefusedItemGoesToTheElevatorAndLaterHasNoRecordToPutBack)
{
    PaneTestElevator elevator;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeWork(name);
    test::FaultyFileSystem disk;
    {
        // The second item's move into the Trash is refused, as a folder without write
        // permission would refuse it.
        disk.fail(FileCall::rename, 2, EACCES);
        test::ScopedFileSystem installed(disk);
        trashFromWork({"a.txt", "b.txt", "c.txt"});
    }
    ASSERT_EQ(elevator.handed.size(), 1u);
    EXPECT_EQ(elevator.handed[0].first.path(), work + "/b.txt");
    EXPECT_EQ(elevator.handed[0].second.path(), trash.files() + "/b.txt");
    EXPECT_EQ(trash.count(), 3u);
    EXPECT_EQ(journalRecords(), 2u);
    const OperationLog::Entry logged = lastEntry(QStringLiteral("trash"));
    EXPECT_EQ(std::tie(logged.completed, logged.failed), std::make_tuple(3, 0));

    showSelecting(trash.files(), {"b.txt"});
    pane().putBackSelection();
    runUntilIdle();
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Nothing was put back"));
    EXPECT_TRUE(lastSheet().informativeText.startsWith(QStringLiteral("Put Back isn't available for \u201Cb.txt\u201D")));
    EXPECT_TRUE(test::exists(trash.files() + "/b.txt"));
    const OperationLog::Entry putBack = lastEntry(QStringLiteral("putBack"));
    EXPECT_EQ(std::tie(putBack.completed, putBack.skipped), std::make_tuple(0, 1));
}

TEST_F(PaneTrashCommandsTest, ItemsTheTrashRefusesForOtherReasonsEndInTheProblemsSheet)
{
    writeWork("a.txt");
    writeWork("b.txt");
    {
        test::FaultyFileSystem disk;
        disk.fail(FileCall::rename, 1, EIO);
        test::ScopedFileSystem installed(disk);
        trashFromWork({"a.txt", "b.txt"});
    }
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Some items could not be moved to the Trash"));
    EXPECT_TRUE(lastSheet().informativeText.startsWith(QStringLiteral("a.txt: "))) << lastSheet().informativeText.toStdString();
    EXPECT_TRUE(test::exists(work + "/a.txt"));
    EXPECT_EQ(trash.items(), (std::map<std::string, bool> {{"b.txt", false}}));
    const OperationLog::Entry logged = lastEntry(QStringLiteral("trash"));
    EXPECT_EQ(std::tie(logged.completed, logged.failed), std::make_tuple(1, 1));
    EXPECT_EQ(pane().fileOperationsUndoManager->undoCount(), 1);
}

TEST_F(PaneTrashCommandsTest, AChangedItemIsPutBackOnlyWhenTheUserSaysSo)
{
    for (const QString& choice : {QStringLiteral("Leave in Trash"), QStringLiteral("Put Back Anyway")}) {
        SCOPED_TRACE(choice.toStdString());
        writeWork("same.txt");
        writeWork("edited.txt");
        trashFromWork({"same.txt", "edited.txt"});
        std::ofstream(trash.files() + "/edited.txt", std::ios::app) << " edited in the Trash";
        const size_t sheetsBefore = sheetCount();

        showSelecting(trash.files(), {"same.txt", "edited.txt"});
        pane().putBackSelection();
        const Alert& question = waitForSheet();
        EXPECT_EQ(question.messageText, QStringLiteral("\u201Cedited.txt\u201D changed since it was trashed"));
        EXPECT_TRUE(test::exists(work + "/same.txt"));
        EXPECT_FALSE(pane().busy); // the question waits with the pane idle
        answer(choice);

        const bool anyway = choice == QStringLiteral("Put Back Anyway");
        EXPECT_EQ(sheetCount(), sheetsBefore + 1); // no notes: nothing more to say
        EXPECT_EQ(test::exists(work + "/edited.txt"), anyway);
        EXPECT_EQ(test::exists(trash.files() + "/edited.txt"), !anyway);
        if (anyway) {
            EXPECT_EQ(test::readFile(work + "/edited.txt"), "contents edited in the Trash");
            EXPECT_EQ(lastEntry(QStringLiteral("putBack")).completed, 1); // the second run: that item alone
        }
        std::filesystem::remove_all(trash.folder());
        std::filesystem::remove(work + "/same.txt");
        std::filesystem::remove(work + "/edited.txt");
    }
}

TEST_F(PaneTrashCommandsTest, AnItemWhoseNameIsTakenAgainGoesBackUnderANewName)
{
    writeWork("a.txt", "trashed");
    trashFromWork({"a.txt"});
    writeWork("a.txt", "newer");

    showSelecting(trash.files(), {"a.txt"});
    pane().putBackSelection();
    runUntilIdle();
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Put Back finished with notes"));
    EXPECT_EQ(lastSheet().informativeText,
              QStringLiteral("These went back under a new name because the original name is taken:\n"
                             "\u2022 a.txt \u2192 a (restored).txt"));
    EXPECT_EQ(test::readFile(work + "/a (restored).txt"), "trashed");
    EXPECT_EQ(test::readFile(work + "/a.txt"), "newer");
}

TEST_F(PaneTrashCommandsTest, PutBackOutsideATrashFolderDoesNothingEvenWhenCalledDirectly)
{
    writeWork("a.txt");
    trashFromWork({"a.txt"});
    // A folder that holds a trashed item's name but is no Trash folder.
    writeWork("files/a.txt");
    showSelecting(work + "/files", {"a.txt"});
    pane().putBackSelection();
    launched.settle();
    EXPECT_FALSE(pane().busy);
    EXPECT_TRUE(test::exists(trash.files() + "/a.txt"));
    EXPECT_EQ(launched.beeps.count, 0);
}

TEST_F(PaneTrashCommandsTest, EmptyingAnEmptyTrashSaysSoAndDeletesNothing)
{
    launched.show(work, false);
    pane().emptyTrash();
    runUntilIdle();
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("The Trash is already empty"));
    EXPECT_EQ(lastSheet().informativeText, QStringLiteral("There is nothing in your Trash to delete."));
}

TEST_F(PaneTrashCommandsTest, EmptyTrashDeletesWhatItsQuestionCountedAndNothingTrashedSince)
{
    writeWork("old.txt");
    trashFromWork({"old.txt"});
    launched.show(work, false);
    pane().emptyTrash();
    const Alert& question = waitForSheet();
    EXPECT_EQ(question.messageText, QStringLiteral("Permanently delete 1 item?"));
    EXPECT_EQ(question.destructiveButton, 0);
    EXPECT_FALSE(pane().busy);

    writeWork("new.txt");
    trashFromWork({"new.txt"}); // while the question is open
    ASSERT_EQ(trash.count(), 2u);
    answer(QStringLiteral("Empty Trash"));
    EXPECT_EQ(trash.items(), (std::map<std::string, bool> {{"new.txt", false}}));
    EXPECT_EQ(journalRecords(), 1u); // the deleted item's record is pruned
    EXPECT_EQ(lastEntry(QStringLiteral("emptyTrash")).completed, 1);
    EXPECT_EQ(sheetCount(), 1u);

    pane().emptyTrash();
    waitForSheet();
    answer(QStringLiteral("Cancel"));
    EXPECT_EQ(trash.count(), 1u);
}

TEST_F(PaneTrashCommandsTest, AFailedDeletionIsCountedInTheSheet)
{
    writeWork("a.txt");
    writeWork("b.txt");
    trashFromWork({"a.txt", "b.txt"});
    launched.show(work, false);
    pane().emptyTrash();
    waitForSheet();
    test::FaultyFileSystem disk;
    disk.fail(FileCall::unlink, 1, EPERM);
    test::ScopedFileSystem installed(disk);
    answer(QStringLiteral("Empty Trash"));
    ASSERT_EQ(sheetCount(), 2u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Some items could not be deleted"));
    EXPECT_TRUE(lastSheet().informativeText.startsWith(QStringLiteral("Deleted 1 of 2.\n\n")))
        << lastSheet().informativeText.toStdString();
    EXPECT_EQ(trash.count(), 1u);
    const OperationLog::Entry logged = lastEntry(QStringLiteral("emptyTrash"));
    EXPECT_EQ(std::tie(logged.completed, logged.failed), std::make_tuple(1, 1));
}

TEST_F(PaneTrashCommandsTest, ATrashThatCannotBeListedOffersToShowTheFolderHoldingIt)
{
    writeWork("a.txt");
    trashFromWork({"a.txt"});
    launched.show(work, false);
    struct Case {
        QString button;
        std::optional<FileURL> opened;
    } cases[] = {
        {QStringLiteral("Cancel"), std::nullopt},
        {QStringLiteral("Show Enclosing Folder"), FileURL::fromPath(trash.folder(), true).deletingLastPathComponent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        launched.workspace.opened.clear();
        launched.settle();
        {
            // Only the Trash is unreadable: a late refresh of the pane's folder still reads it.
            test::FaultyFileSystem disk;
            disk.failPath(trash.folder(), EACCES);
            test::ScopedFileSystem installed(disk);
            pane().emptyTrash();
            const Alert& question = waitForSheet();
            EXPECT_EQ(question.messageText, QStringLiteral("Maplecot Quillery can't see your Trash"));
            EXPECT_EQ(question.buttons.size(), 2);
        }
        answer(c.button);
        std::vector<std::string> openedPaths;
        for (const FileURL& url : launched.workspace.opened)
            openedPaths.push_back(url.path());
        EXPECT_EQ(openedPaths, c.opened ? std::vector<std::string> {c.opened->path()} : std::vector<std::string> {});
        EXPECT_EQ(trash.count(), 1u);
    }
}

TEST_F(PaneTrashCommandsTest, RedoOfMoveToTrashLeavesTheItemReadyToPutBack)
{
    writeWork("a.txt", "first");
    showSelecting(work, {"a.txt"});
    choose(QStringLiteral("File"), QStringLiteral("Move to Trash"));
    choose(QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash"));
    ASSERT_EQ(test::visibleNames(work), (std::set<std::string> {"a.txt"}));

    choose(QStringLiteral("Edit"), QStringLiteral("Redo Move to Trash"));
    EXPECT_TRUE(test::visibleNames(work).empty());
    ASSERT_EQ(trash.items(), (std::map<std::string, bool> {{"a.txt", false}}));
    EXPECT_TRUE(test::exists(trash.info() + "/a.txt.trashinfo"));
    EXPECT_EQ(journalRecords(), 1u);

    showSelecting(trash.files(), {"a.txt"});
    choose(QStringLiteral("File"), QStringLiteral("Put Back"));
    EXPECT_EQ(sheetCount(), 0u);
    EXPECT_EQ(test::readFile(work + "/a.txt"), "first");
    EXPECT_EQ(trash.count(), 0u);
    EXPECT_FALSE(test::exists(trash.info() + "/a.txt.trashinfo"));
    EXPECT_EQ(journalRecords(), 0u);
}

// An item moved out of the Trash and moved back by Undo keeps the place it was trashed from,
// through any number of redos and undos: Put Back takes it home, not to where it was pasted.
TEST_F(PaneTrashCommandsTest, UndoOfAMoveOutOfTheTrashKeepsThePlaceTheItemWasTrashedFrom)
{
    writeWork("a.txt", "first");
    trashFromWork({"a.txt"});
    const std::string elsewhere = temp.mkdir("elsewhere");
    showSelecting(trash.files(), {"a.txt"});
    choose(QStringLiteral("Edit"), QStringLiteral("Copy"));
    launched.show(elsewhere, false);
    choose(QStringLiteral("Edit"), QStringLiteral("Move Item Here"));
    ASSERT_EQ(test::visibleNames(elsewhere), (std::set<std::string> {"a.txt"}));
    ASSERT_EQ(trash.count(), 0u);

    choose(QStringLiteral("Edit"), QStringLiteral("Undo Move"));
    choose(QStringLiteral("Edit"), QStringLiteral("Redo Move"));
    ASSERT_EQ(test::visibleNames(elsewhere), (std::set<std::string> {"a.txt"}));
    choose(QStringLiteral("Edit"), QStringLiteral("Undo Move"));
    EXPECT_TRUE(test::visibleNames(elsewhere).empty());
    ASSERT_EQ(trash.count(), 1u);
    const std::optional<TrashInfo::Contents> info = TrashInfo::parse(test::readFile(trash.info() + "/a.txt.trashinfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, work + "/a.txt");
    const std::vector<TrashJournal::Record> records = TrashJournal::load(TrashJournal::defaultDirectory());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].original.path(), work + "/a.txt");

    showSelecting(trash.files(), {"a.txt"});
    choose(QStringLiteral("File"), QStringLiteral("Put Back"));
    EXPECT_EQ(sheetCount(), 0u);
    EXPECT_EQ(test::readFile(work + "/a.txt"), "first");
    EXPECT_TRUE(test::visibleNames(elsewhere).empty());
    EXPECT_EQ(trash.count(), 0u);
}

// Items other programs trashed carry only their .trashinfo, written as the desktop's trash
// tools write it: the original path percent-encoded byte for byte.
TEST_F(PaneTrashCommandsTest, ItemsOtherProgramsTrashedGoBackToThePlaceTheirTrashInfoNames)
{
    const std::string elsewhere = temp.mkdir("elsewhere");
    temp.write("elsewhere/taken.txt", "already here");
    struct Case {
        std::string name;     // in the Trash
        std::string original; // the path its .trashinfo names
        std::string putBackAt;
    } cases[] = {
        {"report.txt", elsewhere + "/report.txt", elsewhere + "/report.txt"},
        {"caf\xC3\xA9 \xFF.txt", elsewhere + "/caf\xC3\xA9 \xFF.txt", elsewhere + "/caf\xC3\xA9 \xFF.txt"},
        {"deep.txt", elsewhere + "/gone/deeper/deep.txt", elsewhere + "/gone/deeper/deep.txt"},
        {"taken.txt", elsewhere + "/taken.txt", elsewhere + "/taken (restored).txt"},
    };
    std::vector<std::string> names;
    std::filesystem::create_directories(trash.files());
    std::filesystem::create_directories(trash.info());
    for (const Case& c : cases) {
        std::ofstream(trash.files() + "/" + c.name) << c.name;
        names.push_back(c.name);
    }
    for (const Case& c : cases) {
        std::string encoded;
        for (const unsigned char byte : c.original) {
            if (std::isalnum(byte) || std::strchr("/-._~", byte))
                encoded += char(byte);
            else
                encoded += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper().toStdString();
        }
        std::ofstream(trash.info() + "/" + c.name + ".trashinfo")
            << "[Trash Info]\nPath=" << encoded << "\nDeletionDate=2026-12-01T09:30:00\n";
    }

    showSelecting(trash.files(), names);
    pane().putBackSelection();
    runUntilIdle();
    ASSERT_EQ(sheetCount(), 1u); // the note about the name that was taken
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Put Back finished with notes"));
    EXPECT_TRUE(lastSheet().informativeText.contains(QStringLiteral("taken (restored).txt")))
        << lastSheet().informativeText.toStdString();
    EXPECT_FALSE(lastSheet().informativeText.contains(QStringLiteral(": "))) << lastSheet().informativeText.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::readFile(c.putBackAt), c.name);
    }
    EXPECT_EQ(test::readFile(elsewhere + "/taken.txt"), "already here");
    EXPECT_EQ(trash.count(), 0u);
    EXPECT_TRUE(test::folderEntries(trash.info()).empty());
    EXPECT_EQ(lastEntry(QStringLiteral("putBack")).completed, 4);
}

TEST_F(PaneTrashCommandsTest, AnItemOnAReadOnlyVolumeIsRefusedInPlainWords)
{
    writeWork("a.txt");
    {
        ReadOnlyDisk disk;
        test::ScopedFileSystem installed(disk);
        trashFromWork({"a.txt"});
    }
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Some items could not be moved to the Trash"));
    EXPECT_EQ(lastSheet().informativeText, QStringLiteral("a.txt: The volume it is on is read-only, so nothing on it "
                                                          "can be moved, not even to the Trash."));
    EXPECT_TRUE(test::exists(work + "/a.txt"));
}

TEST_F(PaneTrashCommandsTest, MoveToTrashIsOffInsideATrashFolder)
{
    writeWork("a.txt");
    trashFromWork({"a.txt"});
    // A folder in the Trash, as another program trashed it.
    std::filesystem::create_directories(trash.files() + "/folder");
    std::ofstream(trash.files() + "/folder/inner.txt") << "inner";
    ASSERT_EQ(trash.count(), 2u);
    const int beepsBefore = launched.beeps.count;
    for (const std::string& shown : {trash.files(), trash.files() + "/folder"}) {
        SCOPED_TRACE(shown);
        showSelecting(shown, {shown == trash.files() ? "a.txt" : "inner.txt"});
        EXPECT_FALSE(menuRowEnabled(QStringLiteral("File"), QStringLiteral("Move to Trash")));
        pane().moveSelectionToTrash(); // the key's way in, past the menu
        runUntilIdle();
    }
    EXPECT_EQ(launched.beeps.count, beepsBefore + 2);
    EXPECT_EQ(trash.items(), (std::map<std::string, bool> {{"a.txt", false}, {"folder", true}}));
    EXPECT_TRUE(test::exists(trash.files() + "/folder/inner.txt"));
    EXPECT_TRUE(test::exists(trash.info() + "/a.txt.trashinfo"));
    writeWork("b.txt");
    showSelecting(work, {"b.txt"});
    EXPECT_TRUE(menuRowEnabled(QStringLiteral("File"), QStringLiteral("Move to Trash")));
}


// A name given in the Trash stays with the item's records: Put Back still takes it home, the
// rename's undo and redo carry the records along, and Empty Trash would leave no orphan.
// Once the item is back, the undo steps that would move it again are spent: nothing fails.
TEST_F(PaneTrashCommandsTest, AnItemRenamedInTheTrashGoesBackHomeAndItsUndoStepsAreSpentAfterwards)
{
    writeWork("a.txt", "first");
    trashFromWork({"a.txt"});
    const auto recordedPlace = [] {
        const std::vector<TrashJournal::Record> records = TrashJournal::load(TrashJournal::defaultDirectory());
        return records.size() == 1 ? records[0].trashedAt.lastPathComponent() : std::to_string(records.size()) + " records";
    };
    const auto infoNames = [&] {
        std::set<std::string> names;
        for (const auto& [name, isFolder] : test::folderEntries(trash.info()))
            names.insert(name);
        return names;
    };

    // The user clicks the row in the list of the Trash, presses Return and types the new name
    // over the base name, which the editor selects.
    QWidget* frame = test::frameOf(pane());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    launched.show(trash.files(), false);
    choose(QStringLiteral("View"), QStringLiteral("as List"));
    const auto shown = [&](const QString& name) { return rowShowing(pane().table, name).isValid(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("a.txt")); }, 20000));
    test::user::clickRow(pane().table, rowShowing(pane().table, QStringLiteral("a.txt")));
    test::user::key(Qt::Key_Return);
    ASSERT_TRUE(pane().isRenamingInline);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("a"));
    test::user::type(QStringLiteral("renamed"));
    test::user::key(Qt::Key_Return);
    runUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("renamed.txt")) && !shown(QStringLiteral("a.txt")); }, 20000));
    ASSERT_EQ(trash.items(), (std::map<std::string, bool> {{"renamed.txt", false}}));
    EXPECT_EQ(infoNames(), (std::set<std::string> {"renamed.txt.trashinfo"}));
    EXPECT_EQ(recordedPlace(), "renamed.txt");

    choose(QStringLiteral("Edit"), QStringLiteral("Undo Rename"));
    ASSERT_EQ(trash.items(), (std::map<std::string, bool> {{"a.txt", false}}));
    EXPECT_EQ(infoNames(), (std::set<std::string> {"a.txt.trashinfo"}));
    EXPECT_EQ(recordedPlace(), "a.txt");
    choose(QStringLiteral("Edit"), QStringLiteral("Redo Rename"));
    ASSERT_EQ(trash.items(), (std::map<std::string, bool> {{"renamed.txt", false}}));
    EXPECT_EQ(infoNames(), (std::set<std::string> {"renamed.txt.trashinfo"}));
    EXPECT_EQ(recordedPlace(), "renamed.txt");

    showSelecting(trash.files(), {"renamed.txt"});
    choose(QStringLiteral("File"), QStringLiteral("Put Back"));
    EXPECT_EQ(sheetCount(), 0u);
    EXPECT_EQ(test::readFile(work + "/a.txt"), "first");
    EXPECT_EQ(trash.count(), 0u);
    EXPECT_TRUE(infoNames().empty());
    EXPECT_EQ(journalRecords(), 0u);

    // Undo Rename, then Undo Move to Trash: each is spent and says nothing.
    for (const QString& row : {QStringLiteral("Undo Rename"), QStringLiteral("Undo Move to Trash")}) {
        SCOPED_TRACE(row.toStdString());
        choose(QStringLiteral("Edit"), row);
        EXPECT_EQ(sheetCount(), 0u);
        EXPECT_EQ(test::readFile(work + "/a.txt"), "first");
        EXPECT_EQ(trash.count(), 0u);
    }
    EXPECT_FALSE(pane().fileOperationsUndoManager->canUndo());
    EXPECT_FALSE(pane().fileOperationsUndoManager->canRedo());
}

// Items made inside the Trash have no record of a place to go back to: Put Back names them.
TEST_F(PaneTrashCommandsTest, PutBackNamesTheItemsMadeInsideTheTrash)
{
    writeWork("a.txt");
    trashFromWork({"a.txt"});
    std::ofstream(trash.files() + "/made here.txt") << "x";
    std::ofstream(trash.files() + "/made here too.txt") << "y";
    showSelecting(trash.files(), {"made here.txt", "made here too.txt"});
    choose(QStringLiteral("File"), QStringLiteral("Put Back"));
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Nothing was put back"));
    EXPECT_TRUE(lastSheet().informativeText.contains(QStringLiteral("\n\u2022 made here.txt")))
        << lastSheet().informativeText.toStdString();
    EXPECT_TRUE(lastSheet().informativeText.contains(QStringLiteral("\n\u2022 made here too.txt")));
    EXPECT_EQ(trash.count(), 3u);
}

// A Trash that cannot be listed refuses every item moved into it: the Trash's own sheet says
// why, instead of blaming each item, and nothing asks for administrator rights to move items
// where the user could not see them.
TEST_F(PaneTrashCommandsTest, MoveToTrashIntoATrashThatCannotBeListedShowsTheTrashSheet)
{
    PaneTestElevator elevator;
    writeWork("a.txt");
    {
        test::FaultyFileSystem disk;
        disk.failPath(trash.folder(), EACCES);
        test::ScopedFileSystem installed(disk);
        showSelecting(work, {"a.txt"});
        choose(QStringLiteral("File"), QStringLiteral("Move to Trash"));
    }
    ASSERT_EQ(sheetCount(), 1u);
    EXPECT_EQ(lastSheet().messageText, QStringLiteral("Maplecot Quillery can't see your Trash"));
    EXPECT_EQ(lastSheet().buttons, (QStringList {QStringLiteral("Show Enclosing Folder"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(elevator.handed.empty());
    EXPECT_TRUE(test::exists(work + "/a.txt"));
    EXPECT_FALSE(pane().fileOperationsUndoManager->canUndo());
}

// Held by the engine's thread at one call until the test opens it.
class TrashGate {
public:
    void wait()
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool reached()
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// Holds the program's renames at the given one until its gate opens: the work of a command
// stands still part-way, with the renames before it done.
class HeldAtRename {
public:
    explicit HeldAtRename(long heldAt) : installed_(disk_)
    {
        disk_.onCall = [this, heldAt](FileCall kind, long count) {
            if (kind == FileCall::rename && count == heldAt)
                gate.wait();
        };
    }
    TrashGate gate;

private:
    test::FaultyFileSystem disk_;
    test::ScopedFileSystem installed_;
};

// A long Move to Trash, and the undo of one, show the progress line and the Stop button of
// copies; Stop leaves the items not reached yet where they are, and what was moved can still be
// taken back: the move by its undo, the undo by its redo.
TEST_F(PaneTrashCommandsTest, ALongTrashMoveShowsItsProgressAndStopLeavesTheRestWhereItIs)
{
    const std::vector<std::string> names {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"};
    const auto writeAll = [&] {
        for (const std::string& name : names)
            writeWork(name);
    };
    const auto shows = [&](const std::string& name) {
        return std::any_of(pane().allItems.begin(), pane().allItems.end(),
                           [&](const FileItem& item) { return item.name == QString::fromStdString(name); });
    };
    const struct Case {
        const char* what;
        std::function<void()> prepare;
        QStringList stopped;
        std::set<std::string> leftInWork;
        std::map<std::string, bool> leftInTrash;
        size_t records;
        QStringList takeBack;
        std::set<std::string> inWorkAfterwards;
        size_t inTrashAfterwards;
    } cases[] = {
        {"Move to Trash",
         [&] {
             writeAll();
             showSelecting(work, names);
         },
         {QStringLiteral("File"), QStringLiteral("Move to Trash")},
         {"3.txt", "4.txt", "5.txt"},
         {{"1.txt", false}, {"2.txt", false}},
         2,
         {QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")},
         {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"},
         0},
        // The undo takes the last trashed item out first; the records of the items back home
        // go, the others stay.
        {"the undo of Move to Trash",
         [&] {
             writeAll();
             trashFromWork(names);
             EXPECT_TRUE(pane().allItems.empty());
         },
         {QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")},
         {"4.txt", "5.txt"},
         {{"1.txt", false}, {"2.txt", false}, {"3.txt", false}},
         3,
         {QStringLiteral("Edit"), QStringLiteral("Redo Move to Trash")},
         {},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        {
            HeldAtRename held(2); // the second item's move
            for (int round = 0; round < 100 && !menuRowEnabled(c.stopped[0], c.stopped[1]); ++round)
                launched.settle();
            ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), c.stopped));
            ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.reached(); }, 20000));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return pane().statusLabel->text().startsWith(QStringLiteral("Transferring")); }, 20000))
                << pane().statusLabel->text().toStdString();
            ASSERT_FALSE(pane().cancelOperationButton->isHidden());
            EXPECT_EQ(pane().cancelOperationButton->text(), QStringLiteral("Stop"));
            EXPECT_TRUE(pane().busy);
            QTest::mouseClick(pane().cancelOperationButton, Qt::LeftButton);
            held.gate.open();
            runUntilIdle();
        }
        EXPECT_EQ(test::visibleNames(work), c.leftInWork);
        EXPECT_EQ(trash.items(), c.leftInTrash);
        EXPECT_EQ(journalRecords(), c.records);
        EXPECT_EQ(sheetCount(), 0u);
        EXPECT_TRUE(pane().cancelOperationButton->isHidden());
        for (const std::string& name : c.leftInWork)
            EXPECT_TRUE(QTest::qWaitFor([&] { return shows(name); }, 20000)) << name;
        choose(c.takeBack[0], c.takeBack[1]);
        EXPECT_EQ(test::visibleNames(work), c.inWorkAfterwards);
        EXPECT_EQ(trash.count(), c.inTrashAfterwards);
    }
}

// Counts the times a widget is shown, noting each time how many items a folder then holds on disk.
class ShowWatch : public QObject {
public:
    ShowWatch(QWidget* widget, std::string folder) : folder_(std::move(folder)) { widget->installEventFilter(this); }
    std::vector<size_t> itemsOnDiskWhenShown;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            itemsOnDiskWhenShown.push_back(test::visibleNames(folder_).size());
        return false;
    }

private:
    std::string folder_;
};

// A long Move to Trash and its Undo keep the folder's items on screen while they are worked
// on: the items leave the list as they go to the Trash and come back as they are put back, and
// the list never says the folder is empty while items of it are still on disk.
TEST_F(PaneTrashCommandsTest, LongTrashWorkAndItsUndoShowTheItemsAsTheyMove)
{
    constexpr int itemCount = 300;
    constexpr long heldAt = 150; // the rename the work is held at: one rename per item
    for (int item = 0; item < itemCount; ++item)
        writeWork("item " + std::to_string(item) + ".txt");
    launched.show(work, false);
    const auto listedNames = [&] {
        std::set<std::string> names;
        const QAbstractItemModel* model = pane().table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.insert(model->data(model->index(row, 0), Qt::DisplayRole).toString().toStdString());
        return names;
    };
    ASSERT_EQ(listedNames().size(), size_t(itemCount));
    ShowWatch emptyState(pane().emptyState, work);
    const auto runHeld = [&](const QStringList& menuRow, size_t onDiskWhileHeld) {
        HeldAtRename held(heldAt);
        ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), menuRow)) << menuRow.join(" ▸ ").toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.reached(); }, 20000));
        ASSERT_EQ(test::visibleNames(work).size(), onDiskWhileHeld);
        // The disk holds still: the list comes to show what is there, while the work runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listedNames() == test::visibleNames(work); }, 20000))
            << listedNames().size() << " listed, " << onDiskWhileHeld << " on disk";
        EXPECT_TRUE(pane().busy);
        EXPECT_TRUE(pane().emptyState->isHidden());
        held.gate.open();
        runUntilIdle();
    };

    choose(QStringLiteral("Edit"), QStringLiteral("Select All"));
    runHeld({QStringLiteral("File"), QStringLiteral("Move to Trash")}, size_t(itemCount - heldAt + 1));
    EXPECT_TRUE(test::visibleNames(work).empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedNames().empty(); }, 20000));
    EXPECT_EQ(pane().emptyState->title()->text(), QStringLiteral("Folder is Empty"));

    for (int round = 0; round < 100 && !menuRowEnabled(QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")); ++round)
        launched.settle();
    runHeld({QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")}, size_t(heldAt - 1));
    EXPECT_EQ(test::visibleNames(work).size(), size_t(itemCount));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedNames() == test::visibleNames(work); }, 20000));
    EXPECT_TRUE(pane().emptyState->isHidden());
    EXPECT_EQ(trash.count(), 0u);
    // The empty state showed once, when the last item had gone to the Trash.
    EXPECT_EQ(emptyState.itemsOnDiskWhenShown, std::vector<size_t> {0});
    EXPECT_EQ(sheetCount(), 0u);
}

// Items put back into a folder that is read more slowly than it keeps changing show while
// the undo still runs: each reread lands and the next one follows it, where a reread started
// for every change would drop the one under way, and the list would say the folder is empty
// until the changes stop.
TEST_F(PaneTrashCommandsTest, ItemsPutBackShowWhileTheFolderKeepsChangingFasterThanItIsRead)
{
    constexpr int itemCount = 60;
    constexpr long heldAt = 41; // the rename the undo is held at: 40 items are back by then
    ASSERT_NO_FATAL_FAILURE(trashItemsOfWorkThroughTheMenus(itemCount));
    const auto listedItems = [&] {
        return std::count_if(pane().items.begin(), pane().items.end(),
            [](const FileItem& item) { return item.name.startsWith(QStringLiteral("item ")); });
    };

    // While the undo is held, every folder opened by the program's other threads takes longer
    // than the watcher waits before it tells of a change that goes on.
    TrashGate gate;
    std::atomic<bool> slow = false;
    std::atomic<std::thread::id> undoThread;
    test::FaultyFileSystem disk;
    disk.onCall = [&](FileCall kind, long count) {
        if (kind == FileCall::rename && count == heldAt) {
            undoThread = std::this_thread::get_id();
            slow = true;
            gate.wait();
        } else if (kind == FileCall::open && slow && std::this_thread::get_id() != undoThread.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
    };
    test::ScopedFileSystem installed(disk);
    ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), {QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 20000));
    ASSERT_EQ(test::visibleNames(work).size(), size_t(heldAt - 1));
    // Something else in the folder keeps changing meanwhile, faster than the folder is read.
    const std::string scratch = work + "/scratch ";
    std::ofstream(scratch + "a") << "scratch";
    bool flip = false;
    const bool shown = QTest::qWaitFor([&] {
        std::error_code ignored;
        std::filesystem::rename(scratch + (flip ? "b" : "a"), scratch + (flip ? "a" : "b"), ignored);
        flip = !flip;
        return listedItems() == heldAt - 1;
    }, 30000);
    const long listedWhileHeld = listedItems();
    slow = false;
    gate.open();
    EXPECT_TRUE(shown) << listedWhileHeld << " of " << heldAt - 1 << " listed";
    EXPECT_TRUE(pane().emptyState->isHidden());
    runUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedItems() == itemCount; }, 20000)) << listedItems();
    EXPECT_EQ(trash.count(), 0u);
}

// Wherever an item of a Trash is shown outside the Trash's own folders (opened in place in the
// list, as a search hit, in the column browser, on a volume), Move to Trash leaves it where it
// is and says why; so it does for the Trash folder itself.
TEST_F(PaneTrashCommandsTest, MoveToTrashRefusesItemsOfATrashWhereverTheyAreShown)
{
    writeWork("kept.txt", "kept");
    trashFromWork({"kept.txt"});
    ASSERT_EQ(trash.count(), 1u);
    const std::string home = FileURL::fromPath(trash.folder(), true).deletingLastPathComponent().path();
    const std::string volumeTrash = ".Trash-" + std::to_string(::getuid());
    temp.write("volume/" + volumeTrash + "/files/far.txt", "far");
    temp.write("volume/" + volumeTrash + "/info/far.txt.trashinfo",
               "[Trash Info]\nPath=far.txt\nDeletionDate=2026-12-01T09:30:00\n");
    const std::string volume = temp / "volume";
    const test::TreeSnapshot homeBefore = test::snapshotTree(home);
    const test::TreeSnapshot volumeBefore = test::snapshotTree(volume);
    QWidget* frame = test::frameOf(pane());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    const auto openInList = [&](const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            const FileListNodePtr node = pane().listTree.node(FileURL::fromPath(folder, true));
            ASSERT_TRUE(node) << folder;
            pane().table->expandItem(node.get()); // the folder's disclosure triangle
            launched.settle();
        }
    };
    const auto clickName = [&](QAbstractItemView* view, const std::string& name) {
        QModelIndex index;
        for (int round = 0; round < 100 && !(index = rowShowing(view, QString::fromStdString(name))).isValid(); ++round)
            launched.settle();
        ASSERT_TRUE(index.isValid()) << name;
        test::user::clickRow(view, index);
        launched.settle();
    };
    const auto pressKey = [&] {
        test::user::key(Qt::Key_Backspace, Qt::ControlModifier);
        runUntilIdle();
    };
    const auto chooseRow = [&] { choose(QStringLiteral("File"), QStringLiteral("Move to Trash")); };
    const QString alreadyInTrash = QStringLiteral(": It is already in the Trash.");
    const struct Case {
        const char* place;
        std::function<void()> showAndSelect;
        std::function<void()> trashIt;
        QString refusal;
    } cases[] = {
        {"the Trash's files opened in place in the list",
         [&] {
             launched.show(home, false);
             openInList({trash.folder(), trash.files()});
             clickName(pane().table, "kept.txt");
         },
         pressKey, QStringLiteral("kept.txt") + alreadyInTrash},
        {"the Trash folder itself",
         [&] {
             launched.show(home, false);
             clickName(pane().table, "Trash");
         },
         chooseRow, QStringLiteral("Trash: This is the Trash itself, which can't be moved to the Trash.")},
        {"a search hit inside the Trash",
         [&] {
             pane().runSearch({QStringLiteral("kept"), SearchQuery::Criterion::name(),
                               SearchQuery::Scope::folder(FileURL::fromPath(home, true))}, true);
             clickName(test::shownFileView(pane()), "kept.txt");
         },
         pressKey, QStringLiteral("kept.txt") + alreadyInTrash},
        {"the column browser",
         [&] {
             launched.show(home, false);
             choose(QStringLiteral("View"), QStringLiteral("as Columns"));
             clickName(test::shownFileView(pane(), QStringLiteral("Trash")), "Trash");
             clickName(test::shownFileView(pane(), QStringLiteral("files")), "files");
             clickName(test::shownFileView(pane(), QStringLiteral("kept.txt")), "kept.txt");
         },
         chooseRow, QStringLiteral("kept.txt") + alreadyInTrash},
        {"a volume's trash opened in place in the list",
         [&] {
             choose(QStringLiteral("View"), QStringLiteral("as List"));
             launched.show(volume, false);
             if (!rowShowing(pane().table, QString::fromStdString(volumeTrash)).isValid())
                 choose(QStringLiteral("View"), QStringLiteral("Show Hidden Files"));
             openInList({volume + "/" + volumeTrash, volume + "/" + volumeTrash + "/files"});
             clickName(pane().table, "far.txt");
         },
         pressKey, QStringLiteral("far.txt") + alreadyInTrash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        c.showAndSelect();
        ASSERT_EQ(pane().selectedURLs().size(), 1u);
        const size_t sheetsBefore = sheetCount();
        c.trashIt();
        const Alert& refusal = waitForSheet();
        EXPECT_EQ(refusal.messageText, QStringLiteral("Some items could not be moved to the Trash"));
        EXPECT_TRUE(refusal.informativeText.startsWith(c.refusal)) << refusal.informativeText.toStdString();
        EXPECT_EQ(sheetCount(), sheetsBefore + 1);
        answer(QStringLiteral("OK"));
        EXPECT_EQ(test::snapshotTree(home), homeBefore);
        EXPECT_EQ(test::snapshotTree(volume), volumeBefore);
    }
    EXPECT_EQ(journalRecords(), 1u);
}

// The first items put back by a long undo show at once, while the undo still runs, and the
// list that said the folder was empty says so no more from the moment the undo begins: the
// folder's watcher alone would tell of the stream of changes only seconds later, or at its end.
TEST_F(PaneTrashCommandsTest, ALongUndoShowsItsFirstItemsBackAtOnceAndNeverCallsTheFolderEmpty)
{
    constexpr int itemCount = 2000;
    constexpr long heldAt = 301; // the rename the undo is held at: 300 items are back by then
    ASSERT_NO_FATAL_FAILURE(trashItemsOfWorkThroughTheMenus(itemCount));

    HeldAtRename held(heldAt);
    const auto saysEmpty = [&] {
        return !pane().emptyState->isHidden() && pane().emptyState->title()->text() == QStringLiteral("Folder is Empty");
    };
    ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), {QStringLiteral("Edit"), QStringLiteral("Undo Move to Trash")}));
    EXPECT_FALSE(saysEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate.reached(); }, 20000));
    ASSERT_EQ(test::visibleNames(work).size(), size_t(heldAt - 1));
    bool saidEmpty = saysEmpty();
    const bool shown = QTest::qWaitFor([&] {
        saidEmpty = saidEmpty || saysEmpty();
        return pane().items.size() == size_t(heldAt - 1);
    }, 20000);
    const size_t listedWhileHeld = pane().items.size();
    const bool busyWhileHeld = pane().busy;
    held.gate.open();
    EXPECT_TRUE(shown) << listedWhileHeld << " of " << heldAt - 1 << " listed";
    EXPECT_TRUE(busyWhileHeld);
    EXPECT_FALSE(saidEmpty);
    runUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane().busy && pane().items.size() == size_t(itemCount); }, 60000)) << pane().items.size();
    EXPECT_TRUE(pane().emptyState->isHidden());
    EXPECT_EQ(trash.count(), 0u);
}

} // namespace
} // namespace qs
