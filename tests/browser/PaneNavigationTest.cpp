/*
 * Checks how a pane goes to a location, lists it, sorts and styles it, keeps its history and
 * follows changes on disk. A navigation has a token, and its listing and its style arrive one
 * after the other; what comes in under a token that is no longer the pane's queryToken is dropped.
 * Some tests let the real work run and wait with settle(), some call the arrival methods with jobs
 * made by hand, and some hold back file calls to look at the pane halfway. Stored preferences go
 * through the shared Defaults, so tests write them before a navigation or read them back after it.
 */
#include "browser/EmptyStateView.h"
#include "model/FileSortKey.h"
#include "operations/StagingFolders.h"
#include "platform/foundation/Error.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "support/PaneViews.h"
#include "views/FileCollectionView.h"
#include "views/FileListCellDelegate.h"
#include "views/FileTableView.h"
#include "views/NavigationJob.h"
#include "views/TruncatingLabel.h"

#include <QAbstractButton>
#include <QAction>
#include "platform/appkit/SegmentedControl.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/time.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// Sets the folder flag, so that URLs built here can be compared with the locations the pane keeps.
FileURL folderURL(const std::string& path)
{
    return FileURL::fromPath(path, true);
}

// Keeps the order of the items, so one comparison checks both the contents and the sorting.
std::vector<QString> namesOf(const std::vector<FileItem>& items)
{
    std::vector<QString> names;
    for (const FileItem& item : items)
        names.push_back(item.name);
    return names;
}

// A pane launched on a small tree: Projects/{alpha/, beta/, b.txt (3 bytes), a.txt (10 bytes),
// .hidden}, and an empty folder beside it.
class PaneNavigationTest : public ::testing::Test {
protected:
    PaneNavigationTest()
    {
        temp.write("Projects/alpha/inner.txt", "x");
        temp.mkdir("Projects/beta");
        // b.txt is smaller than a.txt, and .hidden is empty. Order by size (0, 3, 10 bytes)
        // therefore differs from order by name, which the sorting tests rely on.
        temp.write("Projects/b.txt", "bbb");
        temp.write("Projects/a.txt", "aaaaaaaaaa");
        temp.write("Projects/.hidden", "");
        temp.mkdir("Empty");
        launched = std::make_unique<test::LaunchedPane>(projects());
    }

    std::string projects() const { return temp / "Projects"; }
    BrowserWindowController& pane() { return launched->pane(); }

    // Declared before launched and therefore destroyed after it, so the folders outlive the pane
    // that shows them.
    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PaneNavigationTest, AFolderIsListedFoldersFirstAndTheWindowFollows)
{
    BrowserWindowController& p = pane();
    EXPECT_FALSE(p.gathering);
    // The hidden file is listed as well, and the order is by name within the folders and then
    // within the files.
    EXPECT_EQ(namesOf(p.allItems), (std::vector<QString> {"alpha", "beta", ".hidden", "a.txt", "b.txt"}));
    EXPECT_EQ(namesOf(p.items), namesOf(p.allItems));
    EXPECT_TRUE(p.allItemsAreInNaturalOrder);
    EXPECT_EQ(p.window()->title(), QStringLiteral("Projects"));
    // The last folder is stored as the text of its URL, not as a plain path.
    EXPECT_EQ(Defaults::standard().stringValue(BrowserWindowController::lastFolderPathKey),
        FileURL::fromPath(projects(), true).absoluteQString());
    // Counts two folders and three files, the hidden one included.
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("5 items"));

    launched->show(temp / "Empty");
    EXPECT_TRUE(p.allItems.empty());
    EXPECT_FALSE(p.emptyState->isHidden());
    EXPECT_EQ(p.emptyState->title()->text(), QStringLiteral("Folder is Empty"));
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("0 items"));
}

TEST_F(PaneNavigationTest, HiddenFilesAndStagingFoldersAreLeftOut)
{
    // An abandoned staging folder is swept away by the listing; one of this run stays on disk.
    const std::string abandoned = temp.mkdir("Projects/" + std::string(StagingFolders::prefix) + "old");
    // Access and modification time become one second after the start of 1970, so this folder looks
    // long abandoned. The one made next keeps the current time.
    const struct timeval dayAndMore[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(utimes(abandoned.c_str(), dayAndMore), 0);
    const std::string recent = temp.mkdir("Projects/" + std::string(StagingFolders::prefix) + "new");

    BrowserWindowController& p = pane();
    p.refresh();
    launched->settle();
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(recent));
    // Still the five items of the fixture: the recent staging folder exists on disk but is not
    // listed.
    EXPECT_EQ(p.allItems.size(), 5u);

    p.toggleShowHiddenFiles();
    launched->settle();
    // The switch started as shown, so one toggle stores false, and only .hidden drops out of the
    // five items.
    EXPECT_EQ(Defaults::standard().boolValue(QStringLiteral("QuillstackShowHiddenFiles")), false);
    EXPECT_EQ(namesOf(p.allItems), (std::vector<QString> {"alpha", "beta", "a.txt", "b.txt"}));
    EXPECT_EQ(p.history.index, 0); // re-entered, not recorded
}

