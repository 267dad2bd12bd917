/*
 * Drives the settings window's controller through its real widgets and checks both what it shows
 * and what it stores. The fixture supplies in-memory stores, a fake chooser and an access probe,
 * and builds the controller on first use, so a test can put preferences in place beforehand. A
 * test then clicks a control or calls its handler, and compares the stored record, the controls
 * read back as a form and the number of change posts. The access text arrives from a background
 * task, so tests that look at a new answer must settle the probe first. The last tests run the
 * real Trash probe, some of them over a file system that fails on request.
 */
#include "settings/SettingsWindowController.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/WidgetSheets.h"
#include "platform/appkit/Workspace.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/FaultyFileSystem.h"
#include "support/LaidOutTexts.h"
#include "update/AppUpdateChecker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace qs {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// SettingsForm and not in the unnamed one below. A field left out here would make two unequal
// forms print alike.
void PrintTo(const SettingsForm& form, std::ostream* out)
{
    *out << "startup " << form.startupIndex << " \"" << form.folderPath.toStdString() << "\" choose "
         << form.chooseEnabled << " icon " << form.iconSizeIndex << " date " << form.dateColumnOn << " size "
         << form.sizeColumnOn << " folders " << form.folderSettingsOn << " updates " << form.updatesOn << " access "
         << form.accessGranted;
}

namespace {

using Startup = ViewPreferences::Startup;

// The controller over in-memory defaults, a checker with a store of its own, the fake
// chooser and a probe whose answer the test sets.
class SettingsWindowControllerTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    SettingsWindowControllerTest()
    {
        // Counts each post on the shared default centre. The fixture's own store() does not post,
        // so what a test counts comes from the controller.
        observer = NotificationCenter::defaultCenter().addObserver(
            quillStackViewPreferencesDidChange, [this](const Notification&) { ++preferencePosts; });
    }

    // The Trash probes run in the background and read this fixture: they end before it goes.
    ~SettingsWindowControllerTest() override
    {
        // The controller goes first, so that it can start no further probe once the wait below has
        // begun.
        made.reset();
        Tasks::shared().waitForDone();
    }

    // Builds the controller on the first call and returns the same one afterwards. Preferences
    // stored before that call are shown at once; those stored later need a refresh() to reach the
    // controls.
    SettingsWindowController& controller()
    {
        if (!made)
            made = std::make_unique<SettingsWindowController>(checker, *defaults, [this] { return accessGranted; });
        return *made;
    }
    // Decodes the record afresh on each call, so it tells what was really written and not what the
    // controller holds.
    ViewPreferences stored() const { return ViewPreferencesStore::load(*defaults); }
    // The false means no change post, which keeps preferencePosts at the controller's own posts.
    void store(const ViewPreferences& preferences) { ViewPreferencesStore::save(preferences, *defaults, false); }
    static ViewPreferences withStartup(const Startup& startup)
    {
        ViewPreferences preferences;
        preferences.startup = startup;
        return preferences;
    }

    // What the controls show, in the terms of the form.
    SettingsForm shown()
    {
        SettingsWindowController& c = controller();
        SettingsForm form;
        form.startupIndex = c.startupPopup->currentIndex();
        // The tool tip is compared because it carries the full folder path; it is empty when the
        // startup choice is not a folder.
        form.folderPath = c.folderLabel->toolTip();
        form.chooseEnabled = c.chooseButton->isEnabled();
        form.iconSizeIndex = c.iconPopup->currentIndex();
        form.dateColumnOn = c.dateColumn->isChecked();
        form.sizeColumnOn = c.sizeColumn->isChecked();
        form.folderSettingsOn = c.folderSettingsCheckbox->isChecked();
        form.updatesOn = c.updatesCheckbox->isChecked();
        // Only the exact "on" wording counts as granted; any other text in the label reads as
        // false.
        form.accessGranted = c.accessLabel->text() == SettingsForm::accessOnText;
        return form;
    }
    // The Trash probe of the last refresh has answered.
    static void settleProbe()
    {
        // Both steps are needed, in this order: the wait lets the background probe finish, and the
        // event loop then delivers its answer to the label.
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
    }
    // The user picks a row of the startup pop-up.
    void pickStartup(int index)
    {
        // Setting the index from code does not emit QComboBox::activated, the signal a user's pick
        // gives, so the handler is called by hand.
        controller().startupPopup->setCurrentIndex(index);
        controller().startupChanged();
    }

