#include "browser/PaneRootView.h"

#include "platform/appkit/Responder.h"

namespace qs {

PaneRootView::PaneRootView(QWidget* parent) : QWidget(parent) { }

void PaneRootView::setPaneController(Responder* controller)
{
    m_paneController = controller;
    // The router asks the attached responder of the closest ancestor first, so attaching the
    // controller here takes priority over whatever the window's chain says.
    Responder::attach(this, controller);
}

} // namespace qs
