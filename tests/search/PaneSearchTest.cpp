/*
 * Tests a pane's searches with an engine that the test answers by hand, so that late, cancelled,
 * capped and empty answers come exactly when wanted. A test starts a search through the pane, may
 * look at the request in engine.started, gives the answer and calls launched.settle() before it
 * checks the rows, the status line or the empty view. Saving goes through a fake save panel that
 * records requests and is answered in the same way; one test takes it out to type into the real
 * dialog. Engine and panel are installed for the whole process, so the fixture takes both out
 * again.
 */
#include "browser/EmptyStateView.h"
#include "platform/appkit/FileChooserDialog.h"
#include "platform/appkit/OutlineView.h"
#include "platform/appkit/SavePanel.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Symbols.h"
#include "search/FakeQueryEngine.h"
#include "search/SidebarNode.h"
#include "search/SmartFolder.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/TruncatingLabel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace qs {
namespace {

// A launched pane whose queries a fake engine answers.
class PaneWithFakeEngine : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    PaneWithFakeEngine() : folder(temp.mkdir("Projects")), launched(folder) { SavePanel::install(&savePanel); }
    // The panel is taken out here, while the member still exists. The engine does the same in its
    // own destructor.
    ~PaneWithFakeEngine() override { SavePanel::install(nullptr); }
    BrowserWindowController& pane() { return launched.pane(); }
    // Builds an equal query at each call, so tests can write the expected location or saved query
    // with the same words they searched for.
    SearchQuery nameSearch(const QString& term) const
    {
        return {term, SearchQuery::Criterion::name(), SearchQuery::Scope::folder(FileURL::fromPath(folder, true))};
    }
    // Gives the names in the pane's order and without their folders; a test that has to know where
    // a row came from looks at its URL.
    std::vector<std::string> rowNames()
    {
        std::vector<std::string> names;
        for (const FileItem& item : pane().items)
            names.push_back(item.url.lastPathComponent());
        return names;
    }

    test::TempDir temp;
    std::string folder;
    // Declared before launched, so it is installed when the pane is made and still there when the
    // pane is destroyed.
    test::FakeQueryEngine engine;
    FakeSavePanel savePanel;
    test::LaunchedPane launched;
};

TEST_F(PaneWithFakeEngine, ALaterSearchWinsOverAnEarlierOneThatAnswersLate)
{
    BrowserWindowController& p = pane();
    p.runSearch(nameSearch(QStringLiteral("first")), true);
    p.runSearch(nameSearch(QStringLiteral("second")), true);
    ASSERT_EQ(engine.started.size(), 2u);
    EXPECT_TRUE(p.gathering);
    // Answered in reverse: the newer search first, then the older one with more results. The fake
    // drops an answer to a cancelled query, and had the pane not cancelled the first one, five
    // rows would replace the two.
    engine.answer(1, test::numberedResults(2, "/second"));
    engine.answer(0, test::numberedResults(5, "/first"));
    launched.settle();
    EXPECT_FALSE(p.gathering);
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"item0", "item1"}));
    // Both answers have an item0 and an item1, so the folder in the path is what tells whose rows
    // these are.
    EXPECT_EQ(p.items[0].url.path(), "/second/item0");
    EXPECT_EQ(p.queryResultLimit, 1000);
    EXPECT_EQ(p.window()->title(), QStringLiteral("Search: second"));
}

TEST_F(PaneWithFakeEngine, AFolderNavigationCancelsTheRunningSearch)
{
    BrowserWindowController& p = pane();
    p.runSearch(nameSearch(QStringLiteral("report")), true);
    launched.show(folder);
    EXPECT_TRUE(engine.started[0].handle.isCancelled());
    // Does nothing if the query was cancelled; otherwise three found rows would turn up in the
    // empty folder.
    engine.answer(0, test::numberedResults(3));
    launched.settle();
    EXPECT_EQ(p.location, Location::folder(FileURL::fromPath(folder, true)));
    EXPECT_TRUE(p.items.size() == 0);
}

