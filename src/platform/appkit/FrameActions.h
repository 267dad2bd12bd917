#pragma once

#include "platform/appkit/Responder.h"

class QAction;
class QWidget;

namespace qs {

// The standard actions of a top-level frame that change its state: "performMiniaturize:",
// "performZoom:" (maximised on and off) and "toggleFullScreen:". A browser window answers them
// for its tab group, another window of the program (Settings, an info window) for itself.
namespace FrameActions {

bool handles(const Selector& action);
// Acts on the frame; nothing without one.
void perform(const Selector& action, QWidget* frame);
// Whether the frame offers the action: its title bar has the button for it (full screen goes
// with the maximise button). A menu item of "toggleFullScreen:" is titled for what it does
// now: "Enter Full Screen", or "Exit Full Screen" while the frame fills the screen.
bool validate(const Selector& action, const QWidget* frame, QAction* item);

} // namespace FrameActions

} // namespace qs
