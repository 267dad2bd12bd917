/*
 * Matches an action by its exact name, colon included, and turns it into a change of the frame's
 * window state or an answer whether the frame offers it.
 */
#include "platform/appkit/FrameActions.h"

#include <QAction>
#include <QWidget>

namespace qs::FrameActions {

namespace {

const Selector miniaturizeAction = QStringLiteral("performMiniaturize:");
const Selector zoomAction = QStringLiteral("performZoom:");
const Selector fullScreenAction = QStringLiteral("toggleFullScreen:");

} // namespace

bool handles(const Selector& action)
{
    return action == miniaturizeAction || action == zoomAction || action == fullScreenAction;
}

void perform(const Selector& action, QWidget* frame)
{
    // The exclusive or flips one state bit and keeps the others: a maximised frame taken to full
    // screen holds both bits, and leaving full screen returns it to maximised.
    if (!frame)
        return;
    if (action == miniaturizeAction)
        frame->showMinimized();
    else if (action == zoomAction)
        frame->setWindowState(frame->windowState() ^ Qt::WindowMaximized);
    else if (action == fullScreenAction)
        frame->setWindowState(frame->windowState() ^ Qt::WindowFullScreen);
}

bool validate(const Selector& action, const QWidget* frame, QAction* item)
{
    // The title is set before the check for a frame, so without one the item reads "Enter Full
    // Screen".
    if (action == fullScreenAction && item)
        item->setText(frame && frame->isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
    if (!frame)
        return false;
    const Qt::WindowFlags flags = frame->windowFlags();
    if (action == miniaturizeAction)
        return flags.testFlag(Qt::WindowMinimizeButtonHint);
    if (action == zoomAction || action == fullScreenAction)
        return flags.testFlag(Qt::WindowMaximizeButtonHint);
    return false;
}

} // namespace qs::FrameActions
