/*
 * Checks the Applications row of the sidebar against a made-up set of desktop entries, from a
 * click on the row to the command line that a double-click starts. The fixture points
 * XDG_DATA_DIRS at two temporary folders, writes the entries, drops the overlay folders read
 * earlier and then launches the pane, an order that lets the pane start out with the test's
 * applications. Launches end in a fake launcher that records argument lists. The first test works
 * through the pane and the second asks SystemApplications directly; both expect an entry in the
 * first data folder to hide one of the same file name in the second.
 */
#include "app/BrowserWindowController.h"
#include "model/IconCache.h"
#include "model/SystemApplications.h"
#include "platform/appkit/WorkspaceLauncher.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/appkit/OutlineView.h"
#include "search/SidebarNode.h"
#include "search/SidebarOutlineSource.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace qs {
namespace {

// An environment variable set for one test and given back after it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv(), which may invalidate the pointer getenv()
        // returned. A variable that was not set leaves before_ empty, so the destructor can tell
        // it from one set to an empty string.
        if (const char* before = std::getenv(name))
            before_ = before;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable()
    {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as a pointer, not copied, so the name has to outlive this object; a string literal
    // does.
    const char* name_;
    std::optional<std::string> before_;
};

// A fresh account on a machine without /Applications: the default sidebar, the user's own
// applications folder not made yet, and the system's applications in two folders of
// $XDG_DATA_DIRS, the first of which also holds an editor the second has too.
class ApplicationsFavorite : public ::testing::Test {
protected:
    ApplicationsFavorite()
    {
        const auto entry = [&](const std::string& file, const std::string& keys) {
            temp.write(file, "[Desktop Entry]\nType=Application\n" + keys);
        };
        QImage icon(32, 32, QImage::Format_ARGB32);
        // One flat colour, so that a single pixel is enough to recognise the icon later.
        icon.fill(Qt::darkGreen);
        temp.mkdir("icons");
        EXPECT_TRUE(icon.save(QString::fromStdString(temp / "icons/viewer.png")));
        entry("local/applications/viewer.desktop",
            "Name=Picture Viewer\nExec=/opt/viewer/bin/viewer --new %F\nIcon=" + (temp / "icons/viewer.png") + "\n");
        entry("local/applications/editor.desktop", "Name=Text Editor\nExec=/usr/bin/editor %U\n");
        // The same file name as the entry above but another Name and Exec, so the listing shows
        // which of the two folders won.
        entry("system/applications/editor.desktop", "Name=Older Editor\nExec=/usr/bin/old-editor %U\n");
        entry("system/applications/terminal.desktop", "Name=Terminal\nExec=/usr/bin/terminal\n");
        SystemApplications::setOverlaysForTesting(std::nullopt); // read again from the environment
        DesktopApplications::shared().installLauncher(&launcher);
        launched.emplace(std::string(std::getenv("HOME")));
        settle();
    }
    ~ApplicationsFavorite() override
    {
        // The pane goes while its launcher is still installed, and the launcher is uninstalled
        // before the member itself is destroyed. XDG_DATA_DIRS gets its old value back after this
        // body, when the members go. The user's folder lies outside temp and is removed here,
        // because the first test requires that it does not exist.
        launched.reset();
        DesktopApplications::shared().installLauncher(nullptr);
        SystemApplications::setOverlaysForTesting(std::nullopt);
        std::filesystem::remove_all(userFolder);
    }

