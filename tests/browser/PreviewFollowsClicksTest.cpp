// The preview pane shows what the user clicked, in every view, and what a launch restores.
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/TabGroup.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"
#include "views/PreviewPaneView.h"

#include <QAbstractItemView>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace qs {
namespace {

// The shown view of the pane's mode that holds the row (in columns: the last column).
QAbstractItemView* itemViewOf(BrowserWindowController& pane)
{
    switch (pane.viewMode) {
    case ViewMode::list:
        return pane.table;
    case ViewMode::icons:
        return pane.iconCollectionView;
    case ViewMode::gallery:
        return pane.galleryFilmstrip;
    case ViewMode::columns:
        return pane.columnBrowser ? pane.columnBrowser->columnView(pane.columnBrowser->columnCount() - 1) : nullptr;
    }
    return nullptr;
}

// The row of the view whose text is the name; the pane's item order where the view's model
// shows no text (the collection views paint their own cells).
QModelIndex rowNamed(BrowserWindowController& pane, QAbstractItemView& view, const QString& name)
{
    QAbstractItemModel* model = view.model();
    if (!model)
        return {};
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, Qt::DisplayRole).toString() == name)
            return index;
    }
    for (size_t i = 0; i < pane.items.size(); ++i)
        if (pane.items[i].name == name)
            return model->index(int(i), 0);
    return {};
}

// Presses and releases the left button where the row is painted.
void clickRow(BrowserWindowController& pane, const QString& name)
{
    QAbstractItemView* view = itemViewOf(pane);
    ASSERT_TRUE(view);
    const QModelIndex index = rowNamed(pane, *view, name);
    ASSERT_TRUE(index.isValid()) << name.toStdString();
    view->scrollTo(index);
    const QRect painted = view->visualRect(index);
    ASSERT_FALSE(painted.isEmpty()) << name.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, painted.center());
}

class PreviewFollowsClicks : public ::testing::Test {
protected:
    PreviewFollowsClicks()
    {
        temp.write("Projects/alpha.txt", "alpha");
        temp.write("Projects/beta.txt", "beta");
        temp.write("Other/gamma.txt", "gamma");
        Defaults::standard().set(BrowserWindowController::previewVisibleKey, DefaultsValue(true));
    }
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
    pane.selectAndReveal(FileURL::fromPath(temp / "Projects/beta.txt", false));
    launched.settle();
    EXPECT_EQ(pane.previewPane->shownURL(), FileURL::fromPath(temp / "Projects/beta.txt", false));

    // Another folder: nothing of the one left stays in the preview.
    launched.show(temp / "Other");
    EXPECT_FALSE(pane.previewPane->shownURL());
    EXPECT_NE(pane.previewPane->shownTitle(), QStringLiteral("beta.txt"));
    ASSERT_NO_FATAL_FAILURE(clickRow(pane, QStringLiteral("gamma.txt")));
    launched.settle();
    EXPECT_EQ(pane.previewPane->shownURL(), FileURL::fromPath(temp / "Other/gamma.txt", false));
}

} // namespace
} // namespace qs
