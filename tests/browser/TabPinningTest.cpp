/*
 * Checks the pure decisions behind pinning tabs side by side, with plain values and no window.
 * Tables of cases feed a tab's state and its neighbours to the action chooser, and a width and
 * pane count to the divider calculation; single calls check the menu row's title and state. The
 * calls share no state, so cases can be added or reordered freely.
 */
#include "browser/TabPinning.h"

#include <gtest/gtest.h>

namespace qs::tabPinningTest {

using Tab = TabPinning::Tab<int>;
using Action = TabPinning::Action<int>;

// The three helpers differ in the two middle flags: the first marks a tab that hosts panes, the
// second one that waits to be pinned.
Tab plain(int id, bool selected = false) { return {id, false, false, selected}; }
Tab hosting(int id, bool selected = false) { return {id, true, false, selected}; }
Tab waiting(int id, bool selected = false) { return {id, false, true, selected}; }

TEST(TabPinningTest, TheClickedTabLetsGoHostsOrWaits)
{
    struct Case {
        const char* name;
        bool hasPanes;
        bool isWaiting;
        std::vector<Tab> others;
        Action expected;
    };
    // The order of precedence: the clicked tab's own role decides first, then a selected host or
    // waiting tab, then the first host, then the first waiting tab. With waiting 3 before hosting
    // 4 the answer is 4, since a host wins over an earlier waiting tab.
    const std::vector<Case> cases = {
        {"a host unpins its guests", true, false, {waiting(2)}, Action::release(true)},
        {"a waiting tab stops waiting", false, true, {hosting(2, true)}, Action::release(false)},
        {"no other tabs", false, false, {}, Action::wait()},
        {"only plain tabs", false, false, {plain(2, true), plain(3)}, Action::wait()},
        {"the selected candidate wins", false, false, {hosting(2), waiting(3, true), hosting(4)}, Action::pinInto(3)},
        {"a selected plain tab is no candidate", false, false, {plain(2, true), waiting(3), hosting(4)},
            Action::pinInto(4)},
        {"the first host", false, false, {waiting(2), hosting(3), hosting(4)}, Action::pinInto(3)},
        {"the first waiting tab", false, false, {plain(2), waiting(3), waiting(4)}, Action::pinInto(3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabPinning::action(c.hasPanes, c.isWaiting, c.others), c.expected) << c.name;
}

TEST(TabPinningTest, DividersGiveThePanesEqualWidths)
{
    struct Case {
        double width;
        int count;
        double thickness;
        std::vector<int> expected;
    };
    // Dividers take their thickness from the width before it is shared: 1200 with three dividers
    // of 1 leaves 299.25 a pane, so they start at 299.25, 599.5 and 899.75, rounded to 299, 600
    // and 900. Fewer than two panes, or no width, gives no divider.
    const std::vector<Case> cases = {
        {1000, 2, 1, {500}},
        {1000, 3, 1, {333, 666}},
        {1200, 4, 1, {299, 600, 900}},
        {1000, 1, 1, {}},
        {1000, 0, 1, {}},
        {0, 3, 1, {}},
        {-10, 2, 1, {}},
        {1001, 2, 0, {501}}, // 500.5: halves round away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabPinning::dividerPositions(c.width, c.count, c.thickness), c.expected)
            << c.width << " / " << c.count;
}

TEST(TabPinningTest, PinTabItemFollowsThePanesRole)
{
    using Item = TabPinning::PinTabItem;
    EXPECT_EQ(TabPinning::pinTabItem(true, false, false, 1), (Item{"Unpin Pane", true}));
    EXPECT_EQ(TabPinning::pinTabItem(false, true, false, 1), (Item{"Unpin All Panes", true}));
    EXPECT_EQ(TabPinning::pinTabItem(false, false, true, 1), (Item{"Unpin Tab", true}));
    // The last argument makes the difference for a plain tab: with a count of 1 the row's flag is
    // false, with 2 it is true.
    EXPECT_EQ(TabPinning::pinTabItem(false, false, false, 1), (Item{"Pin Tab", false}));
    EXPECT_EQ(TabPinning::pinTabItem(false, false, false, 2), (Item{"Pin Tab", true}));
    EXPECT_TRUE(TabPinning::closePaneEnabled(true));
    EXPECT_FALSE(TabPinning::closePaneEnabled(false));
}

} // namespace qs::tabPinningTest
