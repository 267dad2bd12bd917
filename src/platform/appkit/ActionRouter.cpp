#include "platform/appkit/ActionRouter.h"

#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/PlainWindowResponder.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace qs {

namespace {

ActionRouter* g_shared = nullptr;

// The selector of a bound menu item is kept on the item itself.
constexpr const char* actionProperty = "qsAction";

QKeySequence sequenceOf(const QKeyEvent& event)
{
    // Qt flags keypad keys with a modifier of their own. With it dropped, Ctrl+1 typed on the
    // keypad equals a shortcut written as Ctrl+1.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(event.key())));
}

} // namespace

ActionRouter* ActionRouter::shared()
{
    return g_shared;
}

ActionRouter::ActionRouter(WindowServer& server, KeyMonitor* keys, QObject* parent)
    : QObject(parent)
    , m_server(server)
    , m_keys(keys)
    , m_textEditing(new TextEditingResponder(this))
    , m_plainWindow(new PlainWindowResponder(this))
{
    // One router at a time, since shared() hands out a single pointer.
    Q_ASSERT(!g_shared);
    g_shared = this;
    if (m_keys)
        m_keys->setBeforeKeyEquivalent([this](const QKeyEvent& event) { validateKeyEquivalent(event); });
}

ActionRouter::~ActionRouter()
{
    // The monitor's callback captures this router, so it has to go first. The pointer is null when
    // the monitor was destroyed earlier.
    if (m_keys)
        m_keys->setBeforeKeyEquivalent(nullptr);
    if (g_shared == this)
        g_shared = nullptr;
}

Responder* ActionRouter::explicitTarget(QAction* item) const
{
    // Null as well once the bound target has been destroyed; the item is then looked up along the
    // chain.
    return m_targets.value(item);
}

Selector ActionRouter::actionOf(const QAction* item)
{
    return item ? item->property(actionProperty).toString() : Selector();
}

std::optional<FileURL> ActionRouter::representedURL(const QObject* sender)
{
    const auto* item = qobject_cast<const QAction*>(sender);
    // The stored type must be FileURL itself: data that holds a string is refused, not converted.
    if (!item || item->data().metaType() != QMetaType::fromType<FileURL>())
        return std::nullopt;
    return item->data().value<FileURL>();
}

void ActionRouter::bind(QAction* item, const Selector& action, Responder* target)
{
    if (!item)
        return;
    item->setProperty(actionProperty, action);
    if (target)
        m_targets.insert(item, target);
    else
        m_targets.remove(item);
    // Binding an item again replaces its selector and target but adds no second connection, which
    // would send the action twice per click. fire() reads the new values.
    if (!m_items.contains(item)) {
        m_items.removeAll(nullptr);
        m_items.append(item);
        connect(item, &QAction::triggered, this, [this, item] { fire(item); });
        // The table is keyed by plain address, so the entry must go with the item; a later item at
        // the same address would otherwise inherit its target.
        connect(item, &QObject::destroyed, this, [this, item] { m_targets.remove(item); });
    }
}

