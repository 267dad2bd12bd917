/*
 * Exercises the path bar under a pane, its editable path field and the panel that describes the
 * selection, mostly through simulated clicks and keys on a launched pane. Crumbs are compared with
 * the folder chain computed for the same folder, and navigation is judged by the directory the
 * pane ends up showing. The fixture replaces the desktop's application list with one editor, so
 * the panel's last row is predictable. Work such as listing, proposals and detail reads finishes
 * later, so tests wait for a condition or settle the pane before they check. Crumbs and
 * controllers are looked up again after navigation, because the bar makes new buttons for a new
 * folder.
 */
#include "info/FileInfoReport.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TabGroup.h"
#include "terminal/TerminalSession.h"
#include "terminal/ThemedTerminalView.h"
#include "model/ICloudDrive.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "model/FileListNode.h"
#include "platform/desktop/DesktopApplications.h"
#include "support/FaultyFileSystem.h"
#include "support/LaidOutTexts.h"
#include "views/FileTableView.h"
#include "views/PathBarCrumbs.h"
#include "views/PathCrumbLayout.h"
#include "views/PathField.h"
#include "views/SelectionInfoView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// Turns URLs into plain strings so that a failed comparison prints readable paths.
std::vector<std::string> pathsOf(const std::vector<FileURL>& urls)
{
    std::vector<std::string> paths;
    for (const FileURL& url : urls)
        paths.push_back(url.path());
    return paths;
}