TEST_F(PaneWithFakeEngine, AFoundThousandAndAHalfShowsAThousandRows)
{
    pane().runSearch(nameSearch(QStringLiteral("item")), true);
    // The fake engine ignores the limit in the request and delivers all 1,500, so the pane has to
    // cut the list itself.
    engine.answerLast(test::numberedResults(1500));
    launched.settle();
    EXPECT_EQ(pane().items.size(), 1000u);
}

TEST_F(PaneWithFakeEngine, TheStatusLineTellsASearchsCapAndAFilterOverItsResults)
{
    BrowserWindowController& p = pane();
    TabGroup* group = p.window()->tabGroup();
    // The keys below are sent without naming a widget, so the pane's window has to be the active
    // one.
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    launched.settle();
    // The user picks the first search the field suggests for the typed "f".
    test::user::key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(p.searchFieldRef->hasFocus());
    test::user::type(QStringLiteral("f"));
    test::user::key(Qt::Key_Down);
    test::user::key(Qt::Key_Return);
    ASSERT_TRUE(p.location.searchQuery());
    ASSERT_FALSE(engine.started.empty());
    ASSERT_EQ(engine.started.back().request.limit, std::optional<size_t>(1000));
    // The engine stops at the cap: more matched than it delivered.
    std::vector<MetadataResult> found;
    // Named f0 to f999 instead of taken from numberedResults(), so that the name filter typed
    // later has something to tell apart.
    for (int i = 0; i < 1000; ++i)
        found.push_back({FileURL::fromPath("/found/f" + std::to_string(i)), std::nullopt});
    engine.answerLast(found);
    launched.settle();
    // Exactly as many results as the limit is taken to mean that there were more.
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("1,000 results shown — more matched; narrow the search to see the rest"));

    // Typing on filters the results by name: f1, f10…f19, f100…f199.
    test::user::type(QStringLiteral("1"));
    launched.settle();
    // The field kept its "f" when the suggestion ran, so the added "1" makes "f1". It fits 1 + 10
    // + 100 names, and the total stays that of the search, not of the rows left.
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("111 of 1,000 items match “f1” — filtering these results by name"));

    // Fewer results than the cap are counted as items; a folder is never capped.
    p.runSearch(nameSearch(QStringLiteral("f")), true);
    // One fewer than the limit, the largest number that is still known to be complete.
    engine.answerLast(std::vector<MetadataResult>(found.begin(), found.begin() + 999));
    launched.settle();
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("999 items"));
    launched.show(folder);
    EXPECT_EQ(p.statusLabel->text(), QStringLiteral("0 items"));
}

TEST_F(PaneWithFakeEngine, RecentsShowTheNewestFiveHundredAndRunOnce)
{
    BrowserWindowController& p = pane();
    p.showRecents();
    ASSERT_EQ(engine.started.size(), 1u);
    EXPECT_EQ(p.queryResultLimit, 500);
    std::vector<MetadataResult> results = test::numberedResults(650);
    // A larger number is a later use. The last 50 of the 650 results get no date and must not take
    // the place of a dated one.
    for (size_t i = 0; i < 600; ++i)
        results[i].lastUsedDate = double(i);
    engine.answerLast(results);
    launched.settle();
    ASSERT_EQ(p.items.size(), 500u);
    EXPECT_EQ(p.items[0].url.lastPathComponent(), "item599");
    // The 500 newest run from item599 down to item100, as 599 − 499 = 100. Results item0 to item99
    // are dated but fall outside the limit.
    EXPECT_EQ(p.items[499].url.lastPathComponent(), "item100");
    EXPECT_EQ(p.window()->title(), QStringLiteral("Recents"));
    const size_t entries = p.history.entries.size();
    // Asking for Recents while they are shown starts no second query and adds no history entry.
    p.showRecents();
    EXPECT_EQ(engine.started.size(), 1u);
    EXPECT_EQ(p.history.entries.size(), entries);
}

