// The close gate of a pane's window: a window whose panes run file operations asks before it
// closes, then keeps open, stops them, or closes once they end.
#include "app/BrowserWindowController.h"
#include "app/QuitGate.h"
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
    const auto busyPanes = QuitGate::busyAmong(panes);
    if (busyPanes.empty())
        return true;

    QPointer<BrowserWindowController> self(this);
    SheetPresenter::shared().begin(ownWindow.get(), QuitGate::closeAlert(QuitGate::questionAbout(busyPanes)),
        [self, busyPanes](const AlertResponse& response) {
            if (!self || response.buttonIndex() != 0)
                return;
            self->closeAfterOperationFinishes = true;
            QuitGate::stopOperations(busyPanes);
            // A stop can end its operation at once, and the window may have closed with it.
            if (!self || !self->closeAfterOperationFinishes || self->windowIsBusy())
                return;
            self->closeAfterOperationFinishes = false;
            if (self->ownWindow)
                self->ownWindow->close();
        });
    return false;
}

} // namespace qs
