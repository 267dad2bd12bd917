// The terminal panel and the right dock as they stand until the terminal is built: the
// panels show and hide in their places and remember it; no shell runs in them yet.
#include "app/BrowserWindowController.h"
#include "browser/FloatingPanelView.h"
#include "browser/ToolbarGroupView.h"
#include "platform/appkit/SplitView.h"
#include "platform/foundation/DefaultsValue.h"

#include <QVBoxLayout>

namespace qs {

namespace {

constexpr int dockInset = 8;
constexpr double dockCornerRadius = 10;
// The terminal's divider: the terminal gets 240 points, the file views keep at least 160.
constexpr int terminalHeight = 240;
constexpr int minimumFileViewHeight = 160;
// The dock's divider: the dock gets 320 points, the centre keeps at least 400.
constexpr int dockWidth = 320;
constexpr int minimumCentreWidth = 400;

} // namespace

QWidget* BrowserWindowController::makeRightDock()
{
    auto* dock = new FloatingPanelView(QMargins(0, dockInset, dockInset, dockInset), dockCornerRadius, 0);
    dock->setObjectName(QStringLiteral("rightDock"));
    auto* layout = new QVBoxLayout(dock->panel());
    layout->addWidget(rightDockHost, 1);
    return dock;
}

void BrowserWindowController::toggleTerminalPane(const FileURL&)
{
    terminalVisible = !terminalVisible;
    persistSession(DefaultsValue(terminalVisible), terminalVisibleKey);
    if (terminalVisible) {
        centerColumnSplit->addArrangedSubview(terminalContainer);
        sizeNewPane(centerColumnSplit, false,
            [](int height) { return std::max(minimumFileViewHeight, height - terminalHeight); });
    } else {
        centerColumnSplit->removeArrangedSubview(terminalContainer);
    }
    updatePanelToggleControl();
}

void BrowserWindowController::toggleRightDock()
{
    rightDockVisible = !rightDockVisible;
    persistSession(DefaultsValue(rightDockVisible), rightDockVisibleKey);
    if (rightDockVisible) {
        centerRightSplit->addArrangedSubview(rightDockContainer);
        sizeNewPane(centerRightSplit, true, [](int width) { return std::max(minimumCentreWidth, width - dockWidth); });
    } else {
        centerRightSplit->removeArrangedSubview(rightDockContainer);
    }
    updateHoldingPriorities();
    updatePanelToggleControl();
}

} // namespace qs