TEST_F(PaneWithFakeEngine, SaveSearchAsSmartFolder)
{
    BrowserWindowController& p = pane();
    p.saveCurrentSearch();
    // The pane still shows a folder, so there is no search to save: it beeps and asks for no file.
    EXPECT_EQ(launched.beeps.count, 1);
    EXPECT_TRUE(savePanel.requests.empty());

    // A new account has no folder of saved searches: it is made before the panel opens there.
    std::filesystem::remove_all(SmartFolder::savedSearchesFolder().deletingLastPathComponent().path());
    p.runSearch(nameSearch(QStringLiteral("report")), true);
    // Chosen from the File menu.
    ASSERT_TRUE(test::user::chooseMainMenuRow(p.window()->contentView(), {"File", "Save Search as Smart Folder…"}));
    launched.settle();
    ASSERT_EQ(savePanel.requests.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(SmartFolder::savedSearchesFolder().path()));
    // The colon in a search's title, "Search: report", becomes a dash in the proposed file name.
    EXPECT_EQ(savePanel.requests[0].proposedName, QStringLiteral("Search- report.savedSearch"));
    EXPECT_EQ(savePanel.requests[0].directory, SmartFolder::savedSearchesFolder());
    EXPECT_EQ(savePanel.requests[0].message, QStringLiteral("Save this search as a Smart Folder"));
    const FileURL target = SmartFolder::savedSearchesFolder().appendingPathComponent(std::string("Search- report.savedSearch"));
    ::unlink(target.path().c_str());
    // Stands for the user confirming the panel with this file.
    savePanel.answer(target);
    launched.settle();
    const SmartFolder saved = SmartFolder::read(target);
    EXPECT_EQ(saved.rawQuery, SmartFolder::rawQueryFor(nameSearch(QStringLiteral("report"))));
    // Saving does not turn the pane into the saved search's: it still shows the search that was
    // run.
    EXPECT_EQ(p.location, Location::search(nameSearch(QStringLiteral("report")))); // the location stays
    // The sidebar lists it under Smart Folders.
    ASSERT_EQ(p.sidebarSmartFolders.size(), 1u);
    EXPECT_EQ(p.sidebarSmartFolders.front().first, target);
    // Smart Folders is the last section. It has exactly one row because the folder of saved
    // searches was removed earlier in this test.
    EXPECT_EQ(p.sidebarNodeSections.back().nodes.size(), 1u);
    // A node can be in the section without being in the outline; a row number of 0 or more shows
    // that it is in both.
    EXPECT_GE(p.sidebarOutline->rowForItem(p.sidebarNodeSections.back().nodes.front().get()), 0);

    // Saving again replaces the file; a failed write says so in a sheet.
    p.runSearch(nameSearch(QStringLiteral("other")), true);
    p.saveCurrentSearch();
    launched.settle();
    // The same target as before, so the second search has to take the place of the first in that
    // file.
    savePanel.answer(target);
    launched.settle();
    EXPECT_EQ(SmartFolder::read(target).rawQuery, SmartFolder::rawQueryFor(nameSearch(QStringLiteral("other"))));
    test::FaultyFileSystem faulty;
    // Makes writing fail with the error of a full disk.
    faulty.fail(FileCall::write, 1, ENOSPC, true);
    FileSystem::install(&faulty);
    p.saveCurrentSearch();
    launched.settle();
    savePanel.answer(target);
    launched.settle();
    // Taken out before the checks: an ASSERT that fails returns from the test at once, and faulty
    // is a local that must not stay installed after its end. The file is also read back through
    // the normal file system.
    FileSystem::install(nullptr);
    ASSERT_EQ(launched.sheets.presented().size(), 1u);
    EXPECT_EQ(launched.sheets.presented()[0].alert.messageText, QStringLiteral("The search could not be saved"));
    EXPECT_FALSE(launched.sheets.presented()[0].alert.informativeText.isEmpty());
    // The failed save was of this same search, so what this shows is that the old file is still
    // there and whole, not emptied by the attempt.
    EXPECT_EQ(SmartFolder::read(target).rawQuery, SmartFolder::rawQueryFor(nameSearch(QStringLiteral("other"))));
}

