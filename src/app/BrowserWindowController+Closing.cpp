// Closing a pane's window: the close gate (a window whose panes run file operations asks
// before it closes, then keeps open, stops them, or closes once they end), and the close
// itself, which releases the pinned guests, tears the panes down and retires them.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/QuitGate.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/SheetPresenter.h"

namespace qs {

bool BrowserWindowController::windowIsBusy() const
{
    return busy || std::any_of(guests.begin(), guests.end(), [](const auto& guest) { return guest->busy; });
}

bool BrowserWindowController::windowShouldClose(Window&)
{
    std::vector<QPointer<BrowserWindowController>> panes{this};
    for (const auto& guest : guests)
        panes.emplace_back(guest.get());
    const auto busyPanes = QuitGate::busyAmong<BrowserWindowController>(panes);
    if (busyPanes.empty())
        return true;

    // The question stays until the user answers it, also when the operations end meanwhile.
    QPointer<BrowserWindowController> self(this);
    SheetPresenter::shared().begin(ownWindow.get(), QuitGate::closeAlert(QuitGate::questionAbout(busyPanes)),
        [self, busyPanes](const AlertResponse& response) {
            if (!self || response.buttonIndex() != 0)
                return;
            self->closeAfterOperationFinishes = true;
            QuitGate::stopOperations(busyPanes);
            // A stop can end its operation at once, and the window may have closed with it.
            if (self)
                self->closeIfDoneWaiting();
        });
    return false;
}

void BrowserWindowController::closeIfDoneWaiting()
{
    if (!closeAfterOperationFinishes || windowIsBusy() || app.isAskingToQuitOn(ownWindow.get()))
        return;
    closeAfterOperationFinishes = false;
    if (ownWindow)
        ownWindow->close();
}

void BrowserWindowController::windowWillClose(Window&)
{
    const std::vector<QPointer<BrowserWindowController>> formerGuests = std::move(guests);
    guests.clear();
    activeGuest = nullptr;
    // The window holds a toolbar and views of its guests: each goes back to its pane.
    if (ownWindow && ownWindow->toolbar() != ownToolbar.data())
        ownWindow->setToolbar(ownToolbar);
    for (const auto& guest : formerGuests) {
        if (!guest)
            continue;
        guest->host = nullptr;
        guest->rootView->setPaneController(nullptr);
        guest->rootView->setParent(nullptr);
        // The guest's hidden window closes, which tears the guest down and reports it closed:
        // the delegate retires it like any other pane.
        if (guest->ownWindow)
            guest->ownWindow->close();
    }
    tearDown();
    app.windowDidClose(*this);
}

} // namespace qs
