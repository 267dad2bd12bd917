/*
 * Computes divider offsets for equal panes and the wording and state of a menu item, from the
 * arguments alone.
 */
#include "browser/TabPinning.h"

#include <cmath>

namespace qs::TabPinning {

std::vector<int> dividerPositions(double width, int count, double dividerThickness)
{
    std::vector<int> positions;
    if (count <= 1 || !(width > 0))
        return positions;
    const double paneWidth = (width - (count - 1) * dividerThickness) / count;
    positions.reserve(size_t(count - 1));
    // A width of 1000 with three panes and thickness 6 gives panes of about 329.33, so the
    // dividers land at 329 and 665.
    for (int i = 0; i + 1 < count; ++i)
        positions.push_back(int(std::round(i * dividerThickness + (i + 1) * paneWidth)));
    return positions;
}

PinTabItem pinTabItem(bool isGuest, bool hasGuests, bool isWaiting, int tabsOfOwnWindow)
{
    // The order matters: a guest reads "Unpin Pane" even if it is also waiting.
    if (isGuest)
        return {QStringLiteral("Unpin Pane"), true};
    if (hasGuests)
        return {QStringLiteral("Unpin All Panes"), true};
    if (isWaiting)
        return {QStringLiteral("Unpin Tab"), true};
    return {QStringLiteral("Pin Tab"), tabsOfOwnWindow > 1};
}

} // namespace qs::TabPinning
