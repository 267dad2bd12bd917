#pragma once

namespace qs {

// A shell or tool running in a terminal view. The terminal panel is not built yet, so no pane
// ever holds a session.
class TerminalSession {
public:
    bool isRunning() const { return false; }
    void terminate() { }
};

// The view of one right-dock panel.
class TerminalPanelView;

} // namespace qs
