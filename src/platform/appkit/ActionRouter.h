#pragma once

#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/TextEditingResponder.h"
#include "platform/foundation/FileURL.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;

namespace qs {

class PlainWindowResponder;
class Window;
class WindowServer;

// Sends actions named by selectors to their targets. A menu item bound without a target
// goes down the key window's responder chain when it fires:
//
//   the focused text widget's editing responder (when text has the focus), the focused
//   widget's owning responders (nearest first, each followed by its own next
//   responders), then the key window and its next responders, then the application.
//
// While another window of the program is active (Settings, an info window), the chain is
// that window's stand-in (PlainWindowResponder), then the application.
//
// Validation decides whether an item is enabled: the target (the explicit one, or the first
// responder in the chain that responds to the action) validates it; with no target the item
// is disabled. It runs when a watched menu opens, just before a key equivalent fires (through
// the key monitor) and once more when the item fires, so a disabled item never acts.
class ActionRouter : public QObject {
    Q_OBJECT
public:
    // The running instance, or null before one is created.
    static ActionRouter* shared();

    // A widget property: true on a widget that takes typed keys as text (a terminal view),
    // so that a key equivalent without Ctrl or Alt never takes a key from it.
    static constexpr const char* keepsPlainKeysProperty = "qsKeepsPlainKeys";

    // Key equivalents are validated through the key monitor (made before the router).
    explicit ActionRouter(WindowServer& server, KeyMonitor* keys = KeyMonitor::shared(),
                          QObject* parent = nullptr);
    ~ActionRouter() override;

    // The last responder of every chain (the application).
    void setApplicationResponder(Responder* responder) { m_application = responder; }

    // Makes the item send the action: to `target` when given, else down the chain.
    void bind(QAction* item, const Selector& action, Responder* target = nullptr);
    // Validates the menu's bound items (and those of its submenus) each time it opens.
    void watchMenu(QMenu* menu);

    // The responders an action without target visits, in order.
    std::vector<Responder*> responderChain() const;
    // The first of them (the key window's first responder), if any.
    Responder* firstResponder() const;
    // Who would receive the action now: the target when given and responding, else the
    // first responder of the chain that responds to it.
    Responder* targetFor(const Selector& action, Responder* target = nullptr) const;
    // Sends the action; false when nobody responds or the target refuses it.
    bool sendAction(const Selector& action, QObject* sender, Responder* target = nullptr);

    // Sets the item's enabled state from its target's validation; answers it.
    bool validate(QAction* item);
    void validateMenu(QMenu* menu);
    // Validates the bound items whose shortcut is this key. A key without Ctrl, Alt or Meta
    // (Return, not a function key) never fires an item while a text widget or a widget with
    // keepsPlainKeysProperty has the focus, or while no window is key: the widget keeps it.
    void validateKeyEquivalent(const QKeyEvent& event);

    static Selector actionOf(const QAction* item);
    // The URL a menu item stands for (its represented object: a FileURL in its data); nothing
    // when the sender is no menu item or its data holds something else.
    static std::optional<FileURL> representedURL(const QObject* sender);
    // The target the item was bound to; null for an item that goes down the chain.
    Responder* explicitTarget(QAction* item) const;

private:
    void fire(QAction* item);
    bool focusTakesPlainKeys() const;

    WindowServer& m_server;
    QPointer<KeyMonitor> m_keys;
    // Re-aimed at the focused text widget each time the chain is walked.
    TextEditingResponder* m_textEditing = nullptr;
    // Re-aimed at the active window that is not a browser window, likewise.
    PlainWindowResponder* m_plainWindow = nullptr;
    QPointer<Responder> m_application;
    QList<QPointer<QAction>> m_items;
    // Items bound to an explicit target; the target may go away before its items.
    QHash<QAction*, QPointer<Responder>> m_targets;
};

} // namespace qs