    // Two separate stores, so that a test can tell which of them a switch wrote to. Both are
    // declared before the checker and the controller that refer to them, and so are destroyed
    // after them.
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    std::unique_ptr<Defaults> checkerDefaults = Defaults::inMemory();
    // A copy with an update source, whose update box can be used; nothing here starts a check.
    AppUpdateChecker checker {*checkerDefaults, FileURL::fromPath(std::string("/tmp/quillery-test-updates"), true), nullptr,
        UpdateSettings {QStringLiteral("updates.example.org"), {}}};
    // Declared before the object that installs it, so the fake outlives its installation.
    FakeWidgetSheets sheets;
    ScopedWidgetSheets installedSheets {sheets};
    // Read by the probe in the background. Tests change it before the controller exists or after
    // settleProbe(), so that no running probe reads it during the write.
    bool accessGranted = true;
    int preferencePosts = 0;
    ObserverToken observer;
    // Last member, since the controller refers to the checker and the defaults above.
    std::unique_ptr<SettingsWindowController> made;
};

TEST_F(SettingsWindowControllerTest, FirstLaunchShowsTheDefaults)
{
    SettingsWindowController& c = controller();
    // No settling is needed: the label already says "on" before the first probe has answered, and
    // accessGranted is true here anyway.
    EXPECT_EQ(shown(), SettingsForm {});
    EXPECT_EQ(c.startupPopup->currentText(), QStringLiteral("Reopen windows and tabs from last time"));
    EXPECT_EQ(c.iconPopup->currentText(), QStringLiteral("Medium"));
    EXPECT_TRUE(c.folderLabel->text().isEmpty());
    EXPECT_EQ(c.accessLabel->text(), SettingsForm::accessOnText);
    EXPECT_EQ(c.startupPopup->accessibleName(), QStringLiteral("When Quillery opens"));
    EXPECT_EQ(c.iconPopup->accessibleName(), QStringLiteral("Default icon size"));
    EXPECT_EQ(c.folderSettingsCheckbox->text(), QStringLiteral("Use Finder’s folder settings (.DS_Store)"));
    EXPECT_EQ(c.window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(c.window->width(), SettingsWindowController::contentWidth);
    // Showing stores nothing.
    EXPECT_FALSE(defaults->object(ViewPreferencesStore::defaultsKey));
    EXPECT_EQ(sheets.folderRequests.size(), 0u);
}

// Runs each startup row through picking, answering the chooser and checking the result. A
// cancelled or refused folder must leave the record alone and return the pop-up to the row it had:
// from home, picking row 2 and cancelling shows row 1 again.
TEST_F(SettingsWindowControllerTest, StartupChoicesStoreWhatWasChosenAndPutThePopUpBackOtherwise)
{
    const FileURL chosen = FileURL::fromPath(std::string("/srv/projects"), true);
    // A lone 0xE9 byte is "é" in Latin-1 but an unfinished sequence in UTF-8, so this is a
    // possible file name that cannot be turned into text and stored in the record.
    const FileURL notText = FileURL::fromPath(std::string("/srv/caf\xe9"), true);
    struct Case {
        const char* name;
        Startup before;
        int picked;
        // Two levels: an empty inner value is a cancelled chooser, a filled one is the folder
        // picked.
        std::optional<std::optional<FileURL>> chooserAnswer; // absent: the chooser must not open
        Startup after;
        int shownIndex;
        // Number of alerts the pick must raise, 0 or 1.
        size_t refusals;
    };
    // Shown rows are 0 for restore, 1 for home and 2 for a folder. With a folder already stored,
    // picking row 2 asks for nothing and keeps that folder.
    const Case cases[] = {
        {"restore, folder row, cancel", Startup::restore(), 2, std::optional<FileURL>(), Startup::restore(), 0, 0},
        {"home, folder row, cancel", Startup::home(), 2, std::optional<FileURL>(), Startup::home(), 1, 0},
        {"folder row with a folder stored", Startup::folder("/srv/old"), 2, std::nullopt, Startup::folder("/srv/old"), 2, 0},
        {"folder row, chosen", Startup::restore(), 2, std::optional<FileURL>(chosen), Startup::folder("/srv/projects"), 2, 0},
        {"folder row, name not text", Startup::home(), 2, std::optional<FileURL>(notText), Startup::home(), 1, 1},
        {"home row", Startup::folder("/srv/old"), 1, std::nullopt, Startup::home(), 1, 0},
        {"restore row", Startup::home(), 0, std::nullopt, Startup::restore(), 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        store(withStartup(test.before));
        // The controller is shared by all the cases, so it has to read the record just stored
        // before the pick.
        controller().refresh();
        // The fake keeps the requests and alerts of earlier cases, so the checks below compare
        // with the counts taken here.
        const size_t requests = sheets.folderRequests.size();
        const size_t alerts = sheets.alerts.size();
        pickStartup(test.picked);
        if (test.chooserAnswer) {
            ASSERT_EQ(sheets.folderRequests.size(), requests + 1);
            EXPECT_EQ(sheets.folderRequests.back().window, controller().window.get());
            EXPECT_EQ(sheets.folderRequests.back().prompt, QStringLiteral("Choose"));
            sheets.answerFolder(*test.chooserAnswer);
        }
        // Also catches a chooser opened where none was expected, and a second one opened after the
        // answer.
        EXPECT_EQ(sheets.folderRequests.size(), requests + (test.chooserAnswer ? 1 : 0));
        EXPECT_EQ(stored().startup, test.after);
        EXPECT_EQ(controller().startupPopup->currentIndex(), test.shownIndex);
        EXPECT_EQ(controller().chooseButton->isEnabled(), test.shownIndex == 2);
        EXPECT_EQ(controller().folderLabel->toolTip(), test.after.folderPath);
        // An assertion that stops the test, because the lines below read the last alert and need
        // one to be there.
        ASSERT_EQ(sheets.alerts.size(), alerts + test.refusals);
        if (test.refusals) {
            EXPECT_EQ(sheets.alerts.back().window, controller().window.get());
            EXPECT_TRUE(sheets.alerts.back().alert.messageText.contains(QStringLiteral("can’t be opened at launch")));
        }
    }
}

// Unlike picking the folder row, the button opens the chooser even when a folder is already
// stored. The new folder replaces the old one with a single post.
TEST_F(SettingsWindowControllerTest, ChooseAlwaysAsksAndStoresAndShowsTheNewFolder)
{
    store(withStartup(Startup::folder("/srv/old")));
    SettingsWindowController& c = controller();
    ASSERT_TRUE(c.chooseButton->isEnabled());
    c.chooseButton->click();
    ASSERT_EQ(sheets.waitingFolderRequests(), 1u);
    sheets.answerFolder(FileURL::fromPath(std::string("/srv/new place"), true));
    EXPECT_EQ(stored().startup, Startup::folder("/srv/new place"));
    EXPECT_EQ(c.folderLabel->toolTip(), QStringLiteral("/srv/new place"));
    EXPECT_EQ(preferencePosts, 1);
}

TEST_F(SettingsWindowControllerTest, AChooserAnsweredAfterTheControllerWentAwayDoesNothing)
{
    // Leaves a request waiting in the fake, which outlives the controller. The late answer must
    // not reach the destroyed object or write a record, so the startup choice still loads as the
    // default.
    controller().chooseFolder();
    made.reset();
    EXPECT_TRUE(sheets.answerFolder(FileURL::fromPath(std::string("/srv/projects"), true)));
    EXPECT_EQ(stored().startup, Startup::restore());
}

TEST_F(SettingsWindowControllerTest, EachIconSizeIsStoredAndAnnounced)
{
    // Rows 0 to 2 of the pop-up must stand in the order of allIconSizes(), because the row number
    // is used as the index into it.
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const int posts = preferencePosts;
        controller().iconPopup->setCurrentIndex(index);
        controller().iconSizeChanged();
        EXPECT_EQ(stored().iconSize, ViewPreferences::allIconSizes()[size_t(index)]);
        EXPECT_EQ(preferencePosts, posts + 1);
    }
    EXPECT_EQ(controller().iconPopup->itemText(2), QStringLiteral("Large"));
}

TEST_F(SettingsWindowControllerTest, ResetRestoresTheViewDefaultsAndKeepsTheTwoSwitches)
{
    ViewPreferences preferences = withStartup(Startup::home());
    preferences.iconSize = ViewPreferences::IconSize::large;
    preferences.setColumn(QStringLiteral("size"), true);
    store(preferences);
    // The folder switch lives in the window's defaults and the update switch in the checker's,
    // both apart from the view record that the reset clears.
    defaults->set(FolderViewSettings::enabledKey, false);
    checkerDefaults->set(AppUpdateChecker::checksKey, false);
    SettingsWindowController& c = controller();
    // Found by its object name, so renaming the button in the window makes this lookup return
    // null.
    c.window->findChild<QPushButton*>(QStringLiteral("resetViewButton"))->click();

    // The record is removed and not overwritten with default values, which leaves the same state
    // as a first launch.
    EXPECT_FALSE(defaults->object(ViewPreferencesStore::defaultsKey));
    EXPECT_EQ(preferencePosts, 1);
    SettingsForm expected;
    expected.folderSettingsOn = false;
    expected.updatesOn = false;
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(defaults->boolValue(FolderViewSettings::enabledKey), false);
    EXPECT_EQ(checkerDefaults->boolValue(AppUpdateChecker::checksKey), false);
}

TEST_F(SettingsWindowControllerTest, AColumnBoxWritesOnlyItsOwnColumn)
{
    SettingsWindowController& c = controller();
    ASSERT_TRUE(c.dateColumn->isChecked());
    // The list header hides Date Modified while the window shows its box still on.
    ViewPreferences fromHeader = stored();
    // Here true means hidden: the name is added to hiddenColumns.
    fromHeader.setColumn(QStringLiteral("date"), true);
    store(fromHeader);

    // The date box is still checked at this point. If the handler wrote the state of both boxes,
    // it would bring the date column back; it has to load the stored record and change only
    // "size".
    c.sizeColumn->click();
    EXPECT_EQ(stored().hiddenColumns, (std::set<QString> {QStringLiteral("date"), QStringLiteral("size")}));
    EXPECT_EQ(preferencePosts, 1);
    c.sizeColumn->click();
    EXPECT_EQ(stored().hiddenColumns, std::set<QString> {QStringLiteral("date")});
}

TEST_F(SettingsWindowControllerTest, AWrongTypedRecordShowsTheDefaultsAndStaysUntilAControlChanges)
{
    // A number where encoded data belongs. Opening the window and refreshing must not replace it,
    // which the kind still being Integer proves.
    defaults->set(ViewPreferencesStore::defaultsKey, int64_t(7));
    SettingsWindowController& c = controller();
    EXPECT_EQ(shown(), SettingsForm {});
    c.refresh();
    EXPECT_EQ(defaults->kind(ViewPreferencesStore::defaultsKey), DefaultsKind::Integer);

    // The first real change starts from the defaults and writes a proper record, so only "size" is
    // hidden.
    c.sizeColumn->click();
    EXPECT_EQ(defaults->kind(ViewPreferencesStore::defaultsKey), DefaultsKind::Data);
    EXPECT_EQ(stored().hiddenColumns, std::set<QString> {QStringLiteral("size")});
}

// Each switch is looked for in its own store and then in the other one, where it must be absent.
// Neither makes a view record or a view preferences post.
TEST_F(SettingsWindowControllerTest, TheTwoSwitchesGoToTheirOwnStoresOnly)
{
    SettingsWindowController& c = controller();
    c.folderSettingsCheckbox->click();
    EXPECT_EQ(defaults->boolValue(FolderViewSettings::enabledKey), false);
    EXPECT_FALSE(checkerDefaults->object(FolderViewSettings::enabledKey));
    c.updatesCheckbox->click();
    EXPECT_EQ(checkerDefaults->boolValue(AppUpdateChecker::checksKey), false);
    EXPECT_FALSE(checker.checksAutomatically());
    EXPECT_FALSE(defaults->object(AppUpdateChecker::checksKey));
    EXPECT_FALSE(defaults->object(ViewPreferencesStore::defaultsKey));
    EXPECT_EQ(preferencePosts, 0);
}

TEST_F(SettingsWindowControllerTest, TheAccessTextFollowsTheProbeAtEachRefreshAndTheButtonOpensTheSettings)
{
    accessGranted = false;
    // Creating the controller starts the first probe, so no refresh is needed before settling.
    controller();
    settleProbe();
    EXPECT_EQ(controller().accessLabel->text(), SettingsForm::accessOffText);
    accessGranted = true;
    settleProbe();
    EXPECT_EQ(controller().accessLabel->text(), SettingsForm::accessOffText); // not until a refresh
    controller().refresh();
    EXPECT_EQ(controller().accessLabel->text(), SettingsForm::accessOffText) << "the answer comes from the background";
    settleProbe();
    EXPECT_EQ(controller().accessLabel->text(), SettingsForm::accessOnText);

    // The folder holding the Trash opens in a window of the program, the desktop's opener asked
    // for nothing.
    FakeWorkspace workspace;
    // The installed pointer refers to a local object. It is taken out again before the checks,
    // since a failed assertion would leave the test early with the pointer still set.
    Workspace::install(&workspace);
    std::vector<FileURL> shown;
    controller().onShowFolder = [&](const FileURL& folder) { shown.push_back(folder); };
    controller().accessButton->click();
    Workspace::install(nullptr);
    EXPECT_TRUE(workspace.opened.empty());
    ASSERT_EQ(shown.size(), 1u);
    // The folder handed over is the parent of the home Trash, not the Trash itself.
    EXPECT_EQ(shown.front().path(), Trash::current().locations().homeTrash.deletingLastPathComponent().path());
}

TEST_F(SettingsWindowControllerTest, WithoutAProbeGivenTheLabelSaysWhetherTheHomeTrashCanBeRead)
{
    // The probe reads the "files" folder inside the Trash, so it is made first to give the real
    // file system something to list.
    const FileURL files = Trash::current().locations().homeTrash.appendingPathComponent(std::string("files"), true);
    std::filesystem::create_directories(files.path());
    // Made without the third argument, so it uses its built-in probe instead of accessGranted.
    SettingsWindowController window(checker, *defaults);
    settleProbe();
    EXPECT_EQ(window.accessLabel->text(), SettingsForm::accessOnText);
    {
        test::FaultyFileSystem faulty;
        faulty.fail(FileCall::open, 1, EACCES, true);
        test::ScopedFileSystem installed(faulty);
        window.refresh();
        // Settled while the failing file system is still installed; the background probe could
        // otherwise run after the scope ends and find the folder readable.
        settleProbe();
        EXPECT_EQ(window.accessLabel->text(), SettingsForm::accessOffText);
    }
    window.refresh();
    settleProbe();
    EXPECT_EQ(window.accessLabel->text(), SettingsForm::accessOnText);
}

TEST_F(SettingsWindowControllerTest, EveryLabelAndControlShowsWholeInItsRowWithEitherAccessText)
{
    // One folder name of 120 letters makes the path far wider than the window, to show that the
    // label copes with it.
    store(withStartup(Startup::folder(QStringLiteral("/home/someone/Projects/") + QString(120, u'x') + QStringLiteral("/last"))));
    for (const bool granted : {true, false}) {
        accessGranted = granted;
        SettingsWindowController& c = controller();
        c.refresh();
        settleProbe();
        ASSERT_EQ(c.accessLabel->text(), granted ? SettingsForm::accessOnText : SettingsForm::accessOffText);
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window.get()));
        // Asked for the default browser window's size and a short one: the rows keep their room.
        for (const QSize size : {QSize(1080, 700), QSize(900, 360)}) {
            SCOPED_TRACE(std::to_string(granted) + " " + std::to_string(size.height()));
            c.window->resize(size);
            // Lets the resize and the layout that follows take effect before the texts are
            // measured.
            QCoreApplication::processEvents();
            EXPECT_EQ(test::textLayoutFaults(*c.window), std::vector<std::string> {});
        }
        // Hidden again so that the second pass shows the window afresh with the other access text.
        c.window->hide();
    }
}

