/*
 * Closes the window itself and hands the other actions to FrameActions, all for one window held by
 * a QPointer that turns null when the window is destroyed.
 */
#include "platform/appkit/PlainWindowResponder.h"

#include "platform/appkit/FrameActions.h"
#include "platform/appkit/TabGroup.h"

#include <QWidget>

namespace qs {

namespace {

const Selector plainWindowCloseAction = QStringLiteral("performClose:");

} // namespace

bool PlainWindowResponder::isPlainWindow(const QWidget* widget)
{
    if (!widget || !widget->isWindow() || qobject_cast<const TabGroup*>(widget) || widget->isModal())
        return false;
    // windowType() leaves out the hint flags, so the comparison is exact: a Qt::Tool panel or a
    // popup is refused although isWindow() holds for it.
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool PlainWindowResponder::respondsTo(const Selector& action) const
{
    return m_window && (action == plainWindowCloseAction || FrameActions::handles(action));
}

void PlainWindowResponder::perform(const Selector& action, QObject*)
{
    if (!m_window)
        return;
    if (action == plainWindowCloseAction)
        m_window->close();
    else
        FrameActions::perform(action, m_window);
}

bool PlainWindowResponder::validate(const Selector& action, QAction* item)
{
    if (action == plainWindowCloseAction)
        return m_window != nullptr;
    // m_window can be null here, unlike in perform().
    return FrameActions::validate(action, m_window, item);
}

} // namespace qs
