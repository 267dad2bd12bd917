/*
 * Checks how a segmented control's tracking mode turns clicks into a selection, and how disabled
 * segments and segment labels behave. The tests drive the control through performClick and
 * setSelected, then read all segments back as one vector of flags through selection.
 */
#include "platform/appkit/SegmentedControl.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace qs::segmentedControlTest {

using Tracking = SegmentedControl::Tracking;

std::vector<SegmentedControl::Segment> threeSegments()
{
    return {{"chevron.left", "One"}, {"chevron.right", "Two"}, {"ellipsis", "Three"}};
}

std::vector<bool> selection(const SegmentedControl& control)
{
    std::vector<bool> selected;
    for (int i = 0; i < control.segmentCount(); ++i)
        selected.push_back(control.isSelected(i));
    return selected;
}

TEST(SegmentedControl, EachTrackingModeSelectsAsItSays)
{
    struct Case {
        Tracking tracking;
        std::vector<bool> afterClickingOneThenThree;
    };
    // The clicks go to indices 1 and 2, the segments titled Two and Three. Momentary keeps
    // neither, selectOne keeps the last and selectAny keeps both.
    const Case cases[] = {
        {Tracking::momentary, {false, false, false}},
        {Tracking::selectOne, {false, false, true}},
        {Tracking::selectAny, {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tracking));
        SegmentedControl control(threeSegments(), c.tracking);
        std::vector<int> clicks;
        control.onClick = [&](int segment) { clicks.push_back(segment); };
        control.performClick(1);
        control.performClick(2);
        EXPECT_EQ(selection(control), c.afterClickingOneThenThree);
        EXPECT_EQ(clicks, (std::vector<int> {1, 2}));
        // The last clicked segment is reported in all three modes, even in momentary, where
        // isSelected(2) is false.
        EXPECT_EQ(control.selectedSegment(), 2);
    }
}

TEST(SegmentedControl, DisabledSegmentsIgnoreClicksAndSelectOneCanBeCleared)
{
    SegmentedControl control(threeSegments(), Tracking::selectOne);
    int clicks = 0;
    control.onClick = [&](int) { ++clicks; };
    control.setEnabled(false, 1);
    control.performClick(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(control.isEnabled(1));
    EXPECT_TRUE(control.isEnabled(0));

    // Clearing the one selected segment moves the selection nowhere else, so selectOne allows none
    // at all.
    control.setSelected(true, 0);
    control.setSelected(false, 0);
    EXPECT_EQ(selection(control), (std::vector<bool> {false, false, false}));
    EXPECT_EQ(control.button(2)->toolTip(), QStringLiteral("Three"));
    EXPECT_EQ(control.button(2)->accessibleName(), QStringLiteral("Three"));
}

} // namespace qs::segmentedControlTest
