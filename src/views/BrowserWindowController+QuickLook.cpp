// The Quick Look panel as the pane drives it: shown for the selection, following it, answering
// the panel's keys, and keeping the keyboard with the browser window while the panel is up.
#include "app/BrowserWindowController.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/PreviewPanel.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/WeakCallback.h"

#include <QKeyEvent>

namespace qs {

namespace {

bool panelIsUp()
{
    const PreviewPanel* panel = PreviewPanel::sharedIfMade();
    return panel && panel->isPanelVisible();
}

} // namespace

void BrowserWindowController::toggleQuickLookPreview()
{
    if (panelIsUp() && PreviewPanel::sharedIfMade()->controllerOwner() == this) {
        PreviewPanel::sharedIfMade()->orderOut();
        return;
    }
    if (selectedURLs().empty()) {
        Beep::beep();
        return;
    }
    // Up for another pane of the window, the panel comes over to this one.
    if (panelIsUp()) {
        followFocusWithQuickLook();
        return;
    }
    PreviewPanel& panel = PreviewPanel::shared();
    takeQuickLookControl(panel);
    panel.orderFront(window() ? window()->tabGroup() : nullptr);
    // Making the browser window key brings it to the front, and the panel, floating above it,
    // after it.
    if (Window* shown = window())
        shown->makeKeyAndOrderFront();
    MainQueue::main().async(whileAlive(this, &BrowserWindowController::reclaimKeyFromQuickLook));
}

void BrowserWindowController::takeQuickLookControl(PreviewPanel& panel)
{
    PreviewPanel::Controller controller;
    controller.owner = this;
    controller.numberOfItems = whileAlive(this, &BrowserWindowController::numberOfPreviewItems);
    controller.itemAt = whileAlive(this, &BrowserWindowController::previewItemAt);
    controller.handle = whileAlive(this, &BrowserWindowController::previewPanelHandle);
    panel.setController(std::move(controller));
    panel.floatAbove(window() ? window()->tabGroup() : nullptr);
    keepKeyboardWhileQuickLookIsUp(panel);
}

void BrowserWindowController::followFocusWithQuickLook()
{
    if (!panelIsUp())
        return;
    PreviewPanel& panel = *PreviewPanel::sharedIfMade();
    if (panel.controllerOwner() == this)
        return;
    // The panel shows the selection of the pane that has the keyboard: the pane the user
    // clicked into takes it over, once something is selected there (a click on an item
    // selects it after the pane took the keyboard).
    if (sharedSelectedURLs()->empty())
        return;
    takeQuickLookControl(panel);
    panel.reloadData();
}

void BrowserWindowController::closeQuickLookPanel()
{
    if (PreviewPanel* panel = PreviewPanel::sharedIfMade())
        panel->orderOut();
}

void BrowserWindowController::refreshQuickLookIfVisible()
{
    if (!panelIsUp())
        return;
    PreviewPanel* panel = PreviewPanel::sharedIfMade();
    if (panel->controllerOwner() != this) {
        // Up for another pane: it comes over once the user chose something in this one.
        const Window* shown = window();
        const QWidget* focused = shown ? shown->firstResponder() : nullptr;
        if (!focused || !rootView->isAncestorOf(focused) || sharedSelectedURLs()->empty())
            return;
        takeQuickLookControl(*panel);
    }
    if (sharedSelectedURLs()->empty())
        panel->orderOut();
    else
        panel->reloadData();
}

void BrowserWindowController::keepKeyboardWhileQuickLookIsUp(PreviewPanel& panel)
{
    if (quickLookKeyObserver)
        return;
    quickLookKeyObserver = connect(&panel, &PreviewPanel::didBecomeKey, this, [this] {
        // A click into the panel leaves it the keyboard; becoming key any other way hands the
        // keyboard back to the browser window.
        if (!PreviewPanel::lastInputWasMouseDown())
            reclaimKeyFromQuickLook();
    });
}

void BrowserWindowController::reclaimKeyFromQuickLook()
{
    const PreviewPanel* panel = PreviewPanel::sharedIfMade();
    if (!panel || !panel->isPanelVisible() || panel->controllerOwner() != this)
        return;
    if (Window* shown = window())
        shown->makeKeyAndOrderFront();
}

void BrowserWindowController::endQuickLookControl()
{
    // The panel would otherwise go on showing an item of a pane that is gone, with keys that
    // no longer reach anything.
    PreviewPanel* panel = PreviewPanel::sharedIfMade();
    if (!panel || panel->controllerOwner() != this)
        return;
    panel->clearController();
    panel->orderOut();
}

int BrowserWindowController::numberOfPreviewItems() const
{
    return int(sharedSelectedURLs()->size());
}

std::optional<FileURL> BrowserWindowController::previewItemAt(int index) const
{
    const std::shared_ptr<const std::vector<FileURL>> urls = sharedSelectedURLs();
    if (index < 0 || size_t(index) >= urls->size())
        return std::nullopt;
    return (*urls)[size_t(index)];
}

bool BrowserWindowController::previewPanelHandle(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const bool sideways = viewMode == ViewMode::icons || viewMode == ViewMode::gallery;
    switch (event.key()) {
    case Qt::Key_Space:
        toggleQuickLookPreview();
        return true;
    case Qt::Key_Escape:
        closeQuickLookPanel();
        return true;
    case Qt::Key_Up:
        moveFileSelection(-1);
        return true;
    case Qt::Key_Down:
        moveFileSelection(1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!sideways)
            return false;
        moveFileSelection(event.key() == Qt::Key_Left ? -1 : 1);
        return true;
    default:
        return false;
    }
}

} // namespace qs
