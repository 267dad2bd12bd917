/*
 * Runs the pane's Open With commands against desktop entries written into a temporary folder. The
 * fixture writes the entries, points the shared DesktopApplications at them, waits until they are
 * indexed and then hands each test a launched pane. The tests read the built menu or sheet, then
 * either let a real script record its arguments or catch the launch in a fake launcher.
 * DesktopApplications is one object for the whole process, so what the fixture sets on it is taken
 * back in the destructor.
 */
#include "app/BrowserWindowController.h"
#include "platform/desktop/DesktopApplications.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>

namespace qs {
namespace {

// Handles events until the reload is finished, for at most 2000 rounds so that a stuck load fails
// rather than hangs. It is a function of its own because ASSERT macros need a void function and
// can't be used in a constructor. A fatal failure here, while the fixture is being built, makes
// GoogleTest skip the test body.
void waitForApplicationIndex()
{
    DesktopApplications::shared().reload();
    for (int round = 0; round < 2000 && DesktopApplications::shared().isLoading(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    ASSERT_FALSE(DesktopApplications::shared().isLoading());
}

// A pane over a folder, with the desktop's applications read from fixture folders only: three
// applications for text files (one a script that records its arguments), one hidden.
class PaneOpenWithTest : public ::testing::Test {
protected:
    // The comma expression writes the fixture's files just before the pane is launched. By then
    // temp, work and recorder exist, being declared earlier, so makeFixture can fill the work
    // folder and assign recorder.
    PaneOpenWithTest()
        : work(temp.mkdir("work"))
        , launched((makeFixture(), work))
    {
        // The first list holds application folders, the second the mimeapps.list files. The
        // fixture makes the etc folder but writes no such file, so the associations come from the
        // MimeType keys alone.
        DesktopApplications::shared().useFolders(DesktopApplicationIndex::Folders {
            {QString::fromStdString(temp / "share/applications")}, {QString::fromStdString(temp / "etc/mimeapps.list")}});
        waitForApplicationIndex();
    }
    ~PaneOpenWithTest() override
    {
        // A launcher installed by a test is a local of the test body and is gone by now, so the
        // shared object must not keep its address.
        DesktopApplications::shared().installLauncher(nullptr);
        // Ends the override, so that later tests in this process don't index this fixture's
        // folders.
        DesktopApplications::shared().useFolders(std::nullopt);
    }

    void makeFixture()
    {
        temp.mkdir("etc");
        // The first argument is the output file; each further one is appended with a NUL after it,
        // which keeps spaces and quotes in a name unambiguous. Writing to a .part file and
        // renaming it at the end means the output exists only once it is complete, so a test can
        // wait for it to appear. Without further arguments no .part file is made and nothing
        // appears.
        recorder = temp.write("bin/record-arguments",
            "#!/bin/sh\n"
            "out=\"$1\"; shift\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n"
            "mv \"$out.part\" \"$out\"\n");
        ::chmod(recorder.c_str(), 0755);
        auto entry = [&](const std::string& file, const std::string& keys) {
            temp.write("share/applications/" + file, "[Desktop Entry]\nType=Application\n" + keys);
        };
        // As plain strings "App 10" sorts before "App 9"; the tests expect 9 before 10, which
        // shows that numbers in names are compared by value.
        entry("app10.desktop", "Name=App 10\nExec=/bin/true %F\nMimeType=text/plain;\n");
        entry("app9.desktop", "Name=App 9\nExec=/bin/true %F\nMimeType=text/plain;\n");
        // One solid colour, so that a single pixel tells whether this icon was loaded, even after
        // scaling.
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::darkGreen);
        temp.mkdir("icons");
        ASSERT_TRUE(icon.save(QString::fromStdString(temp / "icons/recorder.png")));
        // The output path stands before %F, so it becomes the script's first argument and the
        // opened files follow it.
        entry("recorder.desktop", "Name=Recorder\nExec=" + recorder + " " + (temp / "arguments")
                                      + " %F\nMimeType=text/plain;\nIcon=" + (temp / "icons/recorder.png") + "\n");
        // Claims text files like the others, so only Hidden=true can keep it out of the lists.
        entry("secret.desktop", "Name=Secret\nExec=/bin/true %F\nHidden=true\nMimeType=text/plain;\n");
        // The second name would create a file "x" if a shell ever expanded it; the third has an
        // ending that none of the entries covers.
        for (const std::string& name : {std::string("notes.txt"), std::string("a \"b\" $(touch x).txt"),
                 std::string("data.unknownkind")})
            temp.write("work/" + name, "x");
    }
    BrowserWindowController& pane() { return launched.pane(); }
    FileURL workItem(const std::string& name) const { return FileURL::fromPath(work + "/" + name); }
    QStringList titles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* item : menu->actions())
            titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return titles;
    }
    // Shows the folder again before selecting. A failed check leaves only this helper, not the
    // calling test.
    void select(const std::string& name)
    {
        launched.show(work, false);
        pane().restoreSelection({workItem(name)});
        ASSERT_EQ(pane().selectedURLs().size(), 1u);
    }

