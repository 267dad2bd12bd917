/*
 * Drives three commands of a pane through their sheets and windows: Connect to Server, Find
 * Previous Versions and Get Info. A fake presenter holds each alert until the test answers it, and
 * fakes record what would be launched or revealed. The stored defaults, the replacement journal
 * and the open info windows outlive a single pane, so the fixture prepares them before a test and
 * clears them afterwards. Most steps finish through events, hence the settling between an action
 * and its check.
 */
#include "app/BrowserWindowController.h"
#include "commands/ReplacementHistory.h"
#include "info/InfoWindowController.h"
#include "support/InfoWindows.h"
#include "operations/ReplacementJournal.h"
#include "platform/appkit/TabGroup.h"
#include "platform/foundation/Defaults.h"
#include "search/SidebarFavorites.h"
#include "search/SidebarNode.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qs {
namespace {

namespace fs = std::filesystem;
using Answer = FakeSheetPresenter::Answer;
using ReplacementJournal::Record;

// A pane over "work", with a favourite folder "Docs" in the sidebar, an empty replacement
// journal in the test's data home and no info window open.
class PaneServerHistoryAndInfoTest : public ::testing::Test {
protected:
    // Runs while work is being initialized, before the pane is launched, so the favourite is
    // already stored when the sidebar is built. It is static and takes temp as an argument because
    // the fixture isn't fully constructed yet; the path it returns becomes work.
    static std::string storeDocsFavorite(const test::TempDir& temp)
    {
        const std::string docs = temp.mkdir("Docs");
        Defaults::standard().set(SidebarFavorites::favoritesKey,
            DefaultsArray {DefaultsValue(DefaultsDictionary {{QStringLiteral("name"), "Docs"},
                {QStringLiteral("path"), QString::fromStdString(docs)}, {QStringLiteral("symbol"), "folder"}})});
        Defaults::standard().set(SidebarFavorites::mediaAddedKey, true);
        return temp.mkdir("work");
    }

    PaneServerHistoryAndInfoTest() : work(storeDocsFavorite(temp)), launched(work)
    {
        // Replaces run by other tests of this process leave their records behind.
        fs::remove_all(ReplacementJournal::standardFolder().path());
    }
    ~PaneServerHistoryAndInfoTest() override
    {
        // Besides a folder of records, the remove_all below also takes away the plain file that
        // one test puts in the journal's place.
        test::closeInfoWindows();
        fs::remove_all(ReplacementJournal::standardFolder().path());
        Defaults::standard().remove(SidebarFavorites::favoritesKey);
        Defaults::standard().remove(SidebarFavorites::mediaAddedKey);
    }

    BrowserWindowController& pane() { return launched.pane(); }
    // Null when no alert is up, which the tests use to check that nothing was reported.
    const Alert* showingAlert() { return launched.sheets.showingAlert(pane().window()); }
    // Answers the alert showing on the pane's window and lets what follows run.
    void answer(const Answer& answer)
    {
        // Settling afterwards means that an alert caused by the answer is already up when the
        // caller next asks for one.
        ASSERT_TRUE(launched.sheets.respond(pane().window(), answer));
        launched.settle();
    }
    FileURL workItem(const std::string& name) const { return FileURL::fromPath(work + "/" + name); }

