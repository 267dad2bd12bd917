#include "info/FileInfoReport.h"
#include "model/ICloudDrive.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/PathBarCrumbs.h"
#include "views/PathField.h"
#include "views/SelectionInfoView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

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
    ICloudDrive::setHomeForTesting(home.url());
    const std::string cloud = home / "Library/Mobile Documents/com~apple~CloudDocs";
    const std::string app = home / "Library/Mobile Documents/iCloud~com~example~Notes/Documents";
    struct Case {
        std::string folder;
        std::vector<std::string> chain;
    };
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
    EXPECT_EQ(PathBarCrumbs::crumbName(FileURL::fromPath(app, true), std::nullopt), "Notes");
    EXPECT_EQ(PathBarCrumbs::crumbName(FileURL::fromPath(std::string("/"), true), std::nullopt), "Computer");
    EXPECT_EQ(PathBarCrumbs::crumbName(FileURL::fromPath(std::string("/"), true), QStringLiteral("Data")), "Data");
    ICloudDrive::setHomeForTesting(std::nullopt);
}

// A pane on Projects/{alpha/, Tool.app/, notes.txt, "<b>x<i>.txt"}.
class PathBarTest : public ::testing::Test {
protected:
    PathBarTest()
    {
        temp.write("Projects/alpha/inner.txt", "x");
        temp.mkdir("Projects/Tool.app");
        temp.mkdir("Projects/apricot");
        temp.write("Projects/notes.txt", "hello");
        temp.write("Projects/<b>x<i>.txt", "bold");
        temp.mkdir("Projects/R&D");
        launched = std::make_unique<test::LaunchedPane>(projects());
    }

    std::string projects() const { return temp / "Projects"; }
    BrowserWindowController& pane() { return launched->pane(); }

    std::vector<PathCrumbButton*> crumbs()
    {
        const QList<PathCrumbButton*> found = pane().pathBar->findChildren<PathCrumbButton*>();
        return {found.begin(), found.end()};
    }

    void select(const std::vector<std::string>& names)
    {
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
        pane().updateStatus();
        launched->settle();
    }

    const SelectionInfo& shownInfo()
    {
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

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PathBarTest, CrumbsNameEveryEnclosingFolderAndOnlyTheLastIsSemibold)
{
    const std::vector<PathCrumbButton*> shown = crumbs();
    const std::vector<FileURL> chain = PathBarCrumbs::folderChain(FileURL::fromPath(projects(), true));
    ASSERT_EQ(shown.size(), chain.size());
    EXPECT_EQ(pane().pathBar->findChildren<QLabel*>(QStringLiteral("crumbChevron")).size(), chain.size() - 1);
    for (size_t index = 0; index < shown.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shown[index]->folder.path(), chain[index].path());
        EXPECT_EQ(shown[index]->font().pointSize(), 11);
        EXPECT_EQ(shown[index]->font().weight() == QFont::DemiBold, index + 1 == shown.size());
    }
    EXPECT_EQ(shown.back()->text(), "Projects");

    // A name with an ampersand reads as it is.
    launched->show(projects() + "/R&D");
    EXPECT_EQ(crumbs().back()->text(), "R&&D");
    EXPECT_EQ(crumbs().back()->accessibleName(), "R&D");
    launched->show(projects());
    const std::vector<PathCrumbButton*> again = crumbs();
    ASSERT_EQ(again.size(), chain.size());
    again[again.size() - 2]->click();
    launched->settle();
    EXPECT_EQ(pane().directory.path(), temp.path());
    EXPECT_EQ(crumbs().back()->text(), QString::fromStdString(fs::path(temp.path()).filename().string()));
}

TEST_F(PathBarTest, ClickingTheLastCrumbReentersTheShownFolder)
{
    crumbs().back()->click();
    launched->settle();
    EXPECT_EQ(pane().directory.path(), projects());
}

TEST_F(PathBarTest, ACrumbMenuOffersOnlyTheCommandsSomeoneAnswers)
{
    // Add to Sidebar is disabled on a favourite's crumb.
    pane().setActionHandler(QStringLiteral("addCrumbToSidebar:"), [](QObject*) { });
    pane().favoriteItems.push_back(SidebarItem {QStringLiteral("Projects"), QStringLiteral("folder"),
        FileURL::fromPath(projects(), true)});
    pane().updatePathBar();
    QMenu* last = pane().crumbMenu(crumbs().back()->folder, QStringLiteral("Projects"));
    QMenu* parent = pane().crumbMenu(crumbs()[crumbs().size() - 2]->folder, QStringLiteral("tmp"));
    QStringList titles;
    for (QAction* action : last->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, QStringList({"Copy \"Projects\" as Pathname", "Show in Enclosing Folder", "-", "Open in Terminal",
                          "Open in New Tab", "Open in New Window", "-", "Add to Sidebar"}));
    auto enabled = [](QMenu* menu, const QString& title) {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action->isEnabled();
        return false;
    };
    EXPECT_FALSE(enabled(last, "Add to Sidebar"));
    EXPECT_TRUE(enabled(parent, "Add to Sidebar"));
    EXPECT_TRUE(enabled(last, "Show in Enclosing Folder"));
    // Nobody answers "Open in Terminal" yet.
    EXPECT_EQ(enabled(last, "Open in Terminal"), pane().respondsInChain(QStringLiteral("openCrumbInTerminal:")));
    delete last;
    delete parent;
}

TEST_F(PathBarTest, RevealingACrumbWithoutAnotherFileViewerOpensAWindowAtItsParent)
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    pane().revealCrumbInFinder(FileURL::fromPath(projects(), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launched->delegate->controllers.size() == 2; }, 10000));
    launched->settle();
    BrowserWindowController& shown = *launched->delegate->controllers.back();
    EXPECT_EQ(shown.directory.path(), temp.path());
    const std::vector<FileURL> selected = shown.selectedURLs();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front().path(), projects());
}