    // The order of these members matters: work lies inside temp, and launched comes last because
    // its initializer runs makeFixture, which uses the others.
    test::TempDir temp;
    std::string work;
    std::string recorder;
    test::LaunchedPane launched;
};

TEST_F(PaneOpenWithTest, ListsTheApplicationsOfTheFirstItemByNameWithoutHiddenOnes)
{
    // The first item decides: notes.txt brings its three applications although nothing opens the
    // second item.
    std::unique_ptr<QMenu> menu(pane().buildOpenWithSubmenu({workItem("notes.txt"), workItem("data.unknownkind")}, nullptr));
    EXPECT_EQ(titles(menu.get()), (QStringList {QStringLiteral("App 9"), QStringLiteral("App 10"),
                                      QStringLiteral("Recorder"), QStringLiteral("-"), QStringLiteral("Other…")}));

    // The same unknown item alone gives a disabled placeholder, while "Other…" stays on offer.
    std::unique_ptr<QMenu> none(pane().buildOpenWithSubmenu({workItem("data.unknownkind")}, nullptr));
    EXPECT_EQ(titles(none.get()),
        (QStringList {QStringLiteral("No Applications Available"), QStringLiteral("-"), QStringLiteral("Other…")}));
    EXPECT_FALSE(none->actions().front()->isEnabled());

    // A folder is a folder whatever its name says.
    temp.mkdir("work/folder.txt");
    // Shown again so that the folder just made is listed and can be selected. Its .txt ending
    // would bring the text applications if the name decided.
    launched.show(work, false);
    pane().restoreSelection({FileURL::fromPath(work + "/folder.txt", true)});
    ASSERT_EQ(pane().selectedURLs().size(), 1u);
    std::unique_ptr<QMenu> folder(pane().buildOpenWithSubmenu(pane().selectedURLs(), nullptr));
    EXPECT_EQ(titles(folder.get()).front(), QStringLiteral("No Applications Available"));

    // Without items the menu has no entries at all, not even "Other…".
    std::unique_ptr<QMenu> empty(pane().buildOpenWithSubmenu({}, nullptr));
    EXPECT_TRUE(empty->actions().isEmpty());
}

// The menu opens at once; the applications' icons are read in the background and show when
// they arrive.
TEST_F(PaneOpenWithTest, ApplicationIconsArriveAfterTheMenuOpens)
{
    // No events are handled between building the menu and the first icon check, so that check sees
    // the menu as it opens; settle then lets the icon arrive.
    std::unique_ptr<QMenu> menu(pane().buildOpenWithSubmenu({workItem("notes.txt")}, nullptr));
    QAction* recorderItem = nullptr;
    for (QAction* item : menu->actions())
        if (item->text() == QStringLiteral("Recorder"))
            recorderItem = item;
    ASSERT_TRUE(recorderItem);
    EXPECT_TRUE(recorderItem->icon().isNull());
    launched.settle();
    ASSERT_FALSE(recorderItem->icon().isNull());
    EXPECT_EQ(recorderItem->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::darkGreen));
}

