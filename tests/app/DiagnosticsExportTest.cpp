/*
 * Runs the diagnostics export from AppDelegate::exportDiagnostics to the bytes on disk. A report
 * is built in the background and presented in an alert; answering Save asks for a location, and
 * the file is then written in the background, with a second alert if that fails. The fixture
 * replaces the alert presenter, the report builder and the save location, and a test that wants
 * the real builder or the real save panel undoes that one replacement. Background work has to be
 * drained and events processed before each check, since results come back through the event loop.
 */
#include "app/AppDelegate.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Tasks.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"
#include "update/AppUpdateChecker.h"
#include "support/UserInput.h"
#include "platform/appkit/FileChooserDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qs {
namespace {

using Answer = FakeSheetPresenter::Answer;

// Export Diagnostics with no window open, a report builder that shows what it was given,
// and a save location the test chooses.
class DiagnosticsExportTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    DiagnosticsExportTest()
    {
        SheetPresenter::install(&sheets);
        // The log entries and the date are ignored, so the text depends on the environment alone
        // and can be compared whole. The boolean prints as a digit, hence "hidden 1" in the
        // expectations, and the accented letter and tick show up a wrong encoding.
        app.diagnosticReportBuilder = [](const DiagnosticEnvironment& environment,
                                          const std::vector<OperationLog::Entry>&, const QDateTime&) {
            return QStringLiteral("windows %1, hidden %2 — café ✓\nline two\n")
                .arg(environment.windows)
                .arg(environment.showsHiddenFiles);
        };
        // Stands in for the save panel: it notes the suggested path, copies the report text out of
        // the first alert presented and answers with saveTo, which is an empty optional unless the
        // test sets it.
        app.chooseSaveLocation = [this](const QString& suggested) -> std::optional<QString> {
            suggestions << suggested;
            // The text is read while the alert still shows it.
            if (auto* view = qobject_cast<QPlainTextEdit*>(sheets.presented().front().alert.accessory.data()))
                shownText = view->toPlainText();
            return saveTo;
        };
    }
    // The presenter is uninstalled in the destructor's body, before the members go, so the
    // installed pointer does not outlast the sheets object.
    ~DiagnosticsExportTest() override { SheetPresenter::install(nullptr); }

    // Carries one export through to its end, or to an open save panel when chooseSaveLocation is
    // null. A failed ASSERT in here leaves only this helper, so the calling test goes on to its
    // own checks.
    void exportAnswering(const QString& button)
    {
        app.exportDiagnostics();
        // The report is made in the background and shown when it arrives.
        Tasks::shared().waitForDone();
        // Waiting for the task is not enough: its result is handed to the main thread as an event,
        // and the alert exists only once that event has run.
        QCoreApplication::processEvents();
        ASSERT_TRUE(sheets.respond(nullptr, Answer::button(button)));
        // The file is written in the background; its failure comes back on the main thread.
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
    }

    test::TempDir temp;
    FakeSheetPresenter sheets;
    AppDelegate app;
    std::optional<QString> saveTo;
    QStringList suggestions;
    QString shownText;
};

TEST_F(DiagnosticsExportTest, TheReportShowsWithoutAWindowAndSavesAsShown)
{
    saveTo = QString::fromStdString(temp.path() + "/report.txt");
    exportAnswering(QStringLiteral("Save…"));

    // A failed save would have presented a second alert, so a count of one also says that the
    // write succeeded.
    ASSERT_EQ(sheets.presented().size(), 1u);
    const FakeSheetPresenter::Presented& shown = sheets.presented()[0];
    EXPECT_FALSE(shown.hadWindow) << "application-modal without a window";
    EXPECT_EQ(shown.alert.messageText, QStringLiteral("Export Diagnostics"));
    EXPECT_EQ(shown.alert.buttons, (QStringList{QStringLiteral("Save…"), QStringLiteral("Cancel")}));
    ASSERT_EQ(suggestions.size(), 1);
    EXPECT_TRUE(suggestions.front().endsWith(QStringLiteral("/Quillery Diagnostics.txt")));
    EXPECT_EQ(shownText, QStringLiteral("windows 0, hidden 1 — café ✓\nline two\n"));

    QFile saved(*saveTo);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared as bytes, so a changed encoding or line ending fails here although the text might
    // look the same.
    EXPECT_EQ(saved.readAll(), shownText.toUtf8());
}