void ActionRouter::watchMenu(QMenu* menu)
{
    // Marked on the menu so that a menu met again (a submenu at every opening of its
    // parent) is connected once.
    constexpr const char* watchedProperty = "qsValidatedByRouter";
    if (!menu || menu->property(watchedProperty).toBool())
        return;
    menu->setProperty(watchedProperty, true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
}

std::vector<Responder*> ActionRouter::responderChain() const
{
    std::vector<Responder*> chain;
    QSet<const Responder*> visited;
    auto follow = [&](Responder* start) {
        // A responder already visited ends the walk. This keeps each one at its earliest place in
        // the chain and stops a loop of next responders from running forever.
        for (Responder* r = start; r && !visited.contains(r); r = r->nextResponder()) {
            visited.insert(r);
            chain.push_back(r);
        }
    };
    m_textEditing->setWidget(nullptr);
    m_plainWindow->setWindow(nullptr);
    if (Window* window = m_server.keyWindow()) {
        QWidget* focus = window->firstResponder();
        if (TextEditingResponder::isTextWidget(focus)) {
            m_textEditing->setWidget(focus);
            follow(m_textEditing);
        }
        // Climbs from the focused widget through its parents and stops at the first one the window
        // does not contain. Without a focused widget the chain starts at the window.
        for (const QWidget* w = focus; w && window->contains(w); w = w->parentWidget()) {
            if (Responder* owner = Responder::attachedTo(w))
                follow(owner);
        }
        follow(window);
    } else if (PlainWindowResponder::isPlainWindow(QApplication::activeWindow())) {
        m_plainWindow->setWindow(QApplication::activeWindow());
        follow(m_plainWindow);
    }
    follow(m_application);
    return chain;
}

Responder* ActionRouter::firstResponder() const
{
    const std::vector<Responder*> chain = responderChain();
    return chain.empty() ? nullptr : chain.front();
}

Responder* ActionRouter::targetFor(const Selector& action, Responder* target) const
{
    // An explicit target that does not respond gives null; the chain is not tried in its place.
    if (target)
        return target->respondsTo(action) ? target : nullptr;
    for (Responder* responder : responderChain()) {
        if (responder->respondsTo(action))
            return responder;
    }
    return nullptr;
}

bool ActionRouter::sendAction(const Selector& action, QObject* sender, Responder* target)
{
    Responder* receiver = targetFor(action, target);
    // A sender that is not a QAction is passed to validate() as null, so responders must accept a
    // missing item.
    if (!receiver || !receiver->validate(action, qobject_cast<QAction*>(sender)))
        return false;
    receiver->perform(action, sender);
    return true;
}

bool ActionRouter::validate(QAction* item)
{
    const Selector action = actionOf(item);
    // An item without a selector was not bound here: its enabled state is reported and left as it
    // is.
    if (action.isEmpty())
        return item && item->isEnabled();
    Responder* receiver = targetFor(action, explicitTarget(item));
    const bool enabled = receiver && receiver->validate(action, item);
    item->setEnabled(enabled);
    return enabled;
}

void ActionRouter::validateMenu(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        // A submenu is only watched here; its items are validated when it opens itself.
        if (QMenu* submenu = item->menu())
            watchMenu(submenu);
        else if (!actionOf(item).isEmpty())
            validate(item);
    }
}

bool ActionRouter::focusTakesPlainKeys() const
{
    // A sheet or an alert in front leaves no key window at all.
    Window* window = m_server.keyWindow();
    if (!window)
        return true;
    const QWidget* focus = window->firstResponder();
    // Text fields, inline editors and widgets that say they take typed text (a terminal) keep
    // Return and every other key without Ctrl or Alt.
    return focus && (TextEditingResponder::isTextWidget(focus) || focus->property(keepsPlainKeysProperty).toBool());
}

void ActionRouter::validateKeyEquivalent(const QKeyEvent& event)
{
    const QKeySequence pressed = sequenceOf(event);
    constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const bool functionKey = event.key() >= Qt::Key_F1 && event.key() <= Qt::Key_F35;
    // Shift does not count as a command modifier: Shift+Return is plain and may stay with the
    // focus, while Ctrl+C and F5 are not and go on to validation.
    const bool plain = !(event.modifiers() & commandModifiers) && !functionKey;
    const bool keptByFocus = plain && focusTakesPlainKeys();
    for (const QPointer<QAction>& item : std::as_const(m_items)) {
        if (!item)
            continue;
        const QList<QKeySequence> shortcuts = item->shortcuts();
        for (const QKeySequence& shortcut : shortcuts) {
            // The pressed sequence holds a single chord, so a shortcut of two chords never matches
            // exactly.
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                // A disabled item does not take the shortcut, which leaves the key to the focused
                // widget. The item stays disabled until a later validation, such as its menu
                // opening.
                if (keptByFocus)
                    item->setEnabled(false);
                else
                    validate(item);
                break;
            }
        }
    }
}

void ActionRouter::fire(QAction* item)
{
    const Selector action = actionOf(item);
    // Qt does not support exceptions thrown out of a slot, so a failing action is logged here and
    // goes no further.
    try {
        sendAction(action, item, explicitTarget(item));
    } catch (const std::exception& error) {
        qWarning("The action %s failed: %s", qPrintable(action), error.what());
    }
}

} // namespace qs