TEST(PathBarChainTest, TheChainStartsAtTheRootOrAtTheICloudDriveRoot)
{
    const test::TempDir home;
    // The iCloud root is derived from the home folder, so a temporary one stands in for the
    // user's. The setting is shared by the process and is undone on the last line of the test.
    ICloudDrive::setHomeForTesting(home.url());
    const std::string cloud = home / "Library/Mobile Documents/com~apple~CloudDocs";
    const std::string app = home / "Library/Mobile Documents/iCloud~com~example~Notes/Documents";
    struct Case {
        std::string folder;
        std::vector<std::string> chain;
    };
    // A path inside iCloud Drive does not begin at "/". It begins at the cloud root, and an app's
    // Documents folder hangs directly under that root although on disk it lies beside it, so
    // app/Drafts gives three crumbs.
    const Case cases[] = {
        {"/", {"/"}},
        {"/usr/share", {"/", "/usr", "/usr/share"}},
        {cloud + "/Work/Plans", {cloud, cloud + "/Work", cloud + "/Work/Plans"}},
        {app + "/Drafts", {cloud, app, app + "/Drafts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(pathsOf(PathBarCrumbs::folderChain(FileURL::fromPath(c.folder, true))), c.chain);
    }
    // An app's Documents folder is shown under the last part of its container's name, here Notes.
    // The second argument names the volume and is used for "/" alone of these two.
    EXPECT_EQ(PathBarCrumbs::crumbName(FileURL::fromPath(app, true), QStringLiteral("Data")), "Notes");
    EXPECT_EQ(PathBarCrumbs::crumbName(FileURL::fromPath(std::string("/"), true), QStringLiteral("Data")), "Data");
    ICloudDrive::setHomeForTesting(std::nullopt);
}

// A pane on Projects/{alpha/, Tool.app/, notes.txt, "<b>x<i>.txt"}.
class PathBarTest : public ::testing::Test {
protected:
    // The tree and the desktop entry are written first, then the application index is pointed at
    // them and reloaded, and the pane is launched last.
    PathBarTest()
    {
        temp.write("Projects/alpha/inner.txt", "x");
        temp.mkdir("Projects/Tool.app");
        temp.mkdir("Projects/apricot");
        temp.write("Projects/notes.txt", "hello");
        temp.write("Projects/<b>x<i>.txt", "bold");
        temp.mkdir("Projects/R&D");
        // The desktop's applications are those of the fixture alone: one for plain text.
        temp.write("share/applications/editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Plain Editor\nExec=/bin/true %F\nMimeType=text/plain;\n");
        DesktopApplications::shared().useFolders(
            DesktopApplicationIndex::Folders {{QString::fromStdString(temp / "share/applications")}, {}});
        DesktopApplications::shared().reload();
        launched = std::make_unique<test::LaunchedPane>(projects());
        // The index is read in the background. Without this wait a test could select a file before
        // any application is known and find no "Opens with" row.
        EXPECT_TRUE(QTest::qWaitFor([] { return !DesktopApplications::shared().isLoading(); }, 10000));
        launched->settle();
    }
    ~PathBarTest() override
    {
        // The pane goes before the shared application index gets its usual folders back, so no
        // live pane sees the switch.
        launched.reset();
        DesktopApplications::shared().useFolders(std::nullopt);
    }

    std::string projects() const { return temp / "Projects"; }
    BrowserWindowController& pane() { return launched->pane(); }

    // Collects the crumbs anew on each call, from the root to the shown folder. The pointers hold
    // only while the bar keeps these buttons, so callers ask again after showing another folder.
    std::vector<PathCrumbButton*> crumbs()
    {
        const QList<PathCrumbButton*> found = pane().pathBar->findChildren<PathCrumbButton*>();
        return {found.begin(), found.end()};
    }

    void select(const std::vector<std::string>& names)
    {
        // Matches names against the items the pane has loaded. A name that is not there is skipped
        // without a failure, and if none matches the selection is cleared.
        std::set<FileURL> urls;
        for (const std::string& name : names)
            for (const FileItem& item : pane().items)
                if (item.name == QString::fromStdString(name))
                    urls.insert(item.url);
        // Restoring nothing changes nothing: an empty selection is made by deselecting.
        if (urls.empty())
            pane().deselectAllViews();
        else
            pane().restoreSelection(urls);
        // Asks for the status and the panel to be brought up to date, then waits, since the file's
        // details are read after the call returns.
        pane().updateStatus();
        launched->settle();
    }

    const SelectionInfo& shownInfo()
    {
        // The function returns a reference, so the empty answer needs storage that outlives the
        // call. With nothing shown, callers see an empty title and no rows.
        static const SelectionInfo none;
        const auto& info = pane().selectionInfoView->info();
        return info ? *info : none;
    }

    std::vector<QString> labelsShown()
    {
        std::vector<QString> labels;
        for (const SelectionInfo::Row& row : shownInfo().rows)
            labels.push_back(row.label);
        return labels;
    }

    // Right-clicks the crumb where it is painted; answers the menu that opened.
    static QMenu* openCrumbMenu(PathCrumbButton* crumb)
    {
        test::user::rightClick(crumb, crumb->rect().center());
        return test::user::openMenu();
    }
    static void choose(QMenu* menu, const QString& title)
    {
        // A missing menu ends this helper but not the test that called it; the checks that follow
        // there then fail on the result.
        ASSERT_TRUE(menu);
        EXPECT_TRUE(test::user::chooseMenuRow(menu, title)) << title.toStdString();
        test::user::deliver();
    }
    // Clicks the list row of that name where it is painted.
    void clickRow(const QString& name)
    {
        FileTableView* table = pane().table;
        // Walks the rows until the name matches and clicks at the vertical middle of that row, 40
        // pixels from its left edge. Rows without a node are passed over.
        for (int row = 0; row < table->numberOfRows(); ++row) {
            const auto* node = static_cast<const FileListNode*>(table->itemAtRow(row));
            if (!node || node->item.name != name)
                continue;
            const QRect painted = table->rectOfRow(row);
            test::user::click(table->viewport(), QPoint(painted.left() + 40, painted.center().y()));
            return;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    static bool rowEnabled(QMenu* menu, const QString& title)
    {
        // A row that is absent counts as not enabled, so a false answer alone does not prove that
        // the row is in the menu.
        const std::optional<test::user::MenuRow> row = test::user::menuRow(menu, title);
        return row && row->enabled;
    }

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PathBarTest, CrumbsNameEveryEnclosingFolderAndOnlyTheLastIsSemibold)
{
    const std::vector<PathCrumbButton*> shown = crumbs();
    // The expected crumbs come from the chain function tested above, because the temporary
    // folder's depth differs between machines.
    const std::vector<FileURL> chain = PathBarCrumbs::folderChain(FileURL::fromPath(projects(), true));
    ASSERT_EQ(shown.size(), chain.size());
    // Chevrons stand between crumbs, so there is one fewer than there are folders.
    EXPECT_EQ(pane().pathBar->findChildren<QLabel*>(QStringLiteral("crumbChevron")).size(), chain.size() - 1);
    for (size_t index = 0; index < shown.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shown[index]->folder.path(), chain[index].path());
        EXPECT_EQ(shown[index]->font().pixelSize(), 11);
        // Compares two truth values, so it fails both when the last crumb is not semibold and when
        // an earlier one is.
        EXPECT_EQ(shown[index]->font().weight() == QFont::DemiBold, index + 1 == shown.size());
    }
    EXPECT_EQ(shown.back()->text(), "Projects");

    // A name with an ampersand reads as it is.
    launched->show(projects() + "/R&D");
    // In a Qt button's text a single ampersand marks a shortcut letter and is not drawn, so it has
    // to be doubled. The accessible name is not parsed that way and keeps the plain form.
    EXPECT_EQ(crumbs().back()->text(), "R&&D");
    EXPECT_EQ(crumbs().back()->accessibleName(), "R&D");
    launched->show(projects());
    const std::vector<PathCrumbButton*> again = crumbs();
    ASSERT_EQ(again.size(), chain.size());
    // The crumb before the last is the parent of Projects, the temporary folder itself.
    again[again.size() - 2]->click();
    launched->settle();
    EXPECT_EQ(pane().directory.path(), temp.path());
    EXPECT_EQ(crumbs().back()->text(), QString::fromStdString(fs::path(temp.path()).filename().string()));
}

TEST_F(PathBarTest, ClickingTheLastCrumbReentersTheShownFolder)
{
    // The folder is already on show, so entering it again has to leave the pane where it is.
    crumbs().back()->click();
    launched->settle();
    EXPECT_EQ(pane().directory.path(), projects());
}

TEST_F(PathBarTest, EveryRowOfACrumbMenuActsOnThatCrumbsFolder)
{
    // Installed by address while it lives on the stack, so it is uninstalled as soon as the copied
    // path has been checked, well before the test ends.
    FakePasteboard pasteboard;
    Pasteboard::install(&pasteboard);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const FileURL parent = FileURL::fromPath(temp.path(), true);
    const QString parentName = parent.lastPathComponentDisplay();
    // A function rather than a stored pointer: the crumb is looked up for each menu, so a bar
    // rebuilt in between does no harm.
    auto parentCrumb = [&] { return crumbs()[crumbs().size() - 2]; };
    // A reference to the delegate's own list, so its size can be watched as panes open: 2 after
    // the new window, 3 after the reveal, 4 after the new tab.
    auto& controllers = launched->delegate->controllers;

    // A right-click opens the crumb's menu and nothing else: the crumbs stay, no path is typed.
    QMenu* menu = openCrumbMenu(parentCrumb());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(pane().pathField->isHidden());
    EXPECT_TRUE(pane().pathBar->isVisible());
    EXPECT_EQ(test::user::menuTitles(menu), QStringList({"Copy \"" + parentName + "\" as Pathname", "Show in Enclosing Folder",
                                                "Open in Terminal", "Open in New Tab", "Open in New Window", "Add to Sidebar"}));
    // This menu was opened only to read its titles and has to be closed before the next
    // right-click opens another.
    test::user::closeMenus();
    launched->settle();

    choose(openCrumbMenu(parentCrumb()), "Copy \"" + parentName + "\" as Pathname");
    // The menu title shows the folder's display name, but what is copied is the full path.
    EXPECT_EQ(pasteboard.string(), QString::fromStdString(temp.path()));
    Pasteboard::install(nullptr);

    choose(openCrumbMenu(parentCrumb()), "Open in New Window");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controllers.size() == 2; }, 10000));
    launched->settle();
    EXPECT_EQ(controllers[1]->directory.path(), temp.path());
    // A separate tab group is what tells a new window from a new tab; the last check of this test
    // expects the opposite.
    EXPECT_NE(controllers[1]->window()->tabGroup(), pane().window()->tabGroup());

    // Without another file viewer, Reveal opens a window of ours at the parent, the folder
    // selected.
    choose(openCrumbMenu(crumbs().back()), "Show in Enclosing Folder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controllers.size() == 3; }, 10000));
    launched->settle();
    EXPECT_EQ(controllers[2]->directory.path(), temp.path());
    EXPECT_EQ(pathsOf(controllers[2]->selectedURLs()), std::vector<std::string> {projects()});

    choose(openCrumbMenu(parentCrumb()), "Open in Terminal");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().terminals.terminalSession != nullptr; }, 10000));
    EXPECT_TRUE(pane().terminalVisible);
    // A session may report no directory. The fallback is an empty URL, so that case fails the
    // comparison instead of throwing.
    EXPECT_EQ(pane().terminals.terminalSession->directory().value_or(FileURL()).path(), temp.path());

    choose(openCrumbMenu(parentCrumb()), "Add to Sidebar");
    launched->settle();
    EXPECT_TRUE(std::any_of(pane().favoriteItems.begin(), pane().favoriteItems.end(),
        [&](const SidebarItem& item) { return item.url.path() == temp.path(); }));
    // The crumbs made next show that folder's Add to Sidebar disabled.
    launched->show(projects());
    // The parent is a favourite by now, so adding it again is not offered. The check on "Open in
    // New Tab" shows that the menu as a whole is not disabled.
    QMenu* again = openCrumbMenu(parentCrumb());
    ASSERT_TRUE(again);
    EXPECT_FALSE(rowEnabled(again, "Add to Sidebar"));
    EXPECT_TRUE(rowEnabled(again, "Open in New Tab"));
    test::user::closeMenus();
    launched->settle();

    choose(openCrumbMenu(parentCrumb()), "Open in New Tab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controllers.size() == 4; }, 10000));
    launched->settle();
    EXPECT_EQ(controllers[3]->directory.path(), temp.path());
    EXPECT_EQ(controllers[3]->window()->tabGroup(), pane().window()->tabGroup());
}

