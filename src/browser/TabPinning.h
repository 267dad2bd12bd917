#pragma once

#include <QString>

#include <optional>
#include <vector>

// The policy of pinning tabs side by side, without state: what a click on a tab's pin does,
// where the dividers of equal panes sit, and how the Window menu's pane items read.
namespace qs::TabPinning {

// One other tab of the same window, as the policy sees it.
template <typename Id>
struct Tab {
    Id id{};
    bool hasPanes = false; // the tab is a host
    bool isWaiting = false; // pinned, waiting for a partner
    bool isSelected = false; // the tab group's selected tab

    bool operator==(const Tab&) const = default;
};

// What the click does: release (with panes: unpin the guests; without: stop waiting), pin
// this tab into the tab with the identity, or wait for a partner.
template <typename Id>
struct Action {
    enum class Kind { release, pinInto, wait };
    Kind kind = Kind::wait;
    bool hasPanes = false; // release
    std::optional<Id> target; // pinInto

    static Action release(bool hasPanes) { return {Kind::release, hasPanes, std::nullopt}; }
    static Action pinInto(Id id) { return {Kind::pinInto, false, std::move(id)}; }
    static Action wait() { return {}; }

    bool operator==(const Action&) const = default;
};

// A tab that hosts or waits lets go. Otherwise it goes into the selected one of the other
// tabs that host or wait, else the first that hosts, else the first that waits; with none,
// it waits.
template <typename Id>
Action<Id> action(bool hasPanes, bool isWaiting, const std::vector<Tab<Id>>& others)
{
    if (hasPanes || isWaiting)
        return Action<Id>::release(hasPanes);
    std::vector<const Tab<Id>*> candidates;
    for (const Tab<Id>& tab : others)
        if (tab.hasPanes || tab.isWaiting)
            candidates.push_back(&tab);
    if (candidates.empty())
        return Action<Id>::wait();
    for (const Tab<Id>* tab : candidates)
        if (tab->isSelected)
            return Action<Id>::pinInto(tab->id);
    for (const Tab<Id>* tab : candidates)
        if (tab->hasPanes)
            return Action<Id>::pinInto(tab->id);
    return Action<Id>::pinInto(candidates.front()->id);
}

// The dividers that give `count` panes equal widths in a split `width` wide, divider i at
// i × thickness + (i + 1) × pane width, rounded half away from zero. Empty for one pane or
// less, or no width.
std::vector<int> dividerPositions(double width, int count, double dividerThickness);

// The Window menu's Pin Tab item for a pane: its title and whether it is enabled.
struct PinTabItem {
    QString title;
    bool enabled = false;

    bool operator==(const PinTabItem&) const = default;
};

// "Unpin Pane" on a guest, "Unpin All Panes" on a host, "Unpin Tab" on a waiting pane,
// "Pin Tab" otherwise; enabled on the first three, else only when the pane's own window has
// more than one tab.
PinTabItem pinTabItem(bool isGuest, bool hasGuests, bool isWaiting, int tabsOfOwnWindow);

// The Close Pane item is enabled exactly when the window's host has guests.
inline bool closePaneEnabled(bool hostHasGuests) { return hostHasGuests; }

} // namespace qs::TabPinning
