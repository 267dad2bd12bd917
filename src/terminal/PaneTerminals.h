#pragma once

#include "platform/foundation/FileURL.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace qs {

class SegmentedControl;
class TerminalPanelView;
class TerminalSession;

// What a pane keeps of its terminals: the bottom terminal's session, the two dock tools'
// sessions and panels (each made on first need, then kept for the pane's life), the dock's
// switcher, and the folder the pane showed when the bottom terminal was last hidden.
struct PaneTerminals {
    PaneTerminals();
    ~PaneTerminals();
    PaneTerminals(const PaneTerminals&) = delete;
    PaneTerminals& operator=(const PaneTerminals&) = delete;

    std::unique_ptr<TerminalSession> terminalSession;
    std::unique_ptr<TerminalSession> claudeSession;
    std::unique_ptr<TerminalSession> codexSession;
    QPointer<TerminalPanelView> claudePanelView;
    QPointer<TerminalPanelView> codexPanelView;
    QPointer<SegmentedControl> rightDockSwitcher;
    std::optional<FileURL> terminalHiddenIn;

    // Asks every running session to end, without waiting for any.
    void endSessions();
};

} // namespace qs