TEST_F(PathBarTest, ACrumbIsDrawnPlainAgainOnceItsMenuCloses)
{
    PathCrumbButton* crumb = crumbs()[crumbs().size() - 2];
    // Taken before the menu opens, as the reference for how the crumb looks with neither hover nor
    // press.
    const QImage plain = crumb->grab().toImage();
    QMenu* menu = openCrumbMenu(crumb);
    ASSERT_TRUE(menu);
    // The pointer leaves the crumb for the menu's rows while the menu holds it, then the menu
    // closes.
    QCursor::setPos(menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).center()));
    test::user::closeMenus();
    launched->settle();
    // The crumb must have learned that the pointer left while the menu held it. If it still
    // counted as hovered, it could be drawn highlighted and the images would differ.
    EXPECT_FALSE(crumb->underMouse());
    EXPECT_EQ(crumb->grab().toImage(), plain);
}

// A file of the shown folder that changes has the folder read again, and leaves the crumbs, and
// a crumb's open menu, as they were: none of the crumbs' folders changed.
TEST_F(PathBarTest, ACrumbsOpenMenuStaysOpenWhileAFileOfTheShownFolderChanges)
{
    PathCrumbButton* crumb = crumbs()[crumbs().size() - 2];
    // The guarded pointer turns null if the menu is deleted, so the check further down can tell a
    // closed or destroyed menu from an open one without touching freed memory.
    const QPointer<QMenu> menu = openCrumbMenu(crumb);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->isVisible());
    temp.write("Projects/arrived.txt", "new");
    // Nothing asks for a refresh here: the pane has to notice the new file by itself, and its
    // arrival in items proves that the folder was read again.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(pane().items.begin(), pane().items.end(),
            [](const FileItem& item) { return item.name == QStringLiteral("arrived.txt"); });
    }, 10000));
    launched->settle();
    EXPECT_TRUE(menu && menu->isVisible()) << "the menu closed as the folder was read again";
    // The same button object must still be in the bar. A rebuilt bar would have new buttons even
    // if they looked alike, and would take the open menu with it.
    EXPECT_EQ(crumbs()[crumbs().size() - 2], crumb);
    test::user::closeMenus();
}