TEST_F(PaneNavigationTest, StoredHiddenFilesSwitchDefaultsToShown)
{
    const QString key = QStringLiteral("QuillstackShowHiddenFiles");
    Defaults::standard().remove(key);
    EXPECT_TRUE(BrowserWindowController::storedShowHiddenFiles());
    // A value of another type counts as no value: the string "no" leaves hidden files shown, and
    // only a real false hides them.
    Defaults::standard().set(key, DefaultsValue(QStringLiteral("no")));
    EXPECT_TRUE(BrowserWindowController::storedShowHiddenFiles());
    Defaults::standard().set(key, DefaultsValue(false));
    EXPECT_FALSE(BrowserWindowController::storedShowHiddenFiles());
}

TEST_F(PaneNavigationTest, FilesOpenWithTheirApplicationAndMissingFoldersAreReported)
{
    BrowserWindowController& p = pane();
    // Showing a file opens it with its application. The pane stays in its folder, and no history
    // entry is added.
    launched->show(projects() + "/a.txt");
    ASSERT_EQ(launched->workspace.opened.size(), 1u);
    EXPECT_EQ(launched->workspace.opened.front().path(), projects() + "/a.txt");
    EXPECT_EQ(p.location, Location::folder(folderURL(projects())));
    EXPECT_EQ(p.history.entries.size(), 1u);

    launched->show(temp / "Gone");
    ASSERT_EQ(launched->sheets.presented().size(), 1u);
    EXPECT_EQ(launched->sheets.presented().front().alert.messageText, QStringLiteral("Cannot open folder"));
    EXPECT_EQ(launched->sheets.presented().front().alert.informativeText,
        QStringLiteral("“Gone” is no longer available. If it was on a drive or a network share, it may have been disconnected."));
    // The failed visit leaves the location and the five listed items as they were, so the user
    // still has a working folder behind the alert.
    EXPECT_EQ(p.location, Location::folder(folderURL(projects())));
    EXPECT_EQ(p.allItems.size(), 5u);
}

TEST_F(PaneNavigationTest, APackageOpensWithItsApplicationAndNavigateEntersIt)
{
    BrowserWindowController& p = pane();
    temp.mkdir("Projects/Tool.app/Contents");
    const FileURL package = folderURL(projects() + "/Tool.app");
    // A row's record already says it is a package: it opens at once, with no look at the disk.
    FileItem record;
    // Filled in by hand, since the launch listed the folder before the package was made. The two
    // flags alone have to be enough for the choice.
    record.url = package;
    record.isDirectory = true;
    record.isPackage = true;
    p.open(record);
    ASSERT_EQ(launched->workspace.opened.size(), 1u);
    // By URL alone the disk is asked in the background, with the same outcome.
    p.open(package);
    // Still one directly after the call, as the answer about the disk has not come back yet; after
    // settling it is two.
    EXPECT_EQ(launched->workspace.opened.size(), 1u);
    launched->settle();
    ASSERT_EQ(launched->workspace.opened.size(), 2u);
    EXPECT_EQ(launched->workspace.opened.back().path(), package.path());
    // Opening the package twice has not moved the pane away from Projects.
    EXPECT_EQ(p.location, Location::folder(folderURL(projects())));
    // Navigating shows a package's contents.
    launched->show(package.path());
    EXPECT_EQ(p.location, Location::folder(package));
}

TEST_F(PaneNavigationTest, AFolderLinkShowsItsTargetAndRemembersTheLink)
{
    fs::create_directory_symlink(projects() + "/alpha", temp / "shortcut");
    BrowserWindowController& p = pane();
    // Both the folder and the file in the third argument are named by the link's path, not by that
    // of the target.
    p.navigate(folderURL(temp / "shortcut"), true, FileURL::fromPath(temp / "shortcut/inner.txt"));
    launched->settle();
    // The pane works with the real folder, while directoryLink keeps the path it was entered by.
    EXPECT_EQ(p.directory.path(), projects() + "/alpha");
    // Fatal, because the next line reads through it.
    ASSERT_TRUE(p.directoryLink);
    EXPECT_EQ(p.directoryLink->path(), temp / "shortcut");
    EXPECT_EQ(namesOf(p.allItems), (std::vector<QString> {"inner.txt"}));
}

