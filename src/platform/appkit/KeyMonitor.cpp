#include "platform/appkit/KeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace qs {

namespace {

KeyMonitor* g_shared = nullptr;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// A key event travels from the focused widget up through its parents, and the application
// filter sees it at every step; the monitors run once, at the first receiver.
bool isFirstReceiver(QObject* receiver)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    QWidget* focus = widget->window()->focusWidget();
    return focus ? focus == widget : widget->isWindow();
}

} // namespace

KeyMonitor* KeyMonitor::shared()
{
    return g_shared;
}

KeyMonitor::KeyMonitor(QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(!g_shared);
    g_shared = this;
    qApp->installEventFilter(this);
}

KeyMonitor::~KeyMonitor()
{
    qApp->removeEventFilter(this);
    if (g_shared == this)
        g_shared = nullptr;
}

KeyMonitor::Token KeyMonitor::addLocalKeyDownMonitor(Handler handler)
{
    const Token token = m_nextToken++;
    m_monitors.push_back({token, std::move(handler)});
    return token;
}

void KeyMonitor::removeMonitor(Token token)
{
    std::erase_if(m_monitors, [token](const Monitor& m) { return m.token == token; });
}

bool KeyMonitor::dispatch(const QKeyEvent& event)
{
    // A monitor may add or remove monitors; the ones registered at the start see the key.
    const std::vector<Monitor> monitors = m_monitors;
    for (const Monitor& monitor : monitors) {
        const bool stillRegistered = std::any_of(m_monitors.begin(), m_monitors.end(),
                                                 [&](const Monitor& m) { return m.token == monitor.token; });
        if (stillRegistered && monitor.handler(event))
            return true;
    }
    return false;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_swallowKey) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool same = key->key() == m_swallowKey && int(key->modifiers()) == m_swallowModifiers;
        m_swallowKey = 0;
        if (same) {
            key->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A new key: the press of a key consumed before it is no longer awaited. It may never come,
    // when what the key did blocked its window (a sheet the key opened): waiting for it then
    // would swallow the next press of that key in the sheet, the Return that should answer it.
    m_swallowKey = 0;
    // An open menu handles its own keys, as it would in a loop of its own, and so does a menu
    // bar that holds the keys. Other popups (a field's list of proposals) are part of what the
    // user types into: their keys go through the monitors and the menus' keys as the field's would.
    if (isModifierKey(key->key()) || !isFirstReceiver(watched) || qobject_cast<QMenu*>(QApplication::activePopupWidget())
        || qobject_cast<QMenuBar*>(watched))
        return false;
    try {
        if (dispatch(*key)) {
            m_swallowKey = key->key();
            m_swallowModifiers = int(key->modifiers());
            key->accept();
            return true;
        }
        if (m_beforeKeyEquivalent)
            m_beforeKeyEquivalent(*key);
    } catch (const std::exception& error) {
        qWarning("A key monitor failed: %s", error.what());
    }
    return false;
}

} // namespace qs