// A path typed into the save panel saves the search there, or is refused with a message that
// names it: a "/" in a name makes no folder and no other name. A search saved in the folder of
// saved searches is listed in the sidebar.
TEST_F(PaneWithFakeEngine, ASearchSavedAtATypedPathIsListedInTheSidebarAndAMissingFolderIsRefused)
{
    // Without the fake, saving opens the real dialog, whose handling of typed paths is tested
    // here.
    SavePanel::install(nullptr);
    BrowserWindowController& p = pane();
    p.runSearch(nameSearch(QStringLiteral("report")), true);
    ASSERT_TRUE(test::user::chooseMainMenuRow(p.window()->contentView(), {"File", "Save Search as Smart Folder…"}));
    FileChooserDialog* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The dialog is looked for among the children of each top-level window, and taken once it
        // is visible and has finished listing its folder; typing before that could meet a dialog
        // that is still filling.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (auto* chooser : top->findChildren<FileChooserDialog*>())
                if (chooser->isVisible() && !chooser->isListing())
                    panel = chooser;
        return panel != nullptr;
    }));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("name"));
    ASSERT_TRUE(field);
    const auto typeAndReturn = [&](const QString& text) {
        // Selecting everything first makes the typed text replace the proposed name or the last
        // attempt.
        field->selectAll();
        test::user::type(text, panel);
        test::user::key(Qt::Key_Return, {}, panel);
    };

    const std::string folder = SmartFolder::savedSearchesFolder().path();
    // The folder 'my "odd"' does not exist, so the path has to be refused. The quotation marks
    // check that the message repeats the name as typed.
    typeAndReturn(QStringLiteral("my \"odd\"/name.savedSearch"));
    QMessageBox* refusal = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (refusal = panel->findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_TRUE(refusal->text().contains(QString::fromStdString("“" + folder + "/my \"odd\"/name.savedSearch”")))
        << refusal->text().toStdString();
    test::user::click(refusal->button(QMessageBox::Ok));
    // Carries out deletions that are still pending, so what was released with the closed message
    // is gone before typing goes on in the panel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The "~" has to be expanded to the home folder, since the file is looked for below in the
    // folder of saved searches.
    typeAndReturn(QStringLiteral("~/Library/Saved Searches/my odd name.savedSearch"));
    // Listed under Smart Folders (beside any saved before in this home).
    const FileURL saved = SmartFolder::savedSearchesFolder().appendingPathComponent(std::string("my odd name.savedSearch"));
    // Searches the last section, Smart Folders, by URL and not by position, as other saved
    // searches may be listed too. The pointer belongs to that section's nodes.
    const auto listed = [&]() -> const SidebarNode* {
        for (const auto& node : p.sidebarNodeSections.back().nodes)
            if (node->url == saved)
                return node.get();
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() != nullptr; }, 20000));
    launched.settle();
    // Looked up again after settling, because the sidebar may have replaced its nodes since the
    // wait ended.
    const SidebarNode* row = listed();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, QStringLiteral("my odd name"));
    EXPECT_GE(p.sidebarOutline->rowForItem(row), 0);
    EXPECT_EQ(SmartFolder::read(saved).rawQuery, SmartFolder::rawQueryFor(nameSearch(QStringLiteral("report"))));
    // The refused path left nothing behind: neither the folder it names nor a file with the "/"
    // turned into a dash.
    EXPECT_FALSE(std::filesystem::exists(folder + "/my \"odd\""));
    EXPECT_FALSE(std::filesystem::exists(folder + "/my \"odd\"-name.savedSearch"));
    SavePanel::install(&savePanel);
}

