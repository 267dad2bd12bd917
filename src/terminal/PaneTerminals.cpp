#include "terminal/PaneTerminals.h"

#include "platform/appkit/SegmentedControl.h"
#include "terminal/TerminalPanelView.h"
#include "terminal/TerminalSession.h"

namespace qs {

PaneTerminals::PaneTerminals() = default;
PaneTerminals::~PaneTerminals() = default;

void PaneTerminals::endSessions()
{
    for (TerminalSession* session : {terminalSession.get(), claudeSession.get(), codexSession.get()})
        if (session && session->isRunning())
            session->terminate();
}

} // namespace qs