TEST_F(PathBarTest, AMiddlePressOnACrumbNeitherNavigatesNorTypesAPath)
{
    launched->show(projects() + "/alpha");
    // From alpha, the crumb before the last is Projects. A press taken for a click would go there,
    // and one passed on to the bar behind it would start editing the path.
    PathCrumbButton* crumb = crumbs()[crumbs().size() - 2];
    test::user::click(crumb, crumb->rect().center(), Qt::MiddleButton);
    launched->settle();
    EXPECT_TRUE(pane().pathField->isHidden());
    EXPECT_TRUE(pane().pathBar->isVisible());
    EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
}

TEST_F(PathBarTest, TypingAPathProposesEntriesAndCommittingShowsThatFolder)
{
    // The bar's background, just after the last crumb.
    QWidget* bar = pane().pathBar;
    // Twenty pixels to the right of the last crumb there is only the bar itself, and a click there
    // turns the crumbs into the text field.
    const QPoint background(crumbs().back()->geometry().right() + 20, bar->height() / 2);
    test::user::click(bar, background);
    PathField* field = pane().pathField;
    ASSERT_TRUE(!field->isHidden());
    EXPECT_FALSE(!pane().pathBar->isHidden());
    EXPECT_EQ(field->text(), QString::fromStdString(projects()));
    // The whole path starts out selected, so typing replaces it. Pressing End first, as below,
    // keeps it and adds to it.
    EXPECT_EQ(field->selectedText(), field->text());

    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "/a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->proposalsShowing(); }, 10000));
    // The text now ends in "/a", so of the entries in Projects the two that begin with an a are
    // proposed, and notes.txt is not.
    EXPECT_EQ(field->proposals(), QStringList({"alpha", "apricot"}));

    // Escape with the list open ends the typing.
    QTest::keyClick(field->proposalList(), Qt::Key_Escape);
    EXPECT_FALSE(!field->isHidden());
    EXPECT_TRUE(!pane().pathBar->isHidden());
    EXPECT_EQ(pane().directory.path(), projects());

    // A relative path lists its folder inside the shown folder, as committing it would go there.
    test::user::click(bar, background);
    // The text is selected again as editing starts, so one Backspace empties the field before the
    // relative path is typed.
    test::user::key(Qt::Key_Backspace);
    test::user::type(QStringLiteral("alpha/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->proposalsShowing(); }, 10000));
    EXPECT_EQ(field->proposals(), QStringList({"inner.txt"}));
    QTest::keyClick(field->proposalList(), Qt::Key_Escape);

    // Edit Path twice keeps what was typed.
    pane().editPath();
    // Editing is already under way here. The second request goes through the action name, and it
    // must not reset the text to the shown folder.
    field->setText(QString::fromStdString(projects() + "/alp"));
    EXPECT_TRUE(pane().tryToPerform(QStringLiteral("editPath"), nullptr));
    EXPECT_EQ(field->text(), QString::fromStdString(projects() + "/alp"));
    // The blanks are trimmed and the rest is taken relative to the shown folder, so this leads to
    // Projects/alpha.
    field->setText(QStringLiteral("  alpha "));
    QTest::keyClick(field, Qt::Key_Return);
    launched->settle();
    EXPECT_FALSE(!field->isHidden());
    EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
    EXPECT_EQ(crumbs().back()->text(), "alpha");
}

// Return commits what was typed also while the proposals show with none of them chosen, in
// the window as the user has it: Ctrl+L, typing, then Return (and the keypad's Enter).
TEST_F(PathBarTest, ReturnWithTheProposalsShownAndNoneChosenGoesToTheTypedFolder)
{
    PathField* field = pane().pathField;
    QWidget* window = pane().window()->tabGroup();
    // Keys are sent to whatever has the focus, and the typing below names no widget, so the window
    // has to be active first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Starts from the file list, so Ctrl+L is received there and not by a field that already has
    // the focus.
    pane().window()->makeFirstResponder(pane().currentFileView());
    for (const Qt::Key commit : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(commit == Qt::Key_Return ? "Return" : "Enter");
        launched->show(projects());
        test::user::key(Qt::Key_L, Qt::ControlModifier, window);
        ASSERT_FALSE(field->isHidden());
        test::user::key(Qt::Key_End);
        test::user::type(QStringLiteral("/alpha"));
        // Waits for the exact list as well as for its showing. While typing passes "/a" both alpha
        // and apricot fit, so a list that is merely visible could still be the earlier one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->proposalsShowing() && field->proposals() == QStringList {"alpha"}; }, 10000))
            << field->proposals().join(QLatin1Char('|')).toStdString();
        const auto* list = qobject_cast<QAbstractItemView*>(field->proposalList());
        ASSERT_TRUE(list);
        // With a current row, Return would take that proposal. Here none is current, so what
        // follows tests the typed text alone.
        EXPECT_FALSE(list->currentIndex().isValid()) << "no proposal is chosen";
        // The keypad's Enter arrives with the keypad modifier, so a test for "no modifiers" in the
        // key handling would miss it.
        test::user::key(commit, commit == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        launched->settle();
        EXPECT_TRUE(field->isHidden());
        EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
    }
}

// Blanks typed after a path go, whether the path continues the text the field began with or
// replaces it.
TEST_F(PathBarTest, ReturnTrimsBlanksTypedAroundAPathAsTypedOrContinued)
{
    PathField* field = pane().pathField;
    QWidget* window = pane().window()->tabGroup();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Both ways of typing end at the same folder. In the second there are blanks in front as well,
    // so trimming at the end alone would not do.
    const struct {
        const char* what;
        bool continues;
        QString typed;
    } cases[] = {
        {"continuing the starting folder", true, QStringLiteral("/alpha   ")},
        {"typed afresh", false, QStringLiteral("  ") + QString::fromStdString(projects()) + QStringLiteral("/alpha  ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launched->show(projects());
        // A path that leads nowhere would be reported in a sheet. Comparing counts before and
        // after shows that none came up, whatever had been presented earlier.
        const size_t sheets = launched->sheets.presented().size();
        QWidget* bar = pane().pathBar;
        test::user::click(bar, QPoint(crumbs().back()->geometry().right() + 20, bar->height() / 2));
        ASSERT_FALSE(field->isHidden());
        // Without End, the typed text would replace the selected path instead of continuing it.
        if (c.continues)
            test::user::key(Qt::Key_End);
        test::user::type(c.typed);
        test::user::key(Qt::Key_Return);
        launched->settle();
        EXPECT_TRUE(field->isHidden());
        EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
        EXPECT_EQ(launched->sheets.presented().size(), sheets) << "no folder was missing";
    }
}

TEST_F(PathBarTest, EveryNameRoundTripsThroughThePathFieldAndItsProposals)
{
    // Blanks at a name's ends and bytes that are not UTF-8 come back as the folder's own bytes:
    // from the text the field starts with, from a proposal taken with Down and Return, and from
    // one taken with Down and Tab and typed on from.
    const std::string names[] = {"a ", " a", "x\xff"};
    // Each name gets a parent folder of its own, Odd0 to Odd2, so one case's proposals cannot
    // include another case's folder.
    for (size_t index = 0; index < std::size(names); ++index) {
        const std::string& name = names[index];
        SCOPED_TRACE("\"" + name + "\"");
        const std::string parent = temp / ("Odd" + std::to_string(index));
        const std::string folder = parent + "/" + name;
        fs::create_directories(folder + "/in");
        // The byte 0xff is not valid UTF-8, so that name has no exact form as text. The field
        // works with this display form, and the checks on the directory compare the original
        // bytes.
        const QString shownName = FileURL::fromPath(folder, true).lastPathComponentDisplay();
        PathField* field = pane().pathField;
        const size_t sheets = launched->sheets.presented().size();
        // The assertion leaves only this lambda. If the field did not open, the test goes on and
        // fails at the checks that follow.
        const auto editPath = [&] {
            test::user::key(Qt::Key_L, Qt::ControlModifier, pane().window()->tabGroup());
            ASSERT_FALSE(field->isHidden());
        };
        // Proposals arrive after the typing, so this waits for the exact list and, when the time
        // runs out, prints what was there instead.
        const auto proposalsShow = [&](const QStringList& expected) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return field->proposalsShowing() && field->proposals() == expected; }, 10000))
                << field->proposals().join(QLatin1Char('|')).toStdString();
        };

        launched->show(folder);
        editPath();
        // Return without any change: the text the field was given has to lead back to the very
        // folder it came from, blanks and odd bytes included.
        test::user::key(Qt::Key_Return);
        launched->settle();
        EXPECT_TRUE(field->isHidden());
        EXPECT_EQ(pane().directory.path(), folder) << "the starting text";

        // A proposal is taken with Return, which commits it, or with Tab, which leaves it in
        // the field to type on from.
        const struct {
            const char* what;
            Qt::Key take;
            std::string shown;
        } takings[] = {
            {"a proposal taken with Return", Qt::Key_Return, folder},
            {"typed on from a proposal taken with Tab", Qt::Key_Tab, folder + "/in"},
        };
        // Return commits the proposal and ends at the folder itself. Tab only fills it in, so the
        // loop types a slash and takes a second proposal, ending one level deeper in "in".
        for (const auto& taking : takings) {
            SCOPED_TRACE(taking.what);
            launched->show(parent);
            editPath();
            test::user::key(Qt::Key_End);
            test::user::type(QStringLiteral("/"));
            // The odd folder is the sole entry of its parent, so Down is sure to pick it.
            proposalsShow({shownName});
            test::user::key(Qt::Key_Down);
            test::user::key(taking.take);
            if (taking.take == Qt::Key_Tab) {
                EXPECT_TRUE(field->hasFocus()) << "Tab takes the proposal and stays";
                // The field holds the display form while a proposal is taken, yet going on from
                // there must still reach the folder with the original bytes.
                EXPECT_EQ(field->text(), QString::fromStdString(parent) + "/" + shownName);
                test::user::type(QStringLiteral("/"));
                proposalsShow({QStringLiteral("in")});
                test::user::key(Qt::Key_Down);
                test::user::key(Qt::Key_Return);
            }
            launched->settle();
            EXPECT_TRUE(field->isHidden());
            EXPECT_EQ(pane().directory.path(), taking.shown);
        }
        EXPECT_EQ(launched->sheets.presented().size(), sheets) << "no folder was missing";
    }
}

TEST_F(PathBarTest, GoToFolderNavigatesToTheTextAsTyped)
{
    struct Case {
        QString text;
        QString button;
        std::string expected;
    };
    // The order matters, as each case starts where the last one ended. The first two stay in
    // Projects, so "alpha" can be resolved there; the absolute path then leads back from alpha
    // before the last case leaves the tree.
    const Case cases[] = {
        {"", "Go", projects()},
        {"alpha", "Cancel", projects()},
        {"alpha", "Go", projects() + "/alpha"},
        {QString::fromStdString(projects()), "Go", projects()},
        // Another account's home is looked up off the main thread.
        {"~root", "Go", "/root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.button.toStdString());
        pane().showGoToFolder();
        // The sheet just asked for is the newest one presented. Its text field is the alert's
        // accessory, which the fake lets the test fill in before a button is answered.
        const Alert& alert = launched->sheets.presented().back().alert;
        EXPECT_EQ(alert.messageText, "Go to Folder");
        auto* field = qobject_cast<QLineEdit*>(alert.accessory.data());
        ASSERT_TRUE(field);
        field->setText(c.text);
        ASSERT_TRUE(launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(c.button)));
        launched->settle();
        // An empty text confirmed with Go and a real name followed by Cancel both leave the folder
        // as it was.
        EXPECT_EQ(pane().directory.path(), c.expected);
    }

    // A path being typed in the bar gives way: the crumbs show the folder gone to.
    launched->show(projects());
    QWidget* bar = pane().pathBar;
    test::user::click(bar, QPoint(crumbs().back()->geometry().right() + 20, bar->height() / 2));
    ASSERT_FALSE(pane().pathField->isHidden());
    pane().showGoToFolder();
    // This runs while the path field is open. Going to the folder has to end that editing too, not
    // just change the directory underneath it.
    qobject_cast<QLineEdit*>(launched->sheets.presented().back().alert.accessory.data())->setText(QStringLiteral("alpha"));
    ASSERT_TRUE(launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("Go"))));
    launched->settle();
    EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
    EXPECT_TRUE(pane().pathField->isHidden());
    EXPECT_FALSE(pane().pathBar->isHidden());
    EXPECT_EQ(crumbs().back()->text(), "alpha");
}


