#pragma once

#include "platform/appkit/Alert.h"

#include <QPointer>

#include <vector>

namespace qs {

class BrowserWindowController;

// The decisions of the quit and close gates, apart from the windows they show on: which
// panes hold the request up, whether their operations can be stopped, and what the sheet
// says. A request with no busy pane goes ahead without asking.
namespace QuitGate {

// What a gate asks about: the busy panes, and whether at least one of them can stop.
struct Question {
    int busyPanes = 0;
    bool stoppable = false;
};

// The busy panes among these, in order.
template <typename Panes>
std::vector<QPointer<BrowserWindowController>> busyAmong(const Panes& panes)
{
    std::vector<QPointer<BrowserWindowController>> busy;
    for (const auto& pane : panes)
        if (pane && pane->busy)
            busy.emplace_back(&*pane);
    return busy;
}

Question questionAbout(const std::vector<QPointer<BrowserWindowController>>& busyPanes);

// The quit sheet: the first button agrees ("Stop and Quit" or "Quit When Done"), the last
// ("Don't Quit") keeps the program running.
Alert quitAlert(const Question& question);
// The close sheet of one window: "Stop and Close" or "Close When Done", then "Keep Window Open".
Alert closeAlert(const Question& question);

// Asks each busy pane that can stop its operation to stop, in order. A stop may end the
// operation at once, and with it a quit or close that waited for it.
void stopOperations(const std::vector<QPointer<BrowserWindowController>>& busyPanes);

} // namespace QuitGate

} // namespace qs