TEST_F(PaneNavigationTest, RefreshInPlaceKeepsTheListingUntilTheNewOneArrives)
{
    BrowserWindowController& p = pane();
    temp.write("Projects/c.txt");
    // The true asks for a history entry even though the folder is the one already shown.
    p.navigate(folderURL(projects()), true);
    // Until the listing arrives the old items stay on screen.
    EXPECT_FALSE(p.gathering);
    // Checked before the event loop runs again, so the new file cannot be in yet: five items now,
    // six after settling.
    EXPECT_EQ(p.items.size(), 5u);
    launched->settle();
    EXPECT_EQ(p.items.size(), 6u);
    // Recorded twice: the same folder is a second history entry.
    EXPECT_EQ(p.history.entries.size(), 2u);
    EXPECT_EQ(p.history.entries[0], p.history.entries[1]);
}

TEST_F(PaneNavigationTest, StaleListingsAndStylesAreDroppedButSortingStillRuns)
{
    BrowserWindowController& p = pane();
    auto stale = std::make_shared<NavigationJob>();
    stale->token = QUuid::createUuid(); // not the pane's token: a superseded navigation
    stale->folder = folderURL(temp / "Empty");

    // Had this one-item listing been accepted, the pane would show one item instead of five.
    p.navigationListingArrived(stale, {FileItem(FileURL::fromPath(projects() + "/a.txt"))});
    p.navigationStyleArrived(stale, {});
    EXPECT_EQ(p.allItems.size(), 5u);
    EXPECT_FALSE(p.gathering);

    // A listing that arrived in time, then a newer navigation, then the style: the style is
    // not applied, but the pane's own order is applied to its items.
    auto current = std::make_shared<NavigationJob>();
    // Taking over the pane's own token makes this job count as the navigation under way, so its
    // listing is accepted.
    current->token = p.queryToken;
    current->folder = folderURL(projects());
    p.navigationListingArrived(current, p.allItems);
    // Asks for size, descending, while the style of the current job has not arrived yet.
    p.table->setSortDescriptors({SortDescriptor {QStringLiteral("size"), false}});
    {
        // The newer navigation is a refresh whose folder reads the disk holds back: it owns
        // the pane while the listing and items of the older one stay.
        test::FaultyFileSystem slow;
        // Declared after slow and so destroyed before it, which ends the replacement while slow
        // still exists.
        test::ScopedFileSystem installed(slow);
        slow.hold({FileCall::open}, std::chrono::seconds(5));
        p.refresh();
        // The refresh gives the pane a token of its own. Only when it differs from the job's token
        // is the style below a late one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.queryToken != current->token; }));
        // Name and icons are both different from what the pane has, so applying the style by
        // mistake would show in either check below.
        FolderViewStyle style;
        style.sortKey = FileSortKey::name;
        style.mode = ViewMode::icons;
        p.navigationStyleArrived(current, style);
        EXPECT_EQ(p.viewMode, ViewMode::list);
        EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::size));
        // Descending by size: folders (no size) tie and fall back to their names, descending too.
        EXPECT_EQ(namesOf(p.allItems), (std::vector<QString> {"beta", "alpha", "a.txt", "b.txt", ".hidden"}));
        // No filter is set, so the shown items have to follow the new order as well.
        EXPECT_EQ(namesOf(p.items), namesOf(p.allItems));
        // Nothing may still wait in the seam once it goes.
        slow.release();
        launched->settle();
        // Styles are written on a queue of their own, so it is emptied too before the replaced
        // file system goes out of scope.
        FolderViewSettings::writeQueue().waitUntilIdle();
    }

    // Two navigations in a row: only the second one's listing lands.
    p.navigate(folderURL(temp / "Empty"), true);
    p.navigate(folderURL(projects() + "/alpha"), true);
    launched->settle();
    // alpha holds one file and Empty none, so a listing of Empty that came late would leave the
    // list empty.
    EXPECT_EQ(namesOf(p.allItems), (std::vector<QString> {"inner.txt"}));
}

TEST_F(PaneNavigationTest, AFailedListingEndsItsNavigationSoALateStyleIsDropped)
{
    BrowserWindowController& p = pane();
    const auto lastMode = Defaults::standard().integerValue(BrowserWindowController::lastViewModeKey);
    auto job = std::make_shared<NavigationJob>();
    // With the pane's own token the job is the current navigation, so its failure is reported and
    // not dropped as stale.
    job->token = p.queryToken;
    job->folder = folderURL(temp / "Locked");
    p.navigationListingFailed(job, std::make_exception_ptr(Error::posix(EACCES, job->folder.path())));
    ASSERT_EQ(launched->sheets.presented().size(), 1u);
    EXPECT_EQ(launched->sheets.presented().front().alert.messageText, QStringLiteral("Cannot open folder"));
    // A failure replaces the token as well. Without that, the style that follows would still match
    // and would restyle a folder that was never shown.
    EXPECT_NE(p.queryToken, job->token);

    // Icons and size differ from the list and name that the pane has, so a style that was applied
    // would be noticed.
    FolderViewStyle style;
    style.mode = ViewMode::icons;
    style.sortKey = FileSortKey::size;
    p.navigationStyleArrived(job, style);
    EXPECT_EQ(p.viewMode, ViewMode::list);
    EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::name));
    // The default for the last mode must not take over the dropped style either.
    EXPECT_EQ(Defaults::standard().integerValue(BrowserWindowController::lastViewModeKey), lastMode);
}