TEST_F(PathBarTest, TypingAPathProposesEntriesAndCommittingShowsThatFolder)
{
    auto* bar = static_cast<QWidget*>(pane().pathBar->parentWidget());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
    PathField* field = pane().pathField;
    ASSERT_TRUE(!field->isHidden());
    EXPECT_FALSE(!pane().pathBar->isHidden());
    EXPECT_EQ(field->text(), QString::fromStdString(projects()));
    EXPECT_EQ(field->selectedText(), field->text());

    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "/a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->proposalsShowing(); }, 10000));
    EXPECT_EQ(field->proposals(), QStringList({"alpha", "apricot"}));

    // Escape with the list open ends the typing.
    QTest::keyClick(field->proposalList(), Qt::Key_Escape);
    EXPECT_FALSE(!field->isHidden());
    EXPECT_TRUE(!pane().pathBar->isHidden());
    EXPECT_EQ(pane().directory.path(), projects());

    // Edit Path twice keeps what was typed.
    pane().editPath();
    field->setText(QString::fromStdString(projects() + "/alp"));
    EXPECT_TRUE(pane().tryToPerform(QStringLiteral("editPath"), nullptr));
    EXPECT_EQ(field->text(), QString::fromStdString(projects() + "/alp"));
    field->setText(QStringLiteral("  alpha "));
    QTest::keyClick(field, Qt::Key_Return);
    launched->settle();
    EXPECT_FALSE(!field->isHidden());
    EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
    EXPECT_EQ(crumbs().back()->text(), "alpha");
}

TEST_F(PathBarTest, GoToFolderNavigatesToTheTextAsTyped)
{
    struct Case {
        QString text;
        QString button;
        std::string expected;
    };
    const Case cases[] = {
        {"", "Go", projects()},
        {"alpha", "Cancel", projects()},
        {"alpha", "Go", projects() + "/alpha"},
        {QString::fromStdString(projects()), "Go", projects()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.button.toStdString());
        pane().showGoToFolder();
        const Alert& alert = launched->sheets.presented().back().alert;
        EXPECT_EQ(alert.messageText, "Go to Folder");
        auto* field = qobject_cast<QLineEdit*>(alert.accessory.data());
        ASSERT_TRUE(field);
        field->setText(c.text);
        ASSERT_TRUE(launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(c.button)));
        launched->settle();
        EXPECT_EQ(pane().directory.path(), c.expected);
    }
}

TEST_F(PathBarTest, TheSelectionPanelDescribesOneItemSeveralAndNone)
{
    select({"notes.txt"});
    ASSERT_TRUE(!pane().selectionInfoPanel->isHidden());
    EXPECT_EQ(shownInfo().title, "notes.txt");
    EXPECT_EQ(labelsShown(), (std::vector<QString> {"Kind", "Size", "Created", "Modified", "Permissions", "Owner"}));

    select({"<b>x<i>.txt"});
    EXPECT_EQ(pane().selectionInfoView->titleText(), "<b>x<i>.txt");

    select({"notes.txt", "alpha"});
    EXPECT_EQ(shownInfo().title, "2 Items");
    EXPECT_EQ(shownInfo().subtitle, "1 file, 1 folder");

    select({"Tool.app"});
    EXPECT_EQ(shownInfo().title, "Tool.app");
    const std::vector<QString> packageLabels = labelsShown();
    EXPECT_EQ(std::count(packageLabels.begin(), packageLabels.end(), QStringLiteral("Format")), 0);

    select({});
    EXPECT_FALSE(!pane().selectionInfoPanel->isHidden());
}

TEST_F(PathBarTest, WithTheSidebarHiddenThePanelStaysHidden)
{
    select({"notes.txt"});
    ASSERT_FALSE(pane().selectionInfoPanel->isHidden());
    pane().sidebarVisible = false;
    select({"notes.txt", "alpha"});
    EXPECT_TRUE(pane().selectionInfoPanel->isHidden());
}

TEST_F(PathBarTest, ChangingAFileOrItsModeMakesTheNextRefreshReadItsDetailsAgain)
{
    select({"notes.txt"});
    const int reads = pane().selectionInfo.detailReads;
    pane().updateStatus();
    launched->settle();
    EXPECT_EQ(pane().selectionInfo.detailReads, reads);

    ASSERT_EQ(::chmod((projects() + "/notes.txt").c_str(), 0600), 0);
    pane().updateStatus();
    launched->settle();
    EXPECT_EQ(pane().selectionInfo.detailReads, reads + 1);
    EXPECT_EQ(pane().selectionInfoView->info()->rows[4].value, "rw-------");

    const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes((projects() + "/notes.txt").c_str(), times), 0);
    pane().updateStatus();
    launched->settle();
    EXPECT_EQ(pane().selectionInfo.detailReads, reads + 2);
}

TEST_F(PathBarTest, AVolumeRootIsDescribedByItsVolume)
{
    std::optional<std::string> mountPoint;
    for (const char* candidate : {"/dev/shm", "/dev", "/run"})
        if (FileInfoReport::Facts::readVolume(FileURL::fromPath(std::string(candidate), true))) {
            mountPoint = candidate;
            break;
        }
    if (!mountPoint)
        GTEST_SKIP() << "no mounted folder with a capacity here";
    const fs::path point(*mountPoint);
    launched->show(point.parent_path().string());
    select({point.filename().string()});
    EXPECT_EQ(labelsShown(), (std::vector<QString> {"Kind", "Format", "Capacity", "Available", "Used"}));
}

} // namespace
} // namespace qs
