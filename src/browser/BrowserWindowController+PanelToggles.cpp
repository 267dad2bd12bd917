// Showing and hiding the pane's side panels: the Panels control and the View menu's toggles,
// the sidebar, the preview pane and what it shows, which subview of each split keeps its size
// when the window resizes, and where a newly shown panel's divider goes.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/SplitView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/DefaultsValue.h"
#include "views/FileTableView.h"
#include "views/PreviewPaneView.h"

#include <unordered_map>

namespace qs {

namespace {

// Side panels keep their size when the window resizes; the flexible centre takes the change.
constexpr float flexiblePriority = 250;
constexpr float sidePanelPriority = flexiblePriority + 10;
// The preview takes what is left of the centre split right of this many points, and at
// least this much of it stays with the file views.
constexpr int previewWidth = 260;
constexpr int minimumCentreWidthBesidePreview = 400;

} // namespace

void BrowserWindowController::panelSegmentClicked(const SegmentedControl& control)
{
    switch (control.selectedSegment()) {
    case 0:
        toggleSidebar();
        break;
    case 1:
        toggleTerminalPane(directory);
        break;
    case 2:
        toggleRightDock();
        break;
    default:
        break;
    }
    // A select-any segment flips on click; the panels' own state decides what it shows.
    updatePanelToggleControl();
}

void BrowserWindowController::toggleSidebar()
{
    sidebarHiddenForPane = false;
    setSidebarVisible(!sidebarVisible, true);
}

void BrowserWindowController::setSidebarVisible(bool visible, bool remember)
{
    if (visible == sidebarVisible)
        return;
    sidebarVisible = visible;
    if (remember)
        persistSession(DefaultsValue(visible), sidebarVisibleKey);
    if (contentSplit && sidebarContainer) {
        if (visible) {
            contentSplit->insertArrangedSubview(0, sidebarContainer);
            // Laid out now, so the divider lands on the split as it is shown.
            contentSplit->refresh();
            contentSplit->setPosition(sidebarWidth, 0);
        } else {
            contentSplit->removeArrangedSubview(sidebarContainer);
        }
    }
    updateHoldingPriorities();
    updatePanelToggleControl();
    refreshSelectionInfo();
}

void BrowserWindowController::updateHoldingPriorities()
{
    if (!contentSplit || !centerRightSplit || !centerColumnSplit)
        return;
    const std::pair<SplitView*, QWidget*> pairs[] = {
        {contentSplit, centerRightSplit}, {centerRightSplit, centerColumnSplit}};
    for (const auto& [split, flexible] : pairs) {
        const auto subviews = split->arrangedSubviews();
        for (size_t i = 0; i < subviews.size(); ++i)
            split->setHoldingPriority(int(i), subviews[i] == flexible ? flexiblePriority : sidePanelPriority);
    }
}

void BrowserWindowController::updatePanelToggleControl()
{
    if (panelToggleControl) {
        panelToggleControl->setSelected(sidebarVisible, 0);
        panelToggleControl->setSelected(terminalVisible, 1);
        panelToggleControl->setSelected(rightDockVisible, 2);
    }
    // The view control follows the mode as well, so every change of mode shows there.
    if (viewModeControl)
        viewModeControl->setSelected(true, int(viewMode));
}

void BrowserWindowController::togglePreviewPane()
{
    // An application-wide choice for panes made later; the panes open now keep theirs.
    previewVisible = !previewVisible;
    Defaults::standard().set(previewVisibleKey, DefaultsValue(previewVisible));
    if (!centerRightSplit)
        return;
    if (previewVisible) {
        centerRightSplit->insertArrangedSubview(1, previewPane);
        sizeNewPane(centerRightSplit, true,
            [](int width) { return std::max(minimumCentreWidthBesidePreview, width - previewWidth); });
        refreshPreviewPane();
    } else {
        centerRightSplit->removeArrangedSubview(previewPane);
    }
    updateHoldingPriorities();
}

std::vector<FileItem> BrowserWindowController::previewItems(const std::vector<FileURL>& urls) const
{
    // Only items the pane has loaded: a selected URL with no record is left out. The shown
    // items are searched once for every URL that has no list node, not once per URL.
    std::vector<std::optional<FileItem>> found(urls.size());
    std::unordered_map<FileURL, size_t> missing;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (const auto node = listTree.node(urls[i]))
            found[i] = node->item;
        else
            missing.emplace(urls[i], i);
    }
    for (const FileItem& item : items) {
        if (missing.empty())
            break;
        if (const auto it = missing.find(item.url); it != missing.end()) {
            found[it->second] = item;
            missing.erase(it);
        }
    }
    std::vector<FileItem> shown;
    shown.reserve(urls.size());
    for (std::optional<FileItem>& item : found)
        if (item)
            shown.push_back(std::move(*item));
    return shown;
}

void BrowserWindowController::refreshPreviewPane()
{
    if (!previewVisible)
        return;
    if (viewMode != ViewMode::list) {
        previewPane->show(previewItems(selectedURLs()));
        return;
    }
    // In the list the selected rows are the list nodes themselves: their records are shown
    // where they are, neither looked up again nor copied (100,000 copies hold the main thread
    // for tens of milliseconds).
    std::vector<const FileItem*> shown;
    const std::vector<int> rows = table->selectedRows();
    shown.reserve(rows.size());
    for (const int row : rows)
        if (const FileListNode* node = listNode(row))
            shown.push_back(&node->item);
    previewPane->showRecords(shown);
}

void BrowserWindowController::sizeNewPane(SplitView* split, bool vertical, std::function<int(int)> position)
{
    // On the next pass of the main queue the split has its new subview laid out.
    QPointer<SplitView> guarded(split);
    app.mainQueue.async([guarded, vertical, position = std::move(position)] {
        if (!guarded)
            return;
        const int length = vertical ? guarded->width() : guarded->height();
        if (length > 0)
            guarded->setPosition(position(length), 0);
    });
}

} // namespace qs