TEST_F(PaneNavigationTest, HistoryTitlesAndNavigationControl)
{
    BrowserWindowController& p = pane();
    // The first button goes back and the second forward. With a single history entry neither has
    // anywhere to go.
    const auto segments = p.navControl->findChild<QButtonGroup*>()->buttons();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_FALSE(segments[0]->isEnabled());
    EXPECT_FALSE(segments[1]->isEnabled());

    launched->show(projects() + "/alpha");
    launched->show(projects() + "/beta");
    // The history is now Projects, alpha, beta with alpha current, so there is an entry on both
    // sides.
    p.goBack();
    launched->settle();
    EXPECT_TRUE(segments[0]->isEnabled());
    EXPECT_TRUE(segments[1]->isEnabled());
    // Back at Projects, with alpha and beta ahead of it. Showing Empty cuts both off, so two
    // entries are left.
    p.goBack();
    launched->settle();
    launched->show(temp / "Empty");
    // Going somewhere new after going back drops the forward part.
    EXPECT_EQ(p.history.entries, (std::vector<Location> {Location::folder(folderURL(projects())), Location::folder(folderURL(temp / "Empty"))}));
    EXPECT_FALSE(segments[1]->isEnabled());

    // Goes to Recents without a listing from disk. It has an order of its own, by date and
    // descending, and no folder to watch.
    p.finishNavigation(Location::recents(), true);
    EXPECT_EQ(p.window()->title(), QStringLiteral("Recents"));
    EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::date));
    EXPECT_FALSE(p.sortAscending);
    EXPECT_FALSE(p.directoryWatcher.isWatching());
}

TEST_F(PaneNavigationTest, ANewLocationStartsWithTheStoredSortOrder)
{
    ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    preferences.sortKey = FileSortKeys::rawValue(FileSortKey::size);
    preferences.sortAscending = true;
    ViewPreferencesStore::save(preferences, Defaults::standard(), false);

    BrowserWindowController& p = pane();
    // The pane leaves Projects and comes back, because the stored order is taken when a location
    // is entered, not while it stays on screen.
    launched->show(projects() + "/alpha");
    launched->show(projects());
    EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::size));
    // Natural order is the one by name, so the flag has to drop as soon as the items are sorted by
    // size.
    EXPECT_FALSE(p.allItemsAreInNaturalOrder);
    // The folders stay in front and keep their names in order; the files follow with 0, 3 and 10
    // bytes.
    EXPECT_EQ(namesOf(p.allItems), (std::vector<QString> {"alpha", "beta", ".hidden", "b.txt", "a.txt"}));
}

TEST_F(PaneNavigationTest, AWindowThatOpensAtHomeListsInTheStoredOrder)
{
    // A new pane starts at Home: its first listing there takes the stored order all the same.
    const std::string home = std::getenv("HOME");
    // large.txt gets 100 bytes and small.txt one byte, so descending by size puts large.txt first.
    for (const char* name : {"small.txt", "large.txt"})
        std::ofstream(home + "/" + name) << std::string(name[0] == 'l' ? 100 : 1, 'x');
    ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
    preferences.sortKey = FileSortKeys::rawValue(FileSortKey::size);
    preferences.sortAscending = false;
    ViewPreferencesStore::save(preferences, Defaults::standard(), false);

    BrowserWindowController& atHome
        = launched->delegate->openBrowser(FileURL::fromPath(home, true), AppDelegate::Placement::window);
    launched->settle();
    ASSERT_EQ(atHome.directory.path(), FileURL::fromPath(home, true).path());
    EXPECT_EQ(atHome.sortKey, FileSortKeys::rawValue(FileSortKey::size));
    EXPECT_FALSE(atHome.sortAscending);
    // Home can hold other entries as well, so only the two text files are compared, in the order
    // the pane shows them.
    std::vector<QString> files;
    for (const QString& name : namesOf(atHome.items))
        if (name.endsWith(QStringLiteral(".txt")))
            files.push_back(name);
    EXPECT_EQ(files, (std::vector<QString> {"large.txt", "small.txt"}));
}