// Takes the whole path a user would: context menu, Open With submenu, then a real process, since
// no fake launcher is installed here.
TEST_F(PaneOpenWithTest, AFileNamedWithShellSyntaxReachesTheApplicationAsOneArgument)
{
    const std::string name = "a \"b\" $(touch x).txt";
    select(name);
    // Fills the context menu for the current selection; its entries are looked up only after this.
    pane().menuNeedsUpdate(pane().contextMenu);
    QMenu* openWith = nullptr;
    for (QAction* item : pane().contextMenu->actions())
        if (item->text() == QStringLiteral("Open With"))
            openWith = item->menu();
    ASSERT_TRUE(openWith);
    QAction* recorderItem = nullptr;
    for (QAction* item : openWith->actions())
        if (item->text() == QStringLiteral("Recorder"))
            recorderItem = item;
    ASSERT_TRUE(recorderItem);
    ASSERT_TRUE(recorderItem->isEnabled());
    recorderItem->trigger();

    // Waits up to about ten seconds, 1000 rounds of 10 ms, for the script's final rename.
    const std::string arguments = temp / "arguments";
    for (int round = 0; round < 1000 && !std::filesystem::exists(arguments); ++round)
        QTest::qWait(10);
    ASSERT_TRUE(std::filesystem::exists(arguments));
    // One path and one NUL mean one argument. Split at its spaces, the file name alone would have
    // arrived as four pieces, each with its own NUL.
    EXPECT_EQ(test::readFile(arguments), work + "/" + name + std::string(1, '\0'));
    // A shell running the substitution would have left "x" in its current folder, so both likely
    // folders are checked.
    EXPECT_FALSE(std::filesystem::exists(work + "/x"));
    EXPECT_FALSE(std::filesystem::exists(QDir::currentPath().toStdString() + "/x"));
}

TEST_F(PaneOpenWithTest, OtherOffersEveryApplicationInASheet)
{
    // Records the command lines instead of starting programs.
    FakeWorkspaceLauncher launcher;
    DesktopApplications::shared().installLauncher(&launcher);
    select("notes.txt");
    pane().openWithOther();
    const Alert* sheet = launched.sheets.showingAlert(pane().window());
    ASSERT_TRUE(sheet);
    auto* list = qobject_cast<QListWidget*>(sheet->accessory.data());
    ASSERT_TRUE(list);
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    EXPECT_EQ(names, (QStringList {QStringLiteral("App 9"), QStringLiteral("App 10"), QStringLiteral("Recorder")}));
    // Row 2 is Recorder, the one entry with a fixed argument before the file.
    list->setCurrentRow(2);
    ASSERT_TRUE(launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("Open"))));
    ASSERT_EQ(launcher.launched.size(), 1u);
    // The Exec line became separate arguments, with %F replaced by the selected file's path.
    EXPECT_EQ(launcher.launched.front(),
        (std::vector<std::string> {recorder, temp / "arguments", work + "/notes.txt"}));

    // Cancel starts nothing; an empty selection shows no sheet.
    pane().openWithOther();
    ASSERT_TRUE(launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("Cancel"))));
    EXPECT_EQ(launcher.launched.size(), 1u);
    pane().deselectAllViews();
    pane().openWithOther();
    EXPECT_FALSE(launched.sheets.showingAlert(pane().window()));
}

// The entry is written after the index was loaded and reload is not called, so it can be found
// only if the change of the folder is noticed. The index is fetched anew in each round, and qWait
// handles the events that bring the update.
TEST_F(PaneOpenWithTest, AnApplicationInstalledLaterIsListedOnceTheFolderChanges)
{
    temp.write("share/applications/later.desktop",
        "[Desktop Entry]\nType=Application\nName=Later\nExec=/bin/true %F\nMimeType=text/plain;\n");
    auto lists = [&] {
        for (const DesktopEntry& entry : DesktopApplications::shared().index()->allApplications())
            if (entry.name == QStringLiteral("Later"))
                return true;
        return false;
    };
    for (int round = 0; round < 1000 && !lists(); ++round)
        QTest::qWait(10);
    EXPECT_TRUE(lists());
}

} // namespace
} // namespace qs
