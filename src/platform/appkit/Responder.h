#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace qs {

// Actions are named by selector strings such as "newFolder:" or "paste:".
using Selector = QString;

// A link in a responder chain. A responder answers the actions it knows (registered handlers
// or overrides of respondsTo/perform), says whether an action is currently possible
// (validate), and passes everything else to its next responder.
//
// Widgets are not responders themselves: a responder can be attached to a widget, and the
// action router treats it as the responder of that widget and every widget below it that has
// no closer responder (a pane's root widget answers for the pane).
class Responder : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QObject* sender)>;

    explicit Responder(QObject* parent = nullptr);
    ~Responder() override;

    virtual Responder* nextResponder() const { return m_next; }
    virtual void setNextResponder(Responder* next) { m_next = next; }

    // Whether this responder itself handles the action (not its successors).
    virtual bool respondsTo(const Selector& action) const;
    // Runs this responder's own handler for the action.
    virtual void perform(const Selector& action, QObject* sender);
    // Whether the action may run now. `item` is the menu item being validated, or null when
    // a key equivalent or a programmatic send is checked; a responder may retitle or check it.
    virtual bool validate(const Selector& action, QAction* item);

    // Performs the action on the first responder of this chain that responds to it; false
    // when none does. The chain is followed through nextResponder() and stops at a loop.
    bool tryToPerform(const Selector& action, QObject* sender);

    void setActionHandler(const Selector& action, Handler handler);
    void removeActionHandler(const Selector& action);

    // The responder attached to exactly this widget, if any.
    static Responder* attachedTo(const QWidget* widget);
    // Attaches (or, with null, detaches) a responder to a widget; the link ends with either.
    static void attach(QWidget* widget, Responder* responder);
    // The closest attached responder of the widget or of one of its ancestors.
    static Responder* owning(const QWidget* widget);

private:
    QPointer<Responder> m_next;
    QHash<Selector, Handler> m_handlers;
};

} // namespace qs