TEST_F(PaneNavigationTest, AFolderOwnModeIsAppliedAndTheUsersChoiceIsWrittenBack)
{
    BrowserWindowController& p = pane();
    launched->show(projects() + "/alpha");
    // True has the mode stored for the folder as the user's choice. The call with false further
    // down changes the view but leaves Projects without a stored mode.
    p.switchViewMode(ViewMode::icons, true);
    // The style is written in the background, so the pane settles before it is read back from the
    // folder.
    launched->settle();
    // 0 is the number of the icon mode, the same as the tag of "as Icons" in the View menu.
    EXPECT_EQ(Defaults::standard().integerValue(BrowserWindowController::lastViewModeKey), 0);
    EXPECT_EQ(FolderViewSettings::readStyle(folderURL(projects() + "/alpha")).mode, ViewMode::icons);

    // Elsewhere the user goes back to the list; entering alpha again brings its own mode back
    // without writing it anywhere but the last-mode default.
    launched->show(projects());
    p.switchViewMode(ViewMode::list, false);
    launched->show(projects() + "/alpha");
    EXPECT_EQ(p.viewMode, ViewMode::icons);
    EXPECT_EQ(Defaults::standard().integerValue(BrowserWindowController::lastViewModeKey), 0);
    // The optional is empty, so the short visit in list mode has stored no mode for Projects.
    EXPECT_FALSE(FolderViewSettings::readStyle(folderURL(projects())).mode.has_value());
}

TEST_F(PaneNavigationTest, ChangesOnDiskRefreshTheFolderUnlessAnOperationRuns)
{
    BrowserWindowController& p = pane();
    temp.write("Projects/new.txt");
    p.setBusy(true);
    // Called directly, so the test does not depend on when the folder's watcher would notice the
    // file. While the pane is busy the notice leads to no reread.
    p.handleDirectoryChangedOnDisk();
    launched->settle();
    EXPECT_EQ(p.allItems.size(), 5u);

    p.setBusy(false);
    p.handleDirectoryChangedOnDisk();
    launched->settle();
    EXPECT_EQ(p.allItems.size(), 6u);
    // A reread after a change on disk is no visit, so the history keeps its single entry.
    EXPECT_EQ(p.history.entries.size(), 1u);
}

// A file written by another program shows its new size, in the folder shown and in a folder
// opened in the list, without anything asked of the window.
TEST_F(PaneNavigationTest, AFileWrittenOnDiskShowsItsNewSizeInItsRow)
{
    BrowserWindowController& p = pane();
    const FileListNodePtr alpha = p.listTree.node(folderURL(projects() + "/alpha"));
    ASSERT_TRUE(alpha);
    p.table->expandItem(alpha.get());
    const FileURL inner = FileURL::fromPath(projects() + "/alpha/inner.txt");
    // The rows of an opened folder are filled in later, so the file's row has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.listRow(inner) >= 0; }));
    launched->settle();
    // What the row's Size cell shows.
    const auto sizeShown = [&](const FileURL& url) {
        const int row = p.listRow(url);
        return row < 0 ? QString()
                       : p.table->dataSource()
                             ->data(p.table->itemAtRow(row), FileSortKeys::columnIdentifier(FileSortKey::size), Qt::DisplayRole)
                             .toString();
    };
    const FileURL b = FileURL::fromPath(projects() + "/b.txt");
    const QString bBefore = sizeShown(b);
    const QString innerBefore = sizeShown(inner);
    // With an empty text to begin with, any text at all would later count as the new size.
    ASSERT_FALSE(bBefore.isEmpty());

    // Written as a shell's "echo … > file" writes: opened, truncated, written, closed.
    temp.write("Projects/b.txt", "123456789");
    temp.write("Projects/alpha/inner.txt", "123456789");
    // Both files have to change, the one in the shown folder and the one in the opened folder.
    // They go from 3 bytes and 1 byte to 9 bytes each, so their cells must end up with the same
    // text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeShown(b) != bBefore && sizeShown(inner) != innerBefore; }, 10000));
    EXPECT_EQ(sizeShown(b), sizeShown(inner));
    EXPECT_TRUE(sizeShown(b).contains(QLatin1Char('9'))) << sizeShown(b).toStdString();
}