TEST_F(PaneWithFakeEngine, ASavedSearchThatFindsNothingSaysSo)
{
    pane().navigateToSavedSearch(SavedSearch::tag(QStringLiteral("Red")), true);
    // A tag is not tied to the folder the pane was showing, so its query covers the home folder.
    EXPECT_EQ(engine.started.back().request.scopes, std::vector<MetadataScope> {MetadataScope::home()});
    engine.answerLast({});
    launched.settle();
    EXPECT_EQ(pane().window()->title(), QStringLiteral("Red"));
    EXPECT_EQ(pane().emptyState->title()->text(), QStringLiteral("Nothing Tagged Red"));
}

TEST_F(PaneWithFakeEngine, AnEmptyQuerySaysWhatFoundNothingWithItsOwnSymbol)
{
    SmartFolder bigFiles;
    bigFiles.name = QStringLiteral("Reports");
    bigFiles.rawQuery = SmartFolder::rawQueryFor(nameSearch(QStringLiteral("report")));
    bigFiles.scopes = {SmartFolder::Scope::folder(FileURL::fromPath(folder, true))};
    struct Case {
        const char* what;
        // Starts this case's query. Two of the cases capture local or fixture state, so a plain
        // function pointer would not do.
        std::function<void(BrowserWindowController&)> open;
        const char* symbol;
        QString text;
    };
    // Begins with the full stop that ends the sentence before it. The search in a folder is the
    // one case here that adds this note; the tag, the smart folder and the shared items show their
    // short text alone.
    const QString coverageNote = QStringLiteral(".\nThe search looks at every item it can open in the place searched, "
                                                "except hidden items, the contents of packages, and network or system "
                                                "file systems mounted inside it.");
    const Case cases[] = {
        {"tag", [](BrowserWindowController& p) { p.navigateToSavedSearch(SavedSearch::tag(QStringLiteral("Red")), true); },
            "circle.fill", QStringLiteral("Nothing Tagged Red")},
        {"smart folder", [&](BrowserWindowController& p) { p.navigateToSavedSearch(SavedSearch::file(bigFiles), true); },
            "folder.badge.gearshape", QStringLiteral("No Results")},
        {"shared", [](BrowserWindowController& p) { p.navigateToSavedSearch(SavedSearch::shared(), true); }, "person.2",
            QStringLiteral("Nothing Shared")},
        {"folder search", [&](BrowserWindowController& p) { p.runSearch(nameSearch(QStringLiteral("zzz")), true); },
            "magnifyingglass", QStringLiteral("No results in Projects") + coverageNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open(pane());
        // Each case has just started its own query, so the last one is the right one to answer
        // with nothing.
        engine.answerLast({});
        launched.settle();
        const EmptyStateView& empty = *pane().emptyState;
        EXPECT_FALSE(empty.isHidden());
        EXPECT_EQ(empty.title()->text(), c.text);
        // The view does not tell its symbol's name, so the picture is compared with the named
        // symbol drawn at the same size.
        EXPECT_EQ(empty.symbol()->pixmap().toImage(),
            Symbols::icon(QString::fromLatin1(c.symbol)).pixmap(EmptyStateView::symbolSize).toImage());
    }
}

TEST_F(PaneWithFakeEngine, BackReRunsASearchWithANewQuery)
{
    BrowserWindowController& p = pane();
    p.runSearch(nameSearch(QStringLiteral("report")), true);
    engine.answerLast(test::numberedResults(2));
    launched.settle();
    // Moves to the parent folder, so that there is something to go back from.
    launched.show(folder + "/..");
    p.goBack();
    launched.settle();
    EXPECT_EQ(p.location, Location::search(nameSearch(QStringLiteral("report"))));
    // Going back starts a second query instead of showing the two rows found before, and the pane
    // is gathering again until that query is answered.
    EXPECT_EQ(engine.started.size(), 2u);
    EXPECT_TRUE(p.gathering);
    engine.answerLast(test::numberedResults(3));
    launched.settle();
    // Three rows, from the second answer; the two of the first are neither kept nor added to it.
    EXPECT_EQ(p.items.size(), 3u);
}

} // namespace
} // namespace qs
