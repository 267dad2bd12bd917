// What the start-up disk is called where a user meets it: its row in the sidebar, the path
// bar's root crumb and the info window of "/", all named by the volume's label, or "Computer"
// without one. The label is read once, in the background.
#include "app/BrowserWindowController.h"
#include "info/InfoWindowController.h"
#include "model/RootVolumeName.h"
#include "search/SidebarCellView.h"
#include "search/SidebarNode.h"
#include "search/SidebarOutlineSource.h"
#include "support/InfoWindows.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/PathBarCrumbs.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace qs {
namespace {

// Gives the start-up disk a label (or none) while it lives, and counts the reads.
class GivenRootLabel {
public:
    explicit GivenRootLabel(std::optional<QString> label)
        : previous_(RootVolumeName::setReader([this, label] {
            ++reads;
            return label;
        }))
    {
    }
    ~GivenRootLabel() { RootVolumeName::setReader(previous_); }
    GivenRootLabel(const GivenRootLabel&) = delete;
    GivenRootLabel& operator=(const GivenRootLabel&) = delete;

    std::atomic<int> reads = 0;

private:
    RootVolumeName::Reader previous_;
};

const FileURL root = FileURL::fromPath(std::string("/"), true);

class RootVolumeNameTest : public ::testing::Test {
protected:
    ~RootVolumeNameTest() override { test::closeInfoWindows(); }

    static SidebarNode& startUpDiskRow(BrowserWindowController& pane)
    {
        return *pane.sidebarNodeSections.at(1).nodes.at(0);
    }
    // The title the start-up disk's row is drawn with: its cell's label, the cell laid out at
    // the row's size as the sidebar draws it.
    static QString sidebarTitle(BrowserWindowController& pane)
    {
        const int row = pane.sidebarOutline->rowForItem(&startUpDiskRow(pane));
        auto* cell = qobject_cast<SidebarCellView*>(pane.sidebarSource->viewFor(&startUpDiskRow(pane)));
        if (row < 0 || !cell)
            return {};
        cell->resize(pane.sidebarOutline->rectOfRow(row).size());
        QImage drawn(cell->size(), QImage::Format_ARGB32_Premultiplied);
        cell->render(&drawn);
        EXPECT_EQ(cell->label->textFormat(), Qt::PlainText);
        return cell->label->text();
    }
    static QString rootCrumb(BrowserWindowController& pane)
    {
        for (const PathCrumbButton* crumb : pane.pathBar->findChildren<PathCrumbButton*>())
            if (crumb->folder.isRoot())
                return crumb->text();
        return {};
    }
    // Opens the info window of "/" as a user does: Get Info from the start-up disk's row's
    // context menu. Answers the window's title.
    static QString openRootInfo(test::LaunchedPane& launched)
    {
        BrowserWindowController& pane = launched.pane();
        OutlineView& outline = *pane.sidebarOutline;
        // The selection panel under the list takes its height once its facts arrive.
        launched.settle();
        const int row = outline.rowForItem(&startUpDiskRow(pane));
        EXPECT_GE(row, 0);
        outline.scrollRowToVisible(row);
        test::user::rightClick(outline.viewport(), outline.rectOfRow(row).center());
        QMenu* menu = test::user::openMenu();
        EXPECT_TRUE(menu);
        if (!menu || !test::user::chooseMenuRow(menu, QStringLiteral("Get Info")))
            return {};
        const bool opened = QTest::qWaitFor([&] {
            launched.settle();
            return InfoWindowController::windowFor({root}) != nullptr;
        });
        EXPECT_TRUE(opened);
        return opened ? InfoWindowController::windowFor({root})->windowTitle() : QString();
    }
    static void showWindow(BrowserWindowController& pane)
    {
        QWidget* window = test::frameOf(pane);
        window->resize(900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    test::TempDir temp;
};

TEST_F(RootVolumeNameTest, TheStartUpDiskIsNamedByItsLabelOrComputerWithoutOne)
{
    const struct {
        std::optional<QString> label;
        QString shown;
    } cases[] = {
        {QStringLiteral("Workstation"), QStringLiteral("Workstation")},
        {std::nullopt, QStringLiteral("Computer")},
        {QString(), QStringLiteral("Computer")},
        {QStringLiteral("<i>D</i>"), QStringLiteral("<i>D</i>")}, // a label is text, never markup
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        GivenRootLabel label(c.label);
        test::LaunchedPane launched(temp.path());
        launched.show("/");
        showWindow(launched.pane());

        EXPECT_EQ(sidebarTitle(launched.pane()), c.shown);
        EXPECT_EQ(rootCrumb(launched.pane()), c.shown);
        EXPECT_EQ(openRootInfo(launched), c.shown + QStringLiteral(" Info"));
        QWidget* info = InfoWindowController::windowFor({root});
        ASSERT_TRUE(info);
        const QLabel* title = info->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), c.shown);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        // One read for the path bar, the sidebar and the info window together.
        EXPECT_EQ(label.reads, 1);
        test::closeInfoWindows();
    }
}

// The label arrives after the window showed the fallback: the sidebar row, the root crumb and
// the open info window of "/" take it.
TEST_F(RootVolumeNameTest, ALabelThatArrivesLaterRenamesWhatShowsTheFallback)
{
    test::LaunchedPane launched(temp.path());
    launched.show("/");
    showWindow(launched.pane());
    ASSERT_EQ(sidebarTitle(launched.pane()), QStringLiteral("Computer"));
    ASSERT_EQ(openRootInfo(launched), QStringLiteral("Computer Info"));
    SidebarNode* row = &startUpDiskRow(launched.pane());

    // A new reader is asked at the next use of the name: the path bar's, when the pane shows
    // a folder again.
    GivenRootLabel label(QStringLiteral("Workstation"));
    launched.show(temp.path());
    launched.settle();

    EXPECT_EQ(label.reads, 1);
    EXPECT_EQ(&startUpDiskRow(launched.pane()), row); // the same row, renamed
    EXPECT_EQ(sidebarTitle(launched.pane()), QStringLiteral("Workstation"));
    EXPECT_EQ(rootCrumb(launched.pane()), QStringLiteral("Workstation"));
    QWidget* info = InfoWindowController::windowFor({root});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->windowTitle(), QStringLiteral("Workstation Info"));
    EXPECT_EQ(info->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Workstation"));
}

} // namespace
} // namespace qs