TEST_F(DiagnosticsExportTest, TheSavePanelStartsInDocumentsOrElseInHome)
{
    // Never the process's working folder.
    const std::filesystem::path documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    // This has to stay an ASSERT placed before remove_all: it stops the test before anything
    // outside the home folder could be deleted. Searching backwards from position 0 makes rfind a
    // test for the prefix.
    ASSERT_EQ(documents.string().rfind(QDir::homePath().toStdString() + "/", 0), 0u) << "inside the test's own home";
    std::filesystem::remove_all(documents);
    // The first export finds no documents folder and suggests the home folder; the second runs
    // after the folder is back. saveTo stays unset, so only the suggestions matter.
    exportAnswering(QStringLiteral("Save…"));
    std::filesystem::create_directories(documents);
    exportAnswering(QStringLiteral("Save…"));
    EXPECT_EQ(suggestions, (QStringList{QDir::home().filePath(QStringLiteral("Quillery Diagnostics.txt")),
                               QDir(QString::fromStdString(documents.string())).filePath(QStringLiteral("Quillery Diagnostics.txt"))}));
}

TEST_F(DiagnosticsExportTest, AFailedSaveShowsItsErrorAndLeavesNoFile)
{
    // A folder in the path that is a file cannot be written, whoever runs the test.
    std::ofstream(temp.path() + "/notAFolder") << "x";
    // The parent of report.txt is a regular file, so opening the path fails for the kind of its
    // parent and not for permissions, which would not stop root.
    saveTo = QString::fromStdString(temp.path() + "/notAFolder/report.txt");
    exportAnswering(QStringLiteral("Save…"));
    ASSERT_EQ(sheets.presented().size(), 2u);
    EXPECT_FALSE(sheets.presented()[1].hadWindow);
    // It says what did not happen and where, then the system's reason.
    const Alert& failed = sheets.presented()[1].alert;
    EXPECT_EQ(failed.messageText, QStringLiteral("The diagnostic report was not saved"));
    EXPECT_TRUE(failed.informativeText.startsWith(QStringLiteral("It could not be written to \u201C") + *saveTo
                                                  + QStringLiteral("\u201D: ")))
        << failed.informativeText.toStdString();
    // The fixed words with empty quotes plus the length of the path make up exactly the prefix
    // checked above. Being longer than that means that some reason follows the colon.
    EXPECT_GT(failed.informativeText.size(), QStringLiteral("It could not be written to \u201C\u201D: ").size() + saveTo->size());
    EXPECT_FALSE(std::filesystem::exists(temp.path() + "/notAFolder/report.txt"));
}

TEST_F(DiagnosticsExportTest, TheProgramsReportOfACopyWithoutAnUpdateSourceSaysSo)
{
    // The program's own report, of a copy that was not installed (as the tests' is): without an
    // update source, while the stored setting still says to check.
    ASSERT_FALSE(app.updates->settings().hasSource());
    // With the stored setting on, the "off" expected below can only come from the absent source,
    // not from the setting.
    app.updates->defaults().set(AppUpdateChecker::checksKey, true);
    // The fixture's stub gives way to the builder a new AppDelegate starts with. That AppDelegate
    // is a temporary, gone by the end of this statement, so the builder runs later without it.
    app.diagnosticReportBuilder = AppDelegate().diagnosticReportBuilder;
    saveTo = QString::fromStdString(temp.path() + "/report.txt");
    exportAnswering(QStringLiteral("Save…"));
    EXPECT_TRUE(shownText.contains(
        QStringLiteral("\n  Update source: none, this copy was not installed (an install gives one)\n"
                       "  Automatic update checks: off\n")))
        << shownText.toStdString();
}

TEST_F(DiagnosticsExportTest, TypingAFifosOrProcsPathIntoTheSavePanelReadsNothingOnTheGuiThread)
{
    // The save panel itself: a FIFO blocks whoever opens it to read, as /proc/kmsg does.
    app.chooseSaveLocation = nullptr;
    const std::string fifo = temp.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With no chooseSaveLocation the export opens the real panel and returns while it is still
    // showing, which lets the test find it among the top-level widgets.
    exportAnswering(QStringLiteral("Save…"));
    FileChooserDialog* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* chooser = qobject_cast<FileChooserDialog*>(top); chooser && chooser->isVisible())
            panel = chooser;
    ASSERT_TRUE(panel);
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("name"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Quillery Diagnostics.txt"));
    // Selecting everything first makes the typed text replace what the field holds, be it the
    // suggested name or the path before.
    const auto typeInto = [&](const QString& text) {
        field->selectAll();
        test::user::type(text, panel);
    };

    // Each path typed a key at a time, then opened: the folder is listed in the background.
    for (const std::string& folder : {std::string("/proc"), temp.path()}) {
        SCOPED_TRACE(folder);
        typeInto(QString::fromStdString(folder) + QStringLiteral("/"));
        test::user::key(Qt::Key_Return, {}, panel);
        // Both conditions are needed: the panel may not be listing yet just after the key, and its
        // folder alone does not say that the entries have arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isListing() && panel->folder().path() == folder; }));
    }
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("entries"));
    ASSERT_TRUE(list);
    // The FIFO appears as an entry, so listing its folder did not need to open it.
    EXPECT_EQ(list->findItems(QStringLiteral("pipe"), Qt::MatchExactly).size(), 1);
    typeInto(QString::fromStdString(fifo));
    QTest::qWait(100); // the panel has had its turns with the path in the field

    test::user::key(Qt::Key_Escape, {}, panel);
    Tasks::shared().waitForDone();
    QCoreApplication::processEvents();
    // The one alert is the report itself; a failed write would have added another.
    EXPECT_EQ(sheets.presented().size(), 1u) << "nothing was saved, nothing failed";
}