    // ---- Replacement history ----
    Record journalRecord(const std::string& destinationName, double date, const QString& state) const
    {
        // Neither the source nor the destination is created on disk, and displaced stays unset,
        // which is the case of a record with no previous version to find.
        Record record;
        record.id = QUuid::createUuid();
        record.date = date;
        record.source = workItem("incoming/" + destinationName);
        record.destination = workItem(destinationName);
        record.state = state;
        return record;
    }
    // A record whose previous version is `name` in a stand-in Trash folder, captured now.
    Record recordDisplacing(const std::string& name)
    {
        // The snapshot is taken right after the file is written, so a test can then alter the
        // file, the snapshot or both to make them disagree.
        Record record = journalRecord(name, 800000000, ReplacementJournal::State::completed);
        record.displaced = FileURL::fromPath(temp.write("trash/" + name, "previous version"));
        record.displacedSnapshot = FileSnapshot::capture(*record.displaced, FileSnapshot::standardMaximumEntries);
        return record;
    }
    static void save(const Record& record) { ReplacementJournal::save(record, ReplacementJournal::standardFolder()); }
    // Opens Find Previous Versions and answers the chooser with its first record.
    void locateFirstRecord()
    {
        // The chooser lists the newest record first and its choice is left alone, so that is the
        // one located. The checks here end only this helper, so a caller still has to check the
        // outcome itself.
        pane().showReplacementRecovery();
        launched.settle();
        const Alert* chooser = showingAlert();
        ASSERT_TRUE(chooser);
        ASSERT_EQ(chooser->messageText, QStringLiteral("Find Previous Versions"));
        answer(Answer::button(QStringLiteral("Locate Previous Version")));
    }

    // ---- Get Info ----
    // The sidebar selects the shown folder's row once its walk down to it has listed the
    // folders on the way, and again whenever a folder on the way changes (other programs
    // write in /tmp): a row is picked right before the command, with no event handled between.
    void waitForTheSidebarToFollowTheShownFolder()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const SidebarNode* node = pane().selectedSidebarNode();
            return node && node->name == QStringLiteral("work");
        }, 10000));
        // The walk's last listings end too: a late one would select the shown folder's row
        // again over a row a case picks without showing it.
        for (int round = 0; round < 3; ++round) {
            // waitForDone ends the listings running in the background and settle handles their
            // results here. The rounds repeat in case those results start further listings.
            SidebarNode::listingTasks().waitForDone();
            launched.settle();
        }
    }
    // Makes a sidebar row both selected and focused, as Get Info looks at where the focus is. The
    // tab group is activated first because it is the actual window holding the pane, and focus
    // needs an active window.
    void focusSidebarRow(SidebarNode* node)
    {
        OutlineView& outline = *pane().sidebarOutline;
        TabGroup* group = pane().window()->tabGroup();
        group->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        // Negative when the node has no row, for instance inside a closed parent.
        const int row = outline.rowForItem(node);
        ASSERT_GE(row, 0);
        {
            // Picked without showing the row, as after a click the pane already followed.
            QScopedValueRollback quiet(pane().isRescanningSidebar, true);
            // The rollback ends with this block, so the focus changes below run with the flag back
            // at its former value.
            outline.selectRows({row}, false);
        }
        // The pane's window keeps its own first responder beside Qt's focus; both are set, and the
        // check makes sure that the second step didn't move the first.
        pane().window()->makeFirstResponder(&outline);
        outline.setFocus();
        ASSERT_EQ(pane().window()->firstResponder(), &outline);
    }
    // Compares the kind as well as the name, since different kinds of rows may share a name. The
    // node stays owned by its section; the result is null when nothing matches.
    SidebarNode* sidebarNode(const QString& name, SidebarKind::Case kind)
    {
        for (const auto& section : pane().sidebarNodeSections)
            for (const auto& node : section.nodes)
                if (node->name == name && node->kind.kase() == kind)
                    return node.get();
        return nullptr;
    }
    // Open info windows are found by a key made from their URLs, so this waits for the window of
    // exactly this selection. It gives up with false after ten seconds.
    bool waitForInfoWindow(const std::vector<FileURL>& urls)
    {
        const std::string key = InfoWindowController::selectionKey(urls);
        return QTest::qWaitFor([&] {
            launched.settle();
            return InfoWindowController::open().count(key) > 0;
        }, 10000);
    }

    // Declared in the order they depend on each other: work is made inside temp, and the pane
    // opens on work.
    test::TempDir temp;
    std::string work;
    test::LaunchedPane launched;
};

// ---- Connect to Server ----

