/*
 * Checks how a horizontal split view shares its width among three subviews when a divider moves,
 * the view is resized or a subview collapses. The tests start from the fixture's sizes of 300, 400
 * and 300 and compare the results exactly.
 */
#include "platform/appkit/SplitView.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace qs {
namespace {

class SplitViewTest : public ::testing::Test {
protected:
    SplitViewTest()
    {
        split.setDividerThickness(1);
        for (QWidget*& view : views) {
            view = new QWidget;
            view->setMinimumSize(0, 0);
            split.addArrangedSubview(view);
        }
        // 300 + 400 + 300 plus two dividers of 1 make 1002, so setSizes fits without rescaling.
        split.resize(1002, 400);
        split.show();
        split.setSizes({300, 400, 300});
    }

    SplitView split{Qt::Horizontal};
    QWidget* views[3] = {};
};

TEST_F(SplitViewTest, DividersMoveToExplicitPositions)
{
    EXPECT_EQ(split.positionOfDivider(0), 300);
    // The first divider's thickness counts: 300 + 1 + 400 = 701.
    EXPECT_EQ(split.positionOfDivider(1), 701);
    split.setPosition(212, 0);
    // The first subview gives up 88 and its neighbour gains it: 400 + 88 = 488.
    EXPECT_EQ(split.sizes(), (QList<int>{212, 488, 300}));
    EXPECT_EQ(split.positionOfDivider(0), 212);
    split.setPosition(5000, 1);
    EXPECT_EQ(split.sizes(), (QList<int>{212, 788, 0})) << "a divider stays within its two neighbours";
}

TEST_F(SplitViewTest, LowestHoldingPriorityTakesTheResize)
{
    split.setHoldingPriority(0, 260);
    split.setHoldingPriority(1, 250);
    split.setHoldingPriority(2, 260);
    EXPECT_EQ(split.holdingPriority(1), 250);
    split.resize(1202, 400);
    // All 200 extra pixels go to subview 1, whose priority of 250 is the lowest.
    EXPECT_EQ(split.sizes(), (QList<int>{300, 600, 300}));

    // The priority follows its subview when another is inserted before it.
    auto* extra = new QWidget;
    split.insertArrangedSubview(0, extra);
    EXPECT_EQ(split.holdingPriority(2), 250);
    EXPECT_EQ(split.holdingPriority(0), SplitView::defaultHoldingPriority);
    split.removeArrangedSubview(extra);
    EXPECT_EQ(split.arrangedSubviews(), (std::vector<QWidget*>{views[0], views[1], views[2]}));
    // Removing the subview does not delete it, so the test does.
    delete extra;
}

TEST_F(SplitViewTest, CollapseGivesRoomToTheNeighbourAndExpandTakesItBack)
{
    split.setCollapsed(0, true);
    EXPECT_TRUE(split.isCollapsed(0));
    EXPECT_EQ(split.sizes(), (QList<int>{0, 700, 300}));
    split.setCollapsed(0, false);
    EXPECT_FALSE(split.isCollapsed(0));
    EXPECT_EQ(split.sizes(), (QList<int>{300, 400, 300}));

    split.setCollapsed(2, true);
    EXPECT_EQ(split.sizes(), (QList<int>{300, 700, 0}));
}

} // namespace
} // namespace qs