// The report goes where the panel says: at a path typed into its field, and into a folder chosen
// in its list by the folder's own bytes.
TEST_F(DiagnosticsExportTest, TheReportIsSavedAtATypedPathAndInAFolderWhoseNameIsNotUtf8)
{
    app.chooseSaveLocation = nullptr;
    const std::string rw = temp.mkdir("rw");
    // The literal is split because "d" is a hexadecimal digit and would otherwise be read as part
    // of the \xfe escape. The bytes FF and FE never occur in valid UTF-8, so this name cannot
    // survive a round trip through QString.
    const std::string odd = temp.mkdir("raw\xff\xfe" "dir");
    const QByteArray report = QStringLiteral("windows 0, hidden 1 — café ✓\nline two\n").toUtf8();
    // Only a visible chooser counts, so the second call does not return the first panel once that
    // has closed.
    const auto openPanel = [&]() -> FileChooserDialog* {
        exportAnswering(QStringLiteral("Save…"));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* chooser = qobject_cast<FileChooserDialog*>(top); chooser && chooser->isVisible())
                return chooser;
        return nullptr;
    };
    const auto typeInto = [](FileChooserDialog* panel, const QString& text) {
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("name"));
        test::user::click(field);
        field->selectAll();
        test::user::type(text, panel);
        test::user::key(Qt::Key_Return, {}, panel);
    };

    FileChooserDialog* panel = openPanel();
    ASSERT_TRUE(panel);
    typeInto(panel, QString::fromStdString(rw + "/diag.txt"));
    // The file can exist before its contents are complete, so the tasks are drained before it is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(rw + "/diag.txt"); }));
    Tasks::shared().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::readFile(rw + "/diag.txt"), report.toStdString());

    panel = openPanel();
    ASSERT_TRUE(panel);
    typeInto(panel, QString::fromStdString(temp.path() + "/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isListing() && panel->folder().path() == temp.path(); }));
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("entries"));
    // Each of the two undecodable bytes is shown as one U+FFFD, so the row's text no longer names
    // the folder on disk.
    const QList<QListWidgetItem*> rows = list->findItems(QStringLiteral("raw\uFFFD\uFFFDdir"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    test::user::doubleClickRow(list, list->indexFromItem(rows.front()));
    // The comparison is with the original bytes: a panel that rebuilt the path from the row's text
    // would never arrive here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isListing() && panel->folder().path() == odd; }));
    // A bare name is taken relative to the folder shown, so the odd bytes need not pass through
    // the text field.
    typeInto(panel, QStringLiteral("diag.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(odd + "/diag.txt"); }));
    Tasks::shared().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::readFile(odd + "/diag.txt"), report.toStdString());
    EXPECT_EQ(sheets.presented().size(), 2u) << "the report twice, and no failure";
}

TEST_F(DiagnosticsExportTest, CancelSavesNothingAndTheItemWaitsForABuilder)
{
    exportAnswering(QStringLiteral("Cancel"));
    // No suggestion was recorded, so Cancel ended the export before a location was asked for.
    EXPECT_TRUE(suggestions.isEmpty());
    EXPECT_TRUE(app.validate(QStringLiteral("exportDiagnostics"), nullptr));

    app.diagnosticReportBuilder = nullptr;
    EXPECT_FALSE(app.validate(QStringLiteral("exportDiagnostics"), nullptr));
    // Called directly, past the disabled item: without a builder nothing is presented, and the
    // count stays at the one alert from the cancelled export.
    app.exportDiagnostics();
    EXPECT_EQ(sheets.presented().size(), 1u);
}

} // namespace
} // namespace qs

namespace qs {

// Does without the fixture, so the builder under test is the one AppDelegate sets up itself.
TEST(DiagnosticsExportStandard, TheProgramsOwnReportIsPluggedInAndEnabled)
{
    AppDelegate app;
    ASSERT_TRUE(app.diagnosticReportBuilder);
    EXPECT_TRUE(app.validate(QStringLiteral("exportDiagnostics"), nullptr));
    DiagnosticEnvironment environment;
    environment.windows = 4;
    environment.showsHiddenFiles = false;
    const QString report = app.diagnosticReportBuilder(environment, {}, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(report.startsWith(QStringLiteral("Maplecot Quillery diagnostic report\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n  Windows open: 4\n  Shows hidden files: no\n")));
    // The empty list of log entries gives the line "none", directly before the closing section.
    EXPECT_TRUE(report.contains(QStringLiteral("\n  none\n\nNot included: ")));
}

} // namespace qs