    BrowserWindowController& pane() { return launched->pane(); }
    void settle()
    {
        // A listing started while the pane settles is waited for by the next round, so one pass
        // would not be enough for work that leads to more work.
        for (int round = 0; round < 3; ++round) {
            SidebarNode::listingTasks().waitForDone();
            launched->settle();
        }
    }
    std::vector<QString> shownNames()
    {
        std::vector<QString> names;
        for (const FileItem& item : pane().items)
            names.push_back(item.name);
        // Sorted, so the expected lists don't depend on the pane's order. Duplicates stay in, so a
        // name shown twice fails the comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir temp;
    // Uses temp and so has to be declared after it. Members are initialised before the
    // constructor's body, so the variable is set by the time the pane is launched there.
    ScopedEnvironmentVariable dataDirs {"XDG_DATA_DIRS", temp / "local" + ":" + temp / "system"};
    const std::string userFolder = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    FakeWorkspaceLauncher launcher;
    // Optional, so that the constructor can write the entries first and the destructor can end the
    // pane before the rest.
    std::optional<test::LaunchedPane> launched;
};

TEST_F(ApplicationsFavorite, TheRowShowsTheDesktopsApplicationsByNameAndOpeningOneStartsIt)
{
    ASSERT_FALSE(std::filesystem::exists("/Applications")) << "the machine this test is about has none";
    ASSERT_FALSE(std::filesystem::exists(userFolder));
    OutlineView& outline = *pane().sidebarOutline;
    int row = -1;
    for (int each = 0; each < outline.numberOfRows(); ++each)
        if (pane().sidebarSource->data(outline.itemAtRow(each), QString(), Qt::DisplayRole).toString()
            == QStringLiteral("Applications"))
            row = each;
    ASSERT_GE(row, 0) << "the default sidebar has the row";

    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.rectOfRow(row).center());
    settle();
    EXPECT_TRUE(launched->sheets.presented().empty()) << "no \"Cannot open folder\"";
    // The pane stands in the user's own folder although the entries shown lie in the two system
    // folders.
    EXPECT_EQ(pane().directory.path(), userFolder);
    // Each name once, the first folder's editor winning the second's.
    EXPECT_EQ(shownNames(), (std::vector<QString> {"Picture Viewer", "Terminal", "Text Editor"}));

    // The user's own entry wins over the system's of the same name, as the folder shows it.
    temp.write("user.desktop", "[Desktop Entry]\nType=Application\nName=My Editor\nExec=/home/me/editor %F\n");
    // Renamed into place complete, so the pane can't read a half-written entry. The rename needs
    // the folder to exist, which it did not before the row was opened.
    std::filesystem::rename(temp / "user.desktop", userFolder + "/editor.desktop");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shownNames() == std::vector<QString> {"My Editor", "Picture Viewer", "Terminal"};
    }, 10000));

    // Shown with the application's own icon.
    const FileURL viewer = FileURL::fromPath(temp / "local/applications/viewer.desktop");
    // This first result is dropped; the wait below asks again until the icon drawn is the entry's
    // own.
    IconCache::icon(viewer, FileIcons::ItemType::document);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage drawn = IconCache::icon(viewer, FileIcons::ItemType::document).pixmap(16, 16).toImage();
        return !drawn.isNull() && drawn.pixelColor(8, 8) == QColor(Qt::darkGreen);
    }, 10000));

    // Opening an entry starts its application, as Open With does: its Exec, never a shell.
    QAbstractItemView* view = test::shownFileView(pane());
    test::user::doubleClickRow(view, test::shownIndexNamed(pane(), QStringLiteral("Picture Viewer")));
    settle();
    ASSERT_EQ(launcher.launched.size(), 1u);
    // The %F of the Exec line stands for files to open. There are none here, so it leaves no
    // argument behind, not even an empty one.
    EXPECT_EQ(launcher.launched.front(), (std::vector<std::string> {"/opt/viewer/bin/viewer", "--new"}));
    EXPECT_TRUE(launched->workspace.opened.empty()) << "the entry file is not handed to the opener";
    EXPECT_TRUE(launched->sheets.presented().empty());
}

TEST_F(ApplicationsFavorite, ResolveAndCompletionNamesAgreeWithTheMergedListing)
{
    const FileURL user = FileURL::fromPath(userFolder, true);
    // The user's folder does not exist yet: resolving maps a name in it to the file that provides
    // the entry. Terminal is found in the second data folder, and the editor, which both have, in
    // the first.
    EXPECT_EQ(SystemApplications::resolve(user.appendingPathComponent(std::string("terminal.desktop"))).path(),
        temp / "system/applications/terminal.desktop");
    EXPECT_EQ(SystemApplications::resolve(user.appendingPathComponent(std::string("editor.desktop"))).path(),
        temp / "local/applications/editor.desktop");
    std::filesystem::create_directories(userFolder);
    auto names = SystemApplications::names(userFolder);
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    // Four files give three names, as editor.desktop counts once.
    EXPECT_EQ(*names, (std::vector<std::string> {"editor.desktop", "terminal.desktop", "viewer.desktop"}));
}

} // namespace
} // namespace qs