TEST_F(PathBarTest, TheSelectionPanelDescribesOneItemSeveralAndNone)
{
    select({"notes.txt"});
    ASSERT_TRUE(!pane().selectionInfoPanel->isHidden());
    EXPECT_EQ(shownInfo().title, "notes.txt");
    // The label order is relied on elsewhere: another test reads Permissions as row 4, counting
    // from 0.
    EXPECT_EQ(labelsShown(), (std::vector<QString> {"Kind", "Size", "Created", "Modified", "Permissions", "Owner", "Opens with"}));
    EXPECT_EQ(shownInfo().rows.back().value, "Plain Editor");

    select({"<b>x<i>.txt"});
    // The file name contains what looks like markup. It has to appear letter for letter and not be
    // taken for rich text.
    EXPECT_EQ(pane().selectionInfoView->titleText(), "<b>x<i>.txt");

    select({"notes.txt", "alpha"});
    // With several items the title becomes a count and the subtitle splits it by type: one file
    // and one folder here.
    EXPECT_EQ(shownInfo().title, "2 Items");
    EXPECT_EQ(shownInfo().subtitle, "1 file, 1 folder");

    select({"Tool.app"});
    EXPECT_EQ(shownInfo().title, "Tool.app");
    // Tool.app is a directory, but it is described as an item of its own and not as a volume,
    // whose rows would include Format.
    const std::vector<QString> packageLabels = labelsShown();
    EXPECT_EQ(std::count(packageLabels.begin(), packageLabels.end(), QStringLiteral("Format")), 0);

    select({});
    // With nothing selected the panel is hidden as a whole, rather than left in place empty.
    EXPECT_FALSE(!pane().selectionInfoPanel->isHidden());
}