TEST_F(PaneServerHistoryAndInfoTest, ConnectOpensWhatParsesAndExplainsWhatDoesNot)
{
    const QString schemeText = QStringLiteral(
        "“ssh” is not a kind of server address this can open. Use smb, sftp, ftp, ftps, dav, davs, afp, nfs, http, https or vnc.");
    const QString noHostText = QStringLiteral("That address has no server name. Try smb://server/share.");
    struct Case {
        QString typed;
        std::string opened;   // what the opener was handed; empty when nothing opened
        QString cannotConnect; // the "Can't connect" text; empty when none shows
    };
    const Case cases[] = {
        {" server/share ", "smb://server/share", {}},
        {"AFP://10.0.0.5/Media", "afp://10.0.0.5/Media", {}},
        // The server's name as typed: only the scheme is lower-cased.
        {"MyServer/share", "smb://MyServer/share", {}},
        {"ssh://x", {}, schemeText},
        {"   ", {}, QStringLiteral("Enter a server address, such as smb://server/share.")},
        {"smb:///share", {}, noHostText},
        {"my server/share", {}, noHostText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Emptied for each case, so that the exact comparison below sees only this case's launch.
        launched.workspace.launcher.launched.clear();
        pane().showConnectToServer();
        const Alert* ask = showingAlert();
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->messageText, QStringLiteral("Connect to Server"));
        EXPECT_EQ(ask->buttons, (QStringList {QStringLiteral("Connect"), QStringLiteral("Cancel")}));
        auto* field = qobject_cast<QLineEdit*>(ask->accessory.data());
        ASSERT_TRUE(field);
        EXPECT_EQ(ask->initialFirstResponder, field);
        EXPECT_EQ(field->size(), QSize(320, 24));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("smb://server/share"));
        EXPECT_EQ(field->accessibleName(), QStringLiteral("Server address"));
        field->setText(c.typed);
        answer(Answer::button(QStringLiteral("Connect")));

        // Success means exactly one launch, made of the opener and the finished address. Failure
        // must be caught before anything is launched.
        if (c.opened.empty())
            EXPECT_TRUE(launched.workspace.launcher.launched.empty());
        else
            EXPECT_EQ(launched.workspace.launcher.launched,
                (std::vector<std::vector<std::string>> {{Workspace::openerProgram, c.opened}}));
        // The question was answered above, so an alert showing now can only be the report.
        const Alert* report = showingAlert();
        if (c.cannotConnect.isEmpty()) {
            EXPECT_FALSE(report);
            continue;
        }
        ASSERT_TRUE(report);
        EXPECT_EQ(report->messageText, QStringLiteral("Can't connect"));
        EXPECT_EQ(report->informativeText, c.cannotConnect);
        // Dismissed so that the next round starts without an alert on the window.
        answer(Answer::at(0));
    }
}

// Covers three ways to end without a connection: the user cancels, the opener runs and fails, or
// the opener can't be started at all.
TEST_F(PaneServerHistoryAndInfoTest, CancelOpensNothingEvenWithBadTextAndAnOpenerThatCannotStartIsReported)
{
    pane().showConnectToServer();
    qobject_cast<QLineEdit*>(showingAlert()->accessory.data())->setText(QStringLiteral("ssh://x"));
    answer(Answer::button(QStringLiteral("Cancel")));
    EXPECT_TRUE(launched.workspace.launcher.launched.empty());
    EXPECT_FALSE(showingAlert());
    // One sheet in total, the question itself: the bad address is not judged when Cancel is
    // chosen.
    EXPECT_EQ(launched.sheets.presented().size(), 1u);

    // An opener that ends with a failure says why only on its error output: the sheet says it.
    for (const int status : {3, 4}) {
        SCOPED_TRACE(status);
        // The outcome holds the error of starting, the exit status and the error output. Here the
        // start succeeds with 0 and the program then fails.
        launched.workspace.launcher.outcome = {0, status, "xdg-open: no method available for opening 'sftp://127.0.0.1:1/x'\n"};
        // Calls the step behind the dialog directly, so there is no question to answer first.
        pane().connectToServer(QStringLiteral("sftp://127.0.0.1:1/x"));
        launched.settle();
        const Alert* failed = showingAlert();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->messageText, QStringLiteral("Can't connect"));
        EXPECT_TRUE(failed->informativeText.contains(QStringLiteral("status %1").arg(status))) << failed->informativeText.toStdString();
        EXPECT_TRUE(failed->informativeText.contains(QStringLiteral("no method available"))) << failed->informativeText.toStdString();
        answer(Answer::at(0));
    }

    // Now the start itself fails, so there is no output to quote; the report must name the opener
    // and give the system's text for ENOENT.
    launched.workspace.launcher.outcome = {ENOENT, 0, {}};
    pane().connectToServer(QStringLiteral("server/share"));
    launched.settle();
    const Alert* report = showingAlert();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->messageText, QStringLiteral("Can't connect"));
    EXPECT_TRUE(report->informativeText.contains(QString::fromStdString(Workspace::openerProgram)))
        << report->informativeText.toStdString();
    EXPECT_TRUE(report->informativeText.contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
}