// Only EACCES and EPERM, from opening or from listing, mean that access is off. A missing folder
// or a disk error says nothing about permission, so the probe still answers true and the user is
// not sent to change it.
TEST(SettingsAccessProbe, OnlyARefusalToReadTheHomeTrashCountsAsOff)
{
    const FileURL files = Trash::current().locations().homeTrash.appendingPathComponent(std::string("files"), true);
    std::filesystem::create_directories(files.path());
    struct Case {
        const char* name;
        FileCall call;
        int error;
        bool granted;
    };
    const Case cases[] = {
        {"open refused", FileCall::open, EACCES, false},
        {"open not permitted", FileCall::open, EPERM, false},
        {"listing refused", FileCall::readdir, EACCES, false},
        {"gone", FileCall::open, ENOENT, true},
        {"input/output error", FileCall::open, EIO, true},
        {"listing failed otherwise", FileCall::readdir, EIO, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test::FaultyFileSystem faulty;
        faulty.fail(test.call, 1, test.error, true);
        // Installed per case and removed at the end of each turn. It is declared after the file
        // system it installs, so it is taken out before that object is destroyed.
        test::ScopedFileSystem installed(faulty);
        EXPECT_EQ(SettingsWindowController::homeTrashIsListable(), test.granted);
    }
    // With no fault installed the same folder lists normally, so the refusals above came from the
    // injected errors.
    EXPECT_TRUE(SettingsWindowController::homeTrashIsListable());
}

// Keeps the probe cheap for a full Trash: with 50 entries present it must stop after one and not
// read the whole folder.
TEST(SettingsAccessProbe, ReadsOneEntryOfALargeFolder)
{
    const FileURL files = Trash::current().locations().homeTrash.appendingPathComponent(std::string("files"), true);
    std::filesystem::create_directories(files.path());
    for (int i = 0; i < 50; ++i)
        std::filesystem::create_directory(files.path() + "/item " + std::to_string(i));
    test::FaultyFileSystem faulty;
    test::ScopedFileSystem installed(faulty);
    std::vector<std::string> names;
    const int fd = ::open(files.c_str(), O_RDONLY | O_DIRECTORY);
    // Asks for at most one name, which costs one readdir call.
    ASSERT_EQ(faulty.readDirectoryHead(fd, names, 1), 0);
    ::close(fd);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(SettingsWindowController::homeTrashIsListable());
    // One call from the direct read above and one from the probe make 2. Reading on through the 50
    // entries would raise the count.
    EXPECT_EQ(faulty.calls(FileCall::readdir), 2);
    // Clears the 50 items; the other tests that need this folder create it themselves.
    std::filesystem::remove_all(files.path());
}

} // namespace
} // namespace qs