TEST_F(PathBarTest, EveryLabelAndValueOfTheSelectionPanelShowsWholeInItsRow)
{
    TabGroup* window = pane().window()->tabGroup();
    // The tall window leaves room for the seven rows below the panel's cap; at a height of 360 the
    // cap is reached, so both layouts are covered.
    for (const QSize size : {QSize(1080, 700), QSize(900, 360)}) {
        SCOPED_TRACE(size.height());
        window->resize(size);
        clickRow(QStringLiteral("notes.txt"));
        launched->settle();
        ASSERT_EQ(labelsShown().size(), 7u);
        const SelectionInfoView& view = *pane().selectionInfoView;
        const QRect shown = view.visibleRegion().boundingRect();
        const std::vector<QLabel*> labels = view.rowLabels();
        for (size_t row = 0; row < labels.size(); ++row) {
            const QLabel* label = labels[row];
            const QLabel* value = view.valueLabels()[row];
            SCOPED_TRACE(label->text().toStdString());
            // Measures the text in the label's own font against the space inside its margins, so a
            // label that had to be cut is found without comparing pictures.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
            // Values may wrap. heightForWidth gives the height the text needs at its present
            // width, so a smaller real height means that a line is missing.
            EXPECT_GE(value->height(), value->heightForWidth(value->width())) << "a wrapped line is cut";
            EXPECT_LE(value->geometry().right(), view.width());
            if (row + 1 < labels.size()) {
                EXPECT_LE(value->geometry().bottom(), view.valueLabels()[row + 1]->geometry().top()) << "rows overlap";
            }
        }
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(test::textLayoutFaults(*window), std::vector<std::string> {});

        // Below its cap of half the sidebar the panel is as tall as its rows, the last one
        // whole, with no scroll bar; at the cap it scrolls.
        const QScrollArea* area = pane().selectionInfoPanel->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        // The allowance of one pixel covers the rounding when the sidebar's height is halved.
        const bool capped = pane().selectionInfoPanel->height() >= pane().sidebarContainer->height() / 2 - 1;
        EXPECT_EQ(capped, size.height() == 360);
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), capped);
        if (!capped) {
            const QLabel* last = view.valueLabels().back();
            EXPECT_EQ(last->text(), "Plain Editor");
            // The last value sits in the scrolled content, so its position is mapped into the
            // viewport before asking whether it can be seen in full.
            EXPECT_TRUE(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())));
        }
    }
}