// ---- Find Previous Versions ----

TEST_F(PaneServerHistoryAndInfoTest, NoJournalOrOnlyRolledBackRecordsGiveNoHistory)
{
    // The order counts: the fixture's constructor removed the journal folder, so the first round
    // finds none, and the second one has only records that were undone. Both must read the same to
    // the user.
    for (bool withRolledBack : {false, true}) {
        SCOPED_TRACE(withRolledBack ? "rolled back records" : "no journal folder");
        if (withRolledBack) {
            save(journalRecord("a.txt", 1000, ReplacementJournal::State::rolledBack));
            save(journalRecord("b.txt", 2000, ReplacementJournal::State::rolledBack));
        }
        pane().showReplacementRecovery();
        launched.settle();
        const Alert* alert = showingAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->messageText, QStringLiteral("No replacement history"));
        EXPECT_EQ(alert->informativeText, QStringLiteral("Previous versions will be listed here after you use Replace."));
        answer(Answer::at(0));
    }
}

TEST_F(PaneServerHistoryAndInfoTest, TheChooserListsTheRecordsNewestFirstAndCancelLocatesNothing)
{
    // Saved out of date order, with the newest record rolled back. The chooser must therefore sort
    // by itself, leave out "undone.txt" and still keep the one marked recoveryNeeded, which makes
    // two rows.
    const Record older = journalRecord("older.txt", 700000000, ReplacementJournal::State::completed);
    const Record newer = journalRecord("newer.txt", 800000000, ReplacementJournal::State::recoveryNeeded);
    save(older);
    save(journalRecord("undone.txt", 900000000, ReplacementJournal::State::rolledBack));
    save(newer);

    pane().showReplacementRecovery();
    launched.settle();
    const Alert* chooser = showingAlert();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->messageText, QStringLiteral("Find Previous Versions"));
    EXPECT_EQ(chooser->informativeText,
        QStringLiteral("Replaced items remain in Trash until it is emptied. Choose an operation to locate its previous "
                       "version. Files are not restored automatically."));
    EXPECT_EQ(chooser->buttons,
        (QStringList {QStringLiteral("Locate Previous Version"), QStringLiteral("Cancel")}));
    auto* popUp = qobject_cast<QComboBox*>(chooser->accessory.data());
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->size(), QSize(440, 26));
    ASSERT_EQ(popUp->count(), 2);
    // Record dates count from a later start than Unix time, and the first number is the
    // difference: 800000000 becomes 1778307200 seconds since the epoch.
    const QDateTime newerDate = QDateTime::fromSecsSinceEpoch(978307200 + 800000000);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("newer.txt — ") + QLocale().toString(newerDate, QLocale::ShortFormat));
    // The first row's text is spelled out in full, so the second can be compared with the title
    // function and needs only its beginning checked.
    EXPECT_EQ(popUp->itemText(1), ReplacementHistory::title(older, QLocale()));
    EXPECT_TRUE(popUp->itemText(1).startsWith(QStringLiteral("older.txt \u2014 ")));

    answer(Answer::button(QStringLiteral("Cancel")));
    EXPECT_FALSE(showingAlert());
    // Cancelling must not lead to a reveal either.
    EXPECT_TRUE(launched.workspace.revealed.empty());
}

