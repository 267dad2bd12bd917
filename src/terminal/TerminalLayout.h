#pragma once

#include <algorithm>
#include <optional>

namespace qs::TerminalLayout {

// The bottom terminal gets about 240 points; the file views keep at least 160.
constexpr int terminalHeight = 240;
constexpr int minimumFileViewHeight = 160;
// The dock gets about 320 points; the centre keeps at least 400.
constexpr int dockWidth = 320;
constexpr int minimumCentreWidth = 400;

// Where the centre column's divider goes when the terminal is shown.
constexpr int terminalDivider(int columnHeight)
{
    return std::max(minimumFileViewHeight, columnHeight - terminalHeight);
}

struct DockDividers {
    int first;
    std::optional<int> second;
};

// Where the centre-right split's dividers go when the dock is shown. With the preview shown
// (its width and the divider's), the dock's points come from the centre and the preview keeps
// its width.
constexpr DockDividers dockDividers(int splitWidth, std::optional<int> previewShare = std::nullopt)
{
    if (!previewShare)
        return {std::max(minimumCentreWidth, splitWidth - dockWidth), std::nullopt};
    const int centre = std::max(minimumCentreWidth, splitWidth - dockWidth - *previewShare);
    return {centre, centre + *previewShare};
}

} // namespace qs::TerminalLayout