// A change on disk rereads the folder in place: in every view the selection stays on screen
// the whole time, so a command chosen meanwhile still acts on it.
TEST_F(PaneNavigationTest, AFolderRereadAfterAChangeOnDiskKeepsTheSelectionThroughout)
{
    BrowserWindowController& p = pane();
    const FileURL selected = FileURL::fromPath(projects() + "/b.txt");
    // Each mode adds a file of its own. The files of earlier rounds stay on disk, so a repeated
    // name would be found at once, before any reread.
    for (const auto& [mode, added] : {std::pair {ViewMode::icons, "c1.txt"}, std::pair {ViewMode::list, "c2.txt"},
                                      std::pair {ViewMode::columns, "c3.txt"}, std::pair {ViewMode::gallery, "c4.txt"}}) {
        SCOPED_TRACE(int(mode));
        p.switchViewMode(mode, false);
        launched->settle();
        p.restoreSelection({selected});
        ASSERT_EQ(p.selectedURLs(), std::vector<FileURL> {selected});
        temp.write("Projects/" + std::string(added));
        const auto shown = [&] {
            return std::any_of(p.allItems.begin(), p.allItems.end(),
                [&](const FileItem& item) { return item.url.lastPathComponent() == added; });
        };
        // qWaitFor asks its condition again and again, so the selection is looked at on each pass
        // and not only at the end. Once false, the value stays false, so even a selection that is
        // lost and restored is noticed if a pass falls in between.
        bool keptThroughout = true;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            keptThroughout = keptThroughout && p.selectedURLs() == std::vector<FileURL> {selected};
            return shown();
        }));
        EXPECT_TRUE(keptThroughout);
        // Once more after the new listing is in, since the loop stops as soon as the added file
        // shows up.
        EXPECT_EQ(p.selectedURLs(), std::vector<FileURL> {selected});
    }
}

// A row clicked while the folder is reread stays selected when the new listing lands.
TEST_F(PaneNavigationTest, ARowClickedWhileTheFolderIsRereadStaysSelected)
{
    BrowserWindowController& p = pane();
    for (const auto& [mode, added] : {std::pair {ViewMode::list, "c1.txt"}, std::pair {ViewMode::icons, "c2.txt"}}) {
        SCOPED_TRACE(int(mode));
        p.switchViewMode(mode, false);
        launched->settle();
        // Made anew in each round, so that the count of held calls starts from nothing.
        test::FaultyFileSystem slow;
        test::ScopedFileSystem installed(slow);
        // The folder's check passes; its listing waits.
        slow.hold({FileCall::open}, std::chrono::seconds(60));
        temp.write("Projects/" + std::string(added));
        // A held call shows that the change was noticed and the reread is stuck on its way. The
        // click below therefore falls between the start of the reread and its listing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.heldCalls() > 0; }));

        QAbstractItemView* view = test::shownFileView(p, QStringLiteral("b.txt"));
        ASSERT_TRUE(view);
        const QModelIndex row = test::indexNamed(view, QStringLiteral("b.txt"), &p);
        ASSERT_TRUE(row.isValid());
        test::user::clickRow(view, row);
        const std::vector<FileURL> clicked {FileURL::fromPath(projects() + "/b.txt")};
        // The click has to count before the listing lands; otherwise the check at the end would
        // not show that a selection was kept.
        ASSERT_EQ(p.selectedURLs(), clicked);

        // Lets the listing go on. The added file in the items then proves that the new listing was
        // taken over.
        slow.release();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::any_of(p.allItems.begin(), p.allItems.end(),
                [&](const FileItem& item) { return item.url.lastPathComponent() == added; });
        }));
        launched->settle();
        EXPECT_EQ(p.selectedURLs(), clicked);
    }
}

// A reread that lands while a name is edited in the list waits: the editor keeps what was
// typed, and the folder is read again once the editor closes.
TEST_F(PaneNavigationTest, ARereadThatLandsWhileANameIsEditedWaitsForTheEditor)
{
    BrowserWindowController& p = pane();
    p.switchViewMode(ViewMode::list, false);
    launched->settle();
    // Rename acts on the selection, so the file is selected before the folder is read again.
    p.restoreSelection({FileURL::fromPath(projects() + "/b.txt")});
    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    slow.hold({FileCall::open}, std::chrono::seconds(60));
    temp.write("Projects/arrived.txt");
    // The reread is under way and held back, so the editor is opened while a listing is still to
    // come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.heldCalls() > 0; }));

    ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(p), {QStringLiteral("File"), QStringLiteral("Rename")}));
    QLineEdit* editor = p.table->cellDelegate()->editor();
    ASSERT_TRUE(editor);
    test::user::type(QStringLiteral("typed"));
    // Read back instead of written out, since the full text depends on which part of the name the
    // editor had selected.
    const QString typed = editor->text();
    slow.release();
    launched->settle();
    // Has to be the very same editor. A list rebuilt under it would have closed it or made a new
    // one.
    ASSERT_EQ(p.table->cellDelegate()->editor(), editor);
    EXPECT_EQ(editor->text(), typed);
    // The listing was let go, yet arrived.txt is not shown, because the pane does not take over a
    // listing while a name is edited.
    EXPECT_EQ(p.allItems.size(), 5u);

    // Escape closes the editor without renaming, and that sets off the reread that was put off:
    // five items and arrived.txt make six.
    test::user::key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.allItems.size() == 6; }));
    EXPECT_FALSE(p.isRenamingInline);
}

