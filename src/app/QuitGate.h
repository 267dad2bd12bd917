#pragma once

#include "platform/appkit/Alert.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace qs {

// The decisions of the quit and close gates, apart from the windows they show on: which
// panes hold the request up, whether their operations can be stopped, and what the sheet
// says. A request with no busy pane goes ahead without asking. A pane here is anything with
// `busy` and an optional `cancelCurrentOperation`.
namespace QuitGate {

// What a gate asks about: the busy panes, and whether at least one of them can stop.
struct Question {
    int busyPanes = 0;
    bool stoppable = false;
};

// The busy panes among these, in order, held weakly: the answer comes later.
template <typename Pane, typename Panes>
std::vector<QPointer<Pane>> busyAmong(const Panes& panes)
{
    std::vector<QPointer<Pane>> busy;
    for (const auto& pane : panes)
        if (pane && pane->busy)
            busy.emplace_back(&*pane);
    return busy;
}

template <typename Pane>
Question questionAbout(const std::vector<QPointer<Pane>>& busyPanes)
{
    Question question;
    for (const auto& pane : busyPanes) {
        if (!pane)
            continue;
        ++question.busyPanes;
        question.stoppable = question.stoppable || bool(pane->cancelCurrentOperation);
    }
    return question;
}

// Asks each busy pane that can stop its operation to stop, in order. A stop may end the
// operation at once, and with it a quit or close that waited for it.
template <typename Pane>
void stopOperations(const std::vector<QPointer<Pane>>& busyPanes)
{
    for (const auto& pane : busyPanes) {
        if (!pane || !pane->cancelCurrentOperation)
            continue;
        // The stop may clear the action it runs from.
        const std::function<void()> stop = pane->cancelCurrentOperation;
        stop();
    }
}

// The quit sheet: the first button agrees ("Stop and Quit" or "Quit When Done"), the last
// ("Don't Quit") keeps the program running.
Alert quitAlert(const Question& question);
// The close sheet of one window: "Stop and Close" or "Close When Done", then "Keep Window Open".
Alert closeAlert(const Question& question);

} // namespace QuitGate

} // namespace qs
