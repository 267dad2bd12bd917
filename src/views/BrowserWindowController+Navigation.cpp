#include "app/BrowserWindowController.h"
#include "platform/appkit/Beep.h"
#include "views/NavigationHistory.h"

namespace qs {

namespace {

// Moves the pane's history one step with the given move and re-enters the entry it lands on.
template <typename Move>
void stepHistory(BrowserWindowController& pane, Move move)
{
    NavigationHistory history{pane.history, pane.historyIndex};
    const std::optional<Location> entry = move(history);
    if (!entry)
        return;
    pane.historyIndex = history.index;
    pane.navigate(*entry->folderURL(), false);
}

} // namespace

void BrowserWindowController::goBack()
{
    stepHistory(*this, [](NavigationHistory& history) { return history.goBack(); });
}

void BrowserWindowController::goForward()
{
    stepHistory(*this, [](NavigationHistory& history) { return history.goForward(); });
}

void BrowserWindowController::goUp()
{
    const std::optional<Location> parent = enclosingLocation(location);
    if (!parent) {
        Beep::beep();
        return;
    }
    navigate(*parent->folderURL(), true);
}

} // namespace qs