// The filter typed into the search field stays over a reread, and new items that match show.
TEST_F(PaneNavigationTest, AFolderRereadAfterAChangeOnDiskKeepsTheTypedFilter)
{
    BrowserWindowController& p = pane();
    QLineEdit* search = p.searchFieldRef;
    ASSERT_TRUE(search);
    // The filter looks for the text anywhere in a name: "a." is in a.txt, banana.txt and beta.txt,
    // but neither in b.txt nor in alpha, which has no dot.
    QTest::keyClicks(search, QStringLiteral("a."));
    launched->settle();
    ASSERT_EQ(namesOf(p.items), std::vector<QString> {QStringLiteral("a.txt")});
    temp.write("Projects/beta.txt");
    temp.write("Projects/banana.txt");
    // allItems counts what the folder holds, 5 and 2 new files, whatever the filter. Only items,
    // checked below, is narrowed to the three names that match.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.allItems.size() == 7; }));
    EXPECT_EQ(search->text(), QStringLiteral("a."));
    EXPECT_EQ(namesOf(p.items), (std::vector<QString> {QStringLiteral("a.txt"), QStringLiteral("banana.txt"), QStringLiteral("beta.txt")}));
}

TEST_F(PaneNavigationTest, AVanishedFolderLeadsToItsNearestAncestorEvenWhenAFileTookItsName)
{
    BrowserWindowController& p = pane();
    launched->show(projects() + "/alpha");
    fs::remove_all(projects() + "/alpha");
    // Something exists at the old path again, so asking only whether the path exists would not be
    // enough to see that the folder is gone.
    temp.write("Projects/alpha", "now a file");
    p.handleDirectoryChangedOnDisk();
    launched->settle();
    // Showing a file's path opens the file with its application, which must not happen to the one
    // that took the folder's name.
    EXPECT_TRUE(launched->workspace.opened.empty());
    EXPECT_EQ(p.location, Location::folder(folderURL(projects())));
    // Projects, alpha and Projects again: moving to the ancestor is recorded like a visit.
    EXPECT_EQ(p.history.entries.size(), 3u);
}

TEST_F(PaneNavigationTest, StatusLineWhileAnOperationRuns)
{
    BrowserWindowController& p = pane();
    p.setBusy(true);
    p.updateStatus();
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("Working…"));
    // The counts are done and total items, and both are shown with separators for the thousands.
    p.operationProgress = std::pair {1500, 2000};
    p.updateStatus();
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("Transferring 1,500 of 2,000…"));
    // The counts from above are still set, so the line has to prefer the bytes of the current file
    // when both are known.
    p.operationBytes = std::pair {QStringLiteral("movie.mov"), int64_t(2000000)};
    p.updateStatus();
    EXPECT_TRUE(p.statusLabel->text().startsWith(QStringLiteral("Copying movie.mov: ")));
    EXPECT_TRUE(p.statusLabel->text().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(p.cancelOperationButton->isHidden());

    // In a narrow pane a long name is shortened in its middle; the figures stay whole.
    const QString longName = QStringLiteral("birthday party in the garden, first reel.mov");
    p.operationBytes = std::pair {longName, int64_t(55600000)};
    p.updateStatus();
    auto* status = qobject_cast<TruncatingLabel*>(p.statusLabel);
    ASSERT_NE(status, nullptr);
    // The width is measured with the label's own font from a sample text, so the test does not
    // depend on which font the machine has.
    status->resize(status->fontMetrics().horizontalAdvance(QStringLiteral("Copying birthday…reel.mov: 55.6 MB…")), status->height());
    const QString shown = status->shownText();
    // Only the beginning and the end are fixed. Where exactly the middle is cut depends on the
    // font.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Copying bi"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mov: 55.6 MB…"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
    // Shorter than the full text of the label, so the name really was cut and did not happen to
    // fit.
    EXPECT_LT(shown.size(), p.statusLabel->text().size());

    p.setBusy(false);
    p.setTreeNotice(QStringLiteral("No closed folders"));
    // With no operation running the count is back, and the notice is added behind it.
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("5 items — No closed folders"));
}

