// The preview pane shows what the user clicked, in every view, and what a launch restores.
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/TabGroup.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileTableView.h"
#include "views/PreviewPaneView.h"

#include <QAbstractItemView>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace qs {
namespace {

// Clicks where the row is painted in the pane's shown view.
void clickRow(BrowserWindowController& pane, const QString& name)
{
    // The ASSERTs below return from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    QAbstractItemView* view = test::shownFileView(pane, name);
    ASSERT_TRUE(view);
    const QModelIndex index = test::indexNamed(view, name, &pane);
    ASSERT_TRUE(index.isValid()) << name.toStdString();
    test::user::clickRow(view, index);
}

class PreviewFollowsClicks : public ::testing::Test {
protected:
    PreviewFollowsClicks()
    {
        temp.write("Projects/alpha.txt", "alpha");
        temp.write("Projects/beta.txt", "beta");
        temp.write("Other/gamma.txt", "gamma");
        // Set before a test body builds its LaunchedPane, so the pane finds the preview already
        // switched on at launch.
        Defaults::standard().set(BrowserWindowController::previewVisibleKey, DefaultsValue(true));
    }
    // The standard defaults outlive the fixture; without the removal, later tests in the same
    // process would start with this value set.
    ~PreviewFollowsClicks() override { Defaults::standard().remove(BrowserWindowController::previewVisibleKey); }

    test::TempDir temp;
};

TEST_F(PreviewFollowsClicks, TheClickedFileShowsInEveryView)
{
    test::LaunchedPane launched(temp / "Projects");
    BrowserWindowController& pane = launched.pane();
    ASSERT_TRUE(pane.previewVisible) << "the preview is restored from the last session";
    pane.window()->tabGroup()->resize(1200, 800);
    for (const ViewMode mode : {ViewMode::list, ViewMode::icons, ViewMode::columns, ViewMode::gallery}) {
        SCOPED_TRACE(int(mode));
        pane.switchViewMode(mode, false);
        launched.settle();
        // Two files per mode make a stale preview show up: each mode after the first begins with
        // beta.txt left from the one before, so clicking alpha.txt has to change the pane, and
        // clicking beta.txt has to change it back.
        for (const char* name : {"alpha.txt", "beta.txt"}) {
            ASSERT_NO_FATAL_FAILURE(clickRow(pane, QString::fromUtf8(name)));
            launched.settle();
            EXPECT_EQ(pane.previewPane->shownURL(), FileURL::fromPath(temp / ("Projects/" + std::string(name)), false));
            EXPECT_EQ(pane.previewPane->shownTitle(), QString::fromUtf8(name));
        }
    }
}

TEST_F(PreviewFollowsClicks, ARestoredPreviewFillsWithTheFirstListingAndLeavesAFolderBehind)
{
    test::LaunchedPane launched(temp / "Projects");
    BrowserWindowController& pane = launched.pane();
    // Selected by code rather than by a click, so the preview is tested here without any mouse
    // input.
    pane.selectAndReveal(FileURL::fromPath(temp / "Projects/beta.txt", false));
    launched.settle();
    EXPECT_EQ(pane.previewPane->shownURL(), FileURL::fromPath(temp / "Projects/beta.txt", false));

    // Another folder: nothing of the one left stays in the preview.
    launched.show(temp / "Other");
    EXPECT_FALSE(pane.previewPane->shownURL());
    // The title is checked apart from the URL, and only for not being the old name, so the test
    // doesn't fix what an empty preview is titled.
    EXPECT_NE(pane.previewPane->shownTitle(), QStringLiteral("beta.txt"));
    // A cleared preview must still fill again on the next click.
    ASSERT_NO_FATAL_FAILURE(clickRow(pane, QStringLiteral("gamma.txt")));
    launched.settle();
    EXPECT_EQ(pane.previewPane->shownURL(), FileURL::fromPath(temp / "Other/gamma.txt", false));
}

} // namespace
} // namespace qs