TEST_F(PathBarTest, WithTheDiskHeldTheSelectionPanelNamesTheNewItemAtOnce)
{
    // Starts from a fully described item, so the name shown during the hold has to be a change and
    // details left over from notes.txt would be noticed.
    clickRow(QStringLiteral("notes.txt"));
    launched->settle();
    ASSERT_EQ(pane().selectionInfoView->titleText(), "notes.txt");
    ASSERT_FALSE(labelsShown().empty());

    test::FaultyFileSystem slow;
    // Declared after the file system it installs, so it goes out of scope first and is uninstalled
    // while that object still exists.
    test::ScopedFileSystem installed(slow);
    // The hold covers the calls a detail read depends on. The limit of ten seconds keeps a failing
    // test from hanging for good.
    slow.hold({FileCall::stat, FileCall::open, FileCall::getxattr, FileCall::readdir}, std::chrono::seconds(10));
    clickRow(QStringLiteral("<b>x<i>.txt"));
    // Handles the events that are pending and does not wait for the read, which cannot finish
    // while the hold lasts.
    QCoreApplication::processEvents();
    // What the pane holds shows while the read waits: the name, its kind, size and date.
    EXPECT_EQ(pane().selectionInfoView->titleText(), "<b>x<i>.txt");
    EXPECT_EQ(shownInfo().rows.front().label, "Kind");
    const std::vector<QString> heldLabels = labelsShown();
    // The owner can be learned only from the held read, so its row must be missing for now; Kind
    // comes from what the pane already has.
    EXPECT_EQ(std::count(heldLabels.begin(), heldLabels.end(), QStringLiteral("Owner")), 0);
    clickRow(QStringLiteral("alpha"));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane().selectionInfoView->titleText(), "alpha");
    // The two counts belong together: some calls did wait, so the hold was effective, yet none of
    // them waited on the thread that set it up.
    EXPECT_GT(slow.heldCalls(), 0);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    // The rest follows once the disk answers.
    slow.release();
    launched->settle();
    // Two reads were waiting by now. The late answer for the earlier file must not replace the
    // description of alpha, which was selected last.
    EXPECT_EQ(pane().selectionInfoView->titleText(), "alpha");
    // A folder has neither a Size row nor an "Opens with" row.
    EXPECT_EQ(labelsShown(), (std::vector<QString> {"Kind", "Created", "Modified", "Permissions", "Owner"}));
}

TEST_F(PathBarTest, TheSelectionPanelNamesTheApplicationOnceTheDesktopEntriesAreRead)
{
    // Selected while the entries are being read again: the row comes when they are.
    temp.write("share/applications/editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Better Editor\nExec=/bin/true %F\nMimeType=text/plain;\n");
    DesktopApplications::shared().reload();
    // The reload returns before the entries are read. Without this state the test would not show
    // that the row is added later, after the file was selected.
    ASSERT_TRUE(DesktopApplications::shared().isLoading());
    clickRow(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !DesktopApplications::shared().isLoading(); }, 10000));
    launched->settle();
    EXPECT_EQ(labelsShown().back(), "Opens with");
    // The new name shows that the entry was read again, as the fixture's first version said "Plain
    // Editor".
    EXPECT_EQ(shownInfo().rows.back().value, "Better Editor");
    // A folder opens with nothing.
    clickRow(QStringLiteral("alpha"));
    launched->settle();
    EXPECT_NE(labelsShown().back(), "Opens with");
}