TEST_F(PaneNavigationTest, AHeaderClickSortsAndIsRememberedForTheFolderAndAsTheDefault)
{
    BrowserWindowController& p = pane();
    // Reads the stored preferences anew on each call, so changes made by a click are seen.
    const auto storedSort = [] {
        const ViewPreferences preferences = ViewPreferencesStore::load(Defaults::standard());
        return std::pair {preferences.sortKey, preferences.sortAscending};
    };
    // The pane setting its own indicator is not a click.
    p.showSortIndicator(QStringLiteral("name"), true);
    EXPECT_EQ(storedSort(), (std::pair {int64_t(0), true}));

    // Setting the descriptors on the table takes the same path as a click on the Size header.
    p.table->setSortDescriptors({SortDescriptor {QStringLiteral("size"), false}});
    launched->settle();
    EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::size));
    EXPECT_FALSE(p.sortAscending);
    // Descending turns the names of the two folders around, but they stay in front of the files,
    // which follow with 10, 3 and 0 bytes.
    EXPECT_EQ(namesOf(p.items), (std::vector<QString> {"beta", "alpha", "a.txt", "b.txt", ".hidden"}));
    // 2 is the stored number for size, as 0 above is the one for name.
    EXPECT_EQ(storedSort(), (std::pair {int64_t(2), false}));
    // The same click is also kept in the folder's own style, next to the general default.
    const FolderViewStyle style = FolderViewSettings::readStyle(folderURL(projects()));
    EXPECT_EQ(style.sortKey, FileSortKey::size);
    EXPECT_EQ(style.sortAscending, false);

    // In Recents a click changes only the pane's order.
    p.finishNavigation(Location::recents(), true);
    p.table->setSortDescriptors({SortDescriptor {QStringLiteral("kind"), true}});
    EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::kind));
    // The pane now sorts by kind, while the stored default is still the one from the click in
    // Projects.
    EXPECT_EQ(storedSort(), (std::pair {int64_t(2), false}));
    // A key that names no column changes nothing.
    p.table->setSortDescriptors({SortDescriptor {QStringLiteral("colour"), true}});
    EXPECT_EQ(p.sortKey, FileSortKeys::rawValue(FileSortKey::kind));
}

TEST_F(PaneNavigationTest, AQuitThatWaitsIsAnsweredWhenTheLastBusyPaneFinishes)
{
    launched->delegate->tryToPerform(QStringLiteral("newWindow:"), nullptr);
    launched->settle();
    ASSERT_EQ(launched->delegate->controllers.size(), 2u);
    BrowserWindowController& first = *launched->delegate->controllers[0];
    BrowserWindowController& second = *launched->delegate->controllers[1];
    // Set by hand, as if a quit had been asked for and were waiting for running operations.
    launched->delegate->quitPending = true;
    // Both panes are made busy before either one finishes. Otherwise the first to finish would
    // already be the last busy one.
    for (BrowserWindowController* pane : {&first, &second}) {
        pane->setBusy(true);
        pane->terminateAfterOperationFinishes = true;
    }

    first.setBusy(false);
    // The first pane has cleared its own flag, but the quit goes on waiting because the second is
    // still busy.
    EXPECT_TRUE(launched->delegate->quitPending);
    EXPECT_FALSE(first.terminateAfterOperationFinishes);
    second.setBusy(false);
    EXPECT_FALSE(launched->delegate->quitPending);
    // Finishing again changes nothing.
    second.setBusy(false);
    EXPECT_FALSE(second.terminateAfterOperationFinishes);
}

TEST_F(PaneNavigationTest, MenuTagsChooseViewModesAndIconSizes)
{
    BrowserWindowController& p = pane();
    QAction item;
    item.setData(4); // no such mode or size: ignored
    p.tryToPerform(QStringLiteral("viewModeMenuSelected:"), &item);
    p.tryToPerform(QStringLiteral("setIconSize:"), &item);
    EXPECT_EQ(p.viewMode, ViewMode::list);
    EXPECT_EQ(p.iconPoints, 64);

    // Both actions read the same data in their own way: 2 is the column view for the mode and the
    // large size for the icons.
    item.setData(2);
    p.tryToPerform(QStringLiteral("viewModeMenuSelected:"), &item);
    EXPECT_EQ(p.viewMode, ViewMode::columns);
    EXPECT_TRUE(p.emptyState->isHidden());
    p.tryToPerform(QStringLiteral("setIconSize:"), &item);
    // The size is stored as a preference as well, and the pane and the layout of its icon view
    // follow at once, although the columns are on screen.
    EXPECT_EQ(ViewPreferencesStore::load(Defaults::standard()).iconSize, ViewPreferences::IconSize::large);
    EXPECT_EQ(p.iconPoints, 104);
    EXPECT_EQ(p.iconCollectionView->collectionViewLayout().itemSize, QSize(148, 156));

    // An empty folder shows no empty state in columns; the list says it is empty.
    launched->show(temp / "Empty");
    EXPECT_TRUE(p.emptyState->isHidden());
    // The folder stays the same and only the mode changes, so the empty state has to be worked out
    // again on a switch, not just when a listing arrives.
    p.switchViewMode(ViewMode::list, true);
    EXPECT_FALSE(p.emptyState->isHidden());
}

} // namespace
} // namespace qs