TEST_F(PaneServerHistoryAndInfoTest, LocatingRevealsOnlyAPreviousVersionStillAsRecorded)
{
    // The first outcome is for a record that names no previous version; the second for one that
    // names an item which can't be confirmed as the recorded one.
    enum class Outcome { unavailable, unavailableOrChanged, revealed };
    struct Case {
        const char* name;
        std::function<Record()> make;
        Outcome outcome;
    };
    // Each case builds its record only when the loop calls it, so its changes to the trash folder
    // happen in that case's turn.
    const Case cases[] = {
        {"no displaced item",
            [&] { return journalRecord("a.txt", 800000000, ReplacementJournal::State::completed); },
            Outcome::unavailable},
        {"emptied from the Trash",
            [&] {
                Record record = recordDisplacing("emptied.txt");
                fs::remove(record.displaced->path());
                return record;
            },
            Outcome::unavailableOrChanged},
        {"changed in the Trash",
            [&] {
                Record record = recordDisplacing("changed.txt");
                temp.write("trash/changed.txt", "a longer, changed previous version");
                return record;
            },
            Outcome::unavailableOrChanged},
        {"no snapshot recorded",
            [&] {
                // The file is present and unchanged, but without a snapshot there is nothing to
                // compare it with, so it must not be revealed.
                Record record = recordDisplacing("unrecorded.txt");
                record.displacedSnapshot.reset();
                return record;
            },
            Outcome::unavailableOrChanged},
        {"unchanged on a volume mounted again",
            [&] {
                Record record = recordDisplacing("kept.txt");
                // Only the device numbers differ, as they can after a volume is mounted again.
                // This must not count as a change, so the item is still revealed.
                for (auto& [path, entry] : record.displacedSnapshot->entries)
                    entry.device += 7;
                return record;
            },
            Outcome::revealed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves this case's record as the only one, so that the first record in the chooser is
        // the right one.
        fs::remove_all(ReplacementJournal::standardFolder().path());
        launched.workspace.revealed.clear();
        const Record record = c.make();
        save(record);
        locateFirstRecord();

        const Alert* report = showingAlert();
        // Both reports name the place the replaced item had, so the expected texts are built from
        // the record's destination.
        const QString destination = record.destination.displayString();
        switch (c.outcome) {
        case Outcome::unavailable:
            ASSERT_TRUE(report);
            EXPECT_EQ(report->messageText, QStringLiteral("Previous version is unavailable"));
            EXPECT_EQ(report->informativeText,
                QStringLiteral("It may have been restored, removed from Trash, or be on a disconnected volume. If the "
                               "operation was interrupted, check Trash and ")
                    + destination + QStringLiteral("."));
            break;
        case Outcome::unavailableOrChanged:
            ASSERT_TRUE(report);
            EXPECT_EQ(report->messageText, QStringLiteral("Previous version is unavailable or changed"));
            EXPECT_EQ(report->informativeText,
                QStringLiteral("The recorded item was restored, removed, changed or is on a disconnected volume. Check "
                               "Trash and ")
                    + destination + QStringLiteral("."));
            break;
        case Outcome::revealed:
            EXPECT_FALSE(report);
            // The item in the trash folder is revealed, not the destination.
            EXPECT_EQ(launched.workspace.revealed, std::vector<FileURL> {*record.displaced});
            break;
        }
        if (c.outcome != Outcome::revealed) {
            EXPECT_TRUE(launched.workspace.revealed.empty());
        }
        if (report)
            answer(Answer::at(0));
        // Nothing is moved or restored.
        EXPECT_FALSE(fs::exists(record.destination.path()));
    }
}

// The fake workspace is told to behave as if no file viewer took the request, so the pane has to
// show the item itself.
TEST_F(PaneServerHistoryAndInfoTest, WithoutAFileViewerTheItemIsShownSelectedInANewTab)
{
    const Record record = recordDisplacing("kept.txt");
    save(record);
    launched.workspace.revealFallsBack = true;
    locateFirstRecord();
    // A second controller existing is not enough: its listing must have ended and its selection
    // been made before the checks below can hold.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        launched.settle();
        return launched.delegate->controllers.size() == 2 && !launched.delegate->controllers.back()->gathering
            && !launched.delegate->controllers.back()->selectedURLs().empty();
    }, 10000));
    BrowserWindowController& shown = *launched.delegate->controllers.back();
    // The tab opens on the folder holding the previous version, with just that item selected.
    EXPECT_EQ(shown.directory.path(), temp / "trash");
    EXPECT_EQ(shown.selectedURLs(), std::vector<FileURL> {*record.displaced});
    EXPECT_EQ(shown.window()->tabGroup(), pane().window()->tabGroup()) << "a tab of this window";
}

