/*
 * Finds who answers an action along two routes: up the widget tree to the closest attached
 * responder, and along nextResponder() from one responder to the next. A widget carries its
 * responder in a child link object, which attach() makes, retargets or deletes and attachedTo()
 * reads. Handlers sit in a hash keyed by selector, so a second one set for a selector replaces the
 * first.
 */
#include "platform/appkit/Responder.h"

#include <QSet>
#include <QWidget>

namespace qs {

namespace {

// The attachment lives as a child object of the widget, so it dies with the widget, and it
// holds the responder weakly, so a deleted responder is never reached through a widget.
class ResponderLink : public QObject {
public:
    ResponderLink(QWidget* widget, Responder* responder)
        : QObject(widget)
        , responder(responder)
    {
    }
    QPointer<Responder> responder;
};

ResponderLink* linkOf(const QWidget* widget)
{
    for (QObject* child : widget->children()) {
        // The link class declares no Q_OBJECT, so qobject_cast cannot pick it out among the
        // children.
        if (auto* link = dynamic_cast<ResponderLink*>(child))
            return link;
    }
    return nullptr;
}

} // namespace

Responder::Responder(QObject* parent)
    : QObject(parent)
{
}

Responder::~Responder() = default;

bool Responder::respondsTo(const Selector& action) const
{
    return m_handlers.contains(action);
}

void Responder::perform(const Selector& action, QObject* sender)
{
    if (auto it = m_handlers.constFind(action); it != m_handlers.constEnd())
        (*it)(sender);
}

bool Responder::validate(const Selector&, QAction*)
{
    return true;
}

bool Responder::tryToPerform(const Selector& action, QObject* sender)
{
    QSet<const Responder*> visited;
    // In a chain A, B, A the third step finds A already visited and ends the walk with false.
    for (Responder* r = this; r && !visited.contains(r); r = r->nextResponder()) {
        visited.insert(r);
        if (r->respondsTo(action)) {
            r->perform(action, sender);
            return true;
        }
    }
    return false;
}

void Responder::setActionHandler(const Selector& action, Handler handler)
{
    m_handlers.insert(action, std::move(handler));
}

void Responder::removeActionHandler(const Selector& action)
{
    m_handlers.remove(action);
}

Responder* Responder::attachedTo(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    ResponderLink* link = linkOf(widget);
    return link ? link->responder.data() : nullptr;
}

void Responder::attach(QWidget* widget, Responder* responder)
{
    if (!widget)
        return;
    ResponderLink* link = linkOf(widget);
    if (!responder) {
        delete link;
        return;
    }
    // One link per widget: linkOf() returns the first it finds, so a second link would stay hidden
    // behind the old one.
    if (link)
        link->responder = responder;
    else
        new ResponderLink(widget, responder);
}

Responder* Responder::owning(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A link whose responder was deleted yields null here, so the search goes on to the
        // parent.
        if (Responder* r = attachedTo(w))
            return r;
    }
    return nullptr;
}

} // namespace qs
