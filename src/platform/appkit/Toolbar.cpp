/*
 * Builds a tool bar from identifiers, keeping m_items and the widget actions of QToolBar in the
 * same order, so that an index into one fits the other. populate() sends the delegate's defaults
 * through insertItem(), which gets the item from makeItem(), limits the index to the item's area
 * and then updates both lists. removeItem() undoes both.
 */
#include "platform/appkit/Toolbar.h"

#include <QAction>

namespace qs {

Toolbar::Toolbar(const QString& identifier, ToolbarDelegate* delegate, QWidget* parent)
    : QToolBar(parent)
    , m_delegate(delegate)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // No customisation: the toolbar's own context menu (hide toolbar) is off.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void Toolbar::populate()
{
    if (m_populated || !m_delegate)
        return;
    // Set before the delegate is asked, so a populate() called from within the delegate returns at
    // once.
    m_populated = true;
    // An identifier that yields no item leaves no gap, because count() is read again for the next
    // one.
    for (const QString& identifier : m_delegate->toolbarDefaultItemIdentifiers(*this))
        insertItem(identifier, count());
}

// The two spaces are made before the delegate is consulted, so they work without a delegate and
// need not be in its allowed list.
std::optional<ToolbarItem> Toolbar::makeItem(const QString& identifier)
{
    if (identifier == flexibleSpaceIdentifier || identifier == spaceIdentifier) {
        auto* space = new QWidget;
        if (identifier == flexibleSpaceIdentifier)
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        else
            space->setFixedWidth(spaceWidth);
        return ToolbarItem {identifier, space, {}, {}, false};
    }
    if (!m_delegate || !m_delegate->toolbarAllowedItemIdentifiers(*this).contains(identifier))
        return std::nullopt;
    std::optional<ToolbarItem> made = m_delegate->toolbarItemForItemIdentifier(*this, identifier, true);
    if (made && !made->view) {
        // An item without a view shows nothing; it still takes its place.
        made->view = new QWidget;
    }
    return made;
}

// Navigational items stand together at the front, so their number is also the index of the first
// other item.
int Toolbar::navigationalCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Entry& e) { return e.item.navigational; }));
}

bool Toolbar::insertItem(const QString& identifier, int index)
{
    std::optional<ToolbarItem> made = makeItem(identifier);
    if (!made)
        return false;
    const int leading = navigationalCount();
    // With five items, two of them navigational, a navigational item asked for at 4 goes in at 2,
    // and an ordinary one asked for at 0 also goes in at 2.
    index = made->navigational ? std::clamp(index, 0, leading) : std::clamp(index, leading, count());
    if (!made->toolTip.isEmpty())
        made->view->setToolTip(made->toolTip);
    if (!made->label.isEmpty() && made->view->accessibleName().isEmpty())
        made->view->setAccessibleName(made->label);
    // Looked up before m_items changes; null means there is no item to stand before, so the view
    // is appended.
    QAction* before = index < count() ? m_items[size_t(index)].action : nullptr;
    QAction* action = before ? insertWidget(before, made->view) : addWidget(made->view);
    action->setText(made->label);
    m_items.insert(m_items.begin() + index, Entry {std::move(*made), action});
    return true;
}

void Toolbar::removeItem(int index)
{
    if (index < 0 || index >= count())
        return;
    // Copied out first, because erasing the entry destroys the only pointer kept here to the
    // action.
    QAction* action = m_items[size_t(index)].action;
    m_items.erase(m_items.begin() + index);
    // The widget action deletes the item's view with it.
    removeAction(action);
    delete action;
}

QStringList Toolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (const Entry& entry : m_items)
        identifiers << entry.item.identifier;
    return identifiers;
}

// Identifiers may repeat, as spaces do; the first match from the leading edge wins, and -1 means
// none.
int Toolbar::indexOf(const QString& identifier) const
{
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)].item.identifier == identifier)
            return i;
    return -1;
}

} // namespace qs