TEST_F(PaneServerHistoryAndInfoTest, AJournalFolderThatCannotBeListedIsReportedWithItsError)
{
    // Puts a plain file where the journal folder belongs, so that listing it fails with ENOTDIR.
    // The constructor has removed the folder, so its parent is made first and the path is free for
    // the copy.
    const std::string folder = ReplacementJournal::standardFolder().path();
    fs::create_directories(fs::path(folder).parent_path());
    temp.write("not-a-folder", "x");
    fs::copy_file(temp / "not-a-folder", folder);
    pane().showReplacementRecovery();
    launched.settle();
    const Alert* alert = showingAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText, QStringLiteral("Could not read replacement history"));
    EXPECT_TRUE(alert->informativeText.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << alert->informativeText.toStdString();
    EXPECT_EQ(launched.sheets.presented().size(), 1u) << "reported once";
}

// ---- Get Info ----

TEST_F(PaneServerHistoryAndInfoTest, GetInfoOnAFocusedSidebarFolderRowOpensOneWindowForThatFolder)
{
    // Written after the pane was launched, hence the second show. The file is then selected in the
    // list, so the test can tell whether the focused sidebar row or the selection decides.
    temp.write("work/a.txt", "a");
    launched.show(work, false);
    waitForTheSidebarToFollowTheShownFolder();
    pane().restoreSelection({workItem("a.txt")});
    SidebarNode* docs = sidebarNode(QStringLiteral("Docs"), SidebarKind::Case::folder);
    ASSERT_TRUE(docs);
    // Comes last before the command, because a late sidebar update could select the shown folder's
    // row again.
    focusSidebarRow(docs);

    pane().getInfo();
    // The key is built for "Docs" as a folder; a window for a.txt would not match it, and the
    // count after it rules out a second window.
    const std::vector<FileURL> folder {FileURL::fromPath(temp / "Docs", true)};
    ASSERT_TRUE(waitForInfoWindow(folder));
    EXPECT_EQ(InfoWindowController::open().size(), 1u);
    EXPECT_EQ(launched.beeps.count, 0);
}

TEST_F(PaneServerHistoryAndInfoTest, GetInfoOnAnotherSidebarRowUsesTheSelectionAndBeepsWithoutOne)
{
    temp.write("work/a.txt", "a");
    temp.write("work/b.txt", "b");
    launched.show(work, false);
    waitForTheSidebarToFollowTheShownFolder();
    // This row stands for no folder that Get Info could describe, so the command falls back to the
    // files selected in the pane.
    SidebarNode* recents = pane().recentsNode.get();
    ASSERT_TRUE(recents);
    focusSidebarRow(recents);
    pane().restoreSelection({workItem("a.txt"), workItem("b.txt")});
    ASSERT_EQ(pane().selectedURLs().size(), 2u);

    pane().getInfo();
    // Two files share one window, found by the key of both together.
    ASSERT_TRUE(waitForInfoWindow({workItem("a.txt"), workItem("b.txt")}));
    EXPECT_EQ(InfoWindowController::open().size(), 1u);

    // With the selection gone and the same row focused again, nothing is left to describe: the
    // command beeps once, and the one open window is still that of the first call.
    pane().deselectAllViews();
    focusSidebarRow(recents);
    pane().getInfo();
    launched.settle();
    EXPECT_EQ(launched.beeps.count, 1);
    EXPECT_EQ(InfoWindowController::open().size(), 1u);
}

} // namespace
} // namespace qs
