#include "platform/appkit/Window.h"
#include "support/DeepTree.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/UserInput.h"
#include "views/FileCollectionView.h"
#include "views/FileIconItem.h"
#include "views/FileListCell.h"
#include "views/PathBarCrumbs.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace qs {
namespace {

// A pane at a folder below 40 levels of a 120-byte name: its path is past the 4,096 bytes the
// kernel takes whole. The folder is "shelf" (a short name, so that its crumb fits beside its
// child's), holding child/{grandchild/, inside.txt, red.png}.
class DeepFolderTest : public ::testing::Test {
protected:
    DeepFolderTest()
    {
        deep.mkdir("shelf/child/grandchild");
        deep.write("shelf/child/inside.txt", "text");
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        deep.write("shelf/child/red.png", png.toStdString());
        launched = std::make_unique<test::LaunchedPane>(shelf());
        // The menu bar answers clicks in the active window, as the user's window is.
        QWidget* frame = test::frameOf(pane());
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        launched->settle();
    }

    std::string shelf() const { return deep.path() + "/shelf"; }

    BrowserWindowController& pane() { return launched->pane(); }

    std::vector<QString> shownNames()
    {
        std::vector<QString> names;
        for (int row = 0; pane().listItem(row); ++row)
            names.push_back(pane().listItem(row)->name);
        return names;
    }

    std::optional<FileItem> shownItem(const QString& name)
    {
        for (int row = 0; pane().listItem(row); ++row) {
            if (pane().listItem(row)->name == name)
                return pane().listItem(row);
        }
        return std::nullopt;
    }

    void doubleClick(const QString& name)
    {
        test::user::doubleClickRow(test::shownFileView(pane()), test::shownIndexNamed(pane(), name));
        launched->settle();
    }

    test::TempDir temp;
    test::DeepTree deep {temp.path(), 40, 120};
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(DeepFolderTest, AFolderPastThePathLimitListsOpensAndGoesUp)
{
    BrowserWindowController& p = pane();
    ASSERT_GT(shelf().size(), size_t(PATH_MAX));
    EXPECT_EQ(p.directory, FileURL::fromPath(shelf(), true));
    const std::optional<FileItem> child = shownItem(QStringLiteral("child"));
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->isDirectory);
    EXPECT_EQ(FileListCell::columnText(*child, QStringLiteral("kind"), false), QStringLiteral("Folder"));
    EXPECT_FALSE(FileListCell::columnText(*child, QStringLiteral("date"), false).isEmpty());

    doubleClick(QStringLiteral("child"));
    EXPECT_TRUE(launched->sheets.presented().empty());
    EXPECT_EQ(p.directory, FileURL::fromPath(shelf() + "/child", true));
    EXPECT_EQ(p.window()->title(), QStringLiteral("child"));
    EXPECT_EQ(shownNames(), (std::vector<QString> {"grandchild", "inside.txt", "red.png"}));
    const std::optional<FileItem> file = shownItem(QStringLiteral("inside.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 4);

    // Up by the path bar's crumb of the enclosing folder, down again, up by the keyboard.
    const QList<PathCrumbButton*> crumbs = p.pathBar->findChildren<PathCrumbButton*>();
    const auto parentCrumb = std::find_if(crumbs.begin(), crumbs.end(),
        [&](const PathCrumbButton* crumb) { return crumb->folder.path() == shelf(); });
    ASSERT_NE(parentCrumb, crumbs.end());
    ASSERT_TRUE((*parentCrumb)->isVisible());
    test::user::click(*parentCrumb);
    launched->settle();
    EXPECT_EQ(p.directory, FileURL::fromPath(shelf(), true));
    EXPECT_EQ(shownNames(), (std::vector<QString> {"child"}));

    doubleClick(QStringLiteral("child"));
    EXPECT_EQ(p.directory, FileURL::fromPath(shelf() + "/child", true));
    test::user::key(Qt::Key_Up, Qt::ControlModifier);
    launched->settle();
    EXPECT_EQ(p.directory, FileURL::fromPath(shelf(), true));
    EXPECT_EQ(shownNames(), (std::vector<QString> {"child"}));
    EXPECT_TRUE(launched->sheets.presented().empty());
}

// The icon grid reads the picture for its thumbnail through its folder.
TEST_F(DeepFolderTest, APicturePastThePathLimitShowsItsThumbnailInTheGrid)
{
    BrowserWindowController& p = pane();
    doubleClick(QStringLiteral("child"));
    ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(p), {QStringLiteral("View"), QStringLiteral("as Icons")}));
    launched->settle();
    ASSERT_EQ(p.viewMode, ViewMode::icons);
    const auto thumbnailShown = [&] {
        p.iconCollectionView->viewport()->repaint();
        for (const auto& [index, item] : p.iconCollectionView->visibleItems()) {
            const auto* icon = static_cast<const FileIconItem*>(item.get());
            if (icon->representedURL() && icon->representedURL()->lastPathComponent() == "red.png")
                return icon->thumbnail().has_value();
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(thumbnailShown, 20000));
}

// Another program is handed the whole path, which the kernel refuses: the sheet says why.
TEST_F(DeepFolderTest, AFileTooDeepForAnotherProgramSaysSo)
{
    doubleClick(QStringLiteral("child"));
    doubleClick(QStringLiteral("inside.txt"));
    EXPECT_TRUE(launched->workspace.launcher.launched.empty());
    ASSERT_EQ(launched->sheets.presented().size(), 1u);
    const FakeSheetPresenter::Presented& sheet = launched->sheets.presented().back();
    EXPECT_EQ(sheet.alert.messageText, QStringLiteral("\u201Cinside.txt\u201D could not be opened"));
    EXPECT_EQ(sheet.alert.informativeText,
        QStringLiteral("It is too deep inside its folders: its path is longer than the 4,096 bytes the system lets an "
                       "application open."));
}

// The commands that make or move an item in a folder past the path limit are refused, and the
// sheet says that the folder is too deep, never that a short name is too long.
TEST_F(DeepFolderTest, CommandsThatWriteInAFolderPastThePathLimitSayItIsTooDeep)
{
    test::TestTrash trash;
    launched->settle();
    const FileURL child = FileURL::fromPath(shelf() + "/child", true);
    for (const char* command : {"Duplicate", "Move to Trash", "New Folder"}) {
        SCOPED_TRACE(command);
        pane().restoreSelection({child});
        ASSERT_EQ(pane().selectedURLs().size(), 1u);
        const size_t before = launched->sheets.presented().size();
        ASSERT_TRUE(test::user::chooseMainMenuRow(test::frameOf(pane()), {QStringLiteral("File"), QString::fromLatin1(command)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return launched->sheets.presented().size() > before; }, 20000));
        launched->settle();
        const Alert& sheet = launched->sheets.presented().back().alert;
        EXPECT_TRUE(sheet.informativeText.contains(QStringLiteral("The folder is too deep")))
            << sheet.messageText.toStdString() << " / " << sheet.informativeText.toStdString();
        EXPECT_FALSE(sheet.informativeText.contains(QStringLiteral("File name too long")));
        launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0));
        launched->settle();
    }
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("child")});
}

} // namespace
} // namespace qs