TEST_F(PathBarTest, AKindSearchsBarShowsWhatIsSearched)
{
    QLineEdit& field = *pane().searchFieldRef;
    pane().window()->tabGroup()->activateWindow();
    // The suggestions depend on the field having the focus, which in turn needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane().window()->tabGroup()));
    test::user::click(&field);
    ASSERT_TRUE(field.hasFocus());
    test::user::type(QStringLiteral("ima"));
    ASSERT_TRUE(pane().searchSuggestions.isVisible());
    // The last row is the kind, Images in this folder.
    test::user::key(Qt::Key_Up);
    test::user::key(Qt::Key_Return);
    launched->settle();
    ASSERT_EQ(pane().location.kind(), Location::Kind::search);
    // The expected text is also taken from the query itself, so the bar and the query's own
    // description cannot drift apart.
    const QString described = pane().location.searchQuery()->description();
    EXPECT_EQ(described, QStringLiteral("Images — Projects"));
    auto* text = pane().pathBar->findChild<QLabel*>(QStringLiteral("queryText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), described);
    EXPECT_TRUE(text->isVisible());
    // A search has no chain of enclosing folders, so the text takes the place of the crumbs
    // instead of standing beside them.
    EXPECT_TRUE(crumbs().empty());
}

TEST_F(PathBarTest, ADeepFolderKeepsItsLastCrumbsInViewAndLeavesOutTheFirst)
{
    // A hundred levels of 38 characters: about 3,900 characters of path.
    std::string deep = temp.path();
    for (int level = 0; level < 100; ++level) {
        std::string number = std::to_string(level);
        // Pads the number with zeros to three digits, so 7 becomes 007 and each level's name has
        // the same length.
        number.insert(0, 3 - number.size(), '0');
        deep += "/level-" + number + "-abcdefghijklmnopqrstuvwxyzabc";
    }
    std::filesystem::create_directories(deep);
    launched->show(deep);
    const std::vector<PathCrumbButton*> shown = crumbs();
    // Crumbs that do not fit are still made and merely hidden, so the count equals the full chain.
    ASSERT_EQ(shown.size(), PathBarCrumbs::folderChain(FileURL::fromPath(deep, true)).size());
    QWidget* bar = pane().pathBar;
    ASSERT_GT(bar->width(), 100);
    // The shown folder's crumb is whole and inside the bar; the root's is left out.
    PathCrumbButton* last = shown.back();
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(last->text(), "level-099-abcdefghijklmnopqrstuvwxyzabc");
    EXPECT_TRUE(bar->rect().contains(last->geometry()));
    EXPECT_FALSE(shown.front()->isVisible());
    // Shown crumbs run without a gap up to the last one, each inside the bar.
    size_t firstShown = shown.size() - 1;
    while (firstShown > 0 && shown[firstShown - 1]->isVisible())
        --firstShown;
    EXPECT_LT(firstShown, shown.size() - 1) << "only the last crumb fits";
    for (size_t index = firstShown; index < shown.size(); ++index)
        EXPECT_TRUE(bar->rect().contains(shown[index]->geometry())) << index;
    // Together with the loop above this rules out a gap: before the run's first crumb, no other
    // crumb may be visible.
    for (size_t index = 0; index < firstShown; ++index)
        EXPECT_FALSE(shown[index]->isVisible()) << index;

    // A crumb whose name alone is wider than the bar shows it shortened in the middle.
    pane().window()->tabGroup()->resize(420, pane().window()->tabGroup()->height());
    // The name is 200 times w and a closing z. The z tells the two ways of shortening apart: it
    // survives when the middle is left out and is lost when the end is cut.
    const std::string wide = temp.mkdir("Projects/" + std::string(200, 'w') + "z");
    launched->show(wide);
    QCoreApplication::processEvents();
    PathCrumbButton* named = crumbs().back();
    EXPECT_TRUE(named->isVisible());
    EXPECT_TRUE(bar->rect().contains(named->geometry()));
    // U+2026 is the single ellipsis character, the mark of a shortened text. The full name stays
    // available as the accessible name.
    EXPECT_TRUE(named->text().contains(QChar(0x2026)));
    EXPECT_TRUE(named->text().endsWith(QLatin1Char('z')));
    EXPECT_EQ(named->accessibleName(), QString::fromStdString(std::string(200, 'w') + "z"));
}

TEST_F(PathBarTest, WithTheSidebarHiddenThePanelStaysHidden)
{
    select({"notes.txt"});
    ASSERT_FALSE(pane().selectionInfoPanel->isHidden());
    // Sets the flag directly instead of hiding the sidebar, so the panel is not removed along with
    // it and must decide by the flag when the selection is next described.
    pane().sidebarVisible = false;
    select({"notes.txt", "alpha"});
    EXPECT_TRUE(pane().selectionInfoPanel->isHidden());
}

TEST_F(PathBarTest, ChangingAFileOrItsModeMakesTheNextRefreshReadItsDetailsAgain)
{
    select({"notes.txt"});
    // The number of reads after the first description is the baseline. An update with the file
    // unchanged must not add to it.
    const int reads = pane().selectionInfo.detailReads;
    pane().updateStatus();
    launched->settle();
    EXPECT_EQ(pane().selectionInfo.detailReads, reads);

    // A change of mode leaves the modification time as it was, so a check of that time and the
    // size alone would keep the old permissions on show.
    ASSERT_EQ(::chmod((projects() + "/notes.txt").c_str(), 0600), 0);
    pane().updateStatus();
    launched->settle();
    EXPECT_EQ(pane().selectionInfo.detailReads, reads + 1);
    // Row 4 is Permissions, after Kind, Size, Created and Modified. Mode 0600 is read and write
    // for the owner alone, written as rw-------.
    EXPECT_EQ(pane().selectionInfoView->info()->rows[4].value, "rw-------");

    // The first entry is the access time and the second the modification time. Both are set to a
    // moment long past, which is sure to differ from that of a file just written.
    const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes((projects() + "/notes.txt").c_str(), times), 0);
    pane().updateStatus();
    launched->settle();
    EXPECT_EQ(pane().selectionInfo.detailReads, reads + 2);
}

TEST_F(PathBarTest, AVolumeRootIsDescribedByItsVolume)
{
    // Which of these folders is a mount with a readable capacity depends on the system, so the
    // first that answers is used and the test is skipped if none does.
    std::optional<std::string> mountPoint;
    for (const char* candidate : {"/dev/shm", "/dev", "/run"})
        if (FileInfoReport::Facts::readVolume(FileURL::fromPath(std::string(candidate), true))) {
            mountPoint = candidate;
            break;
        }
    if (!mountPoint)
        GTEST_SKIP() << "no mounted folder with a capacity here";
    const fs::path point(*mountPoint);
    // A volume is described when it is selected in the folder around it. For /dev/shm the pane
    // shows /dev and selects shm; for /dev it shows "/" and selects dev.
    launched->show(point.parent_path().string());
    select({point.filename().string()});
    // These rows describe the volume and replace those of an ordinary folder: there are no dates,
    // no permissions and no owner.
    EXPECT_EQ(labelsShown(), (std::vector<QString> {"Kind", "Format", "Capacity", "Available", "Used"}));
}

} // namespace
} // namespace qs
