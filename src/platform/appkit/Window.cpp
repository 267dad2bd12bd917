/*
 * Holds a window's views, titles and frame, while the frame on screen belongs to the tab group it
 * is in. Geometry, visibility and focus are therefore asked of m_group when there is one, with
 * m_frame and m_lastFocus as the window's own record for the time without a group or behind
 * another tab. Setters store the value and emit a signal for others to follow. Ordering, key
 * status and saved frames go through the shared WindowServer, and each use allows for there being
 * none.
 */
#include "platform/appkit/Window.h"

#include "platform/appkit/FrameActions.h"
#include "platform/appkit/FrameStore.h"
#include "platform/appkit/SavedFrame.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/WindowServer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace qs {

namespace {

QWidget* makeContainer()
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

QRect primaryScreenArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), Window::defaultSize);
}

} // namespace

Window::Window(QObject* parent)
    : Responder(parent)
    , m_contentView(makeContainer())
    , m_toolbarSlot(makeContainer())
{
    if (WindowServer* server = WindowServer::shared())
        server->registerWindow(this);
    // The frame's standard actions: they act on the tab group that shows the window.
    for (const char* name : {"performMiniaturize:", "performZoom:", "toggleFullScreen:"}) {
        const Selector action = QString::fromLatin1(name);
        // m_group is read when the action runs, not now, so the handler follows the window from
        // one group to another. The selector is captured by copy because the loop variable is gone
        // by then.
        setActionHandler(action, [this, action](QObject*) { FrameActions::perform(action, m_group.data()); });
    }
}

Window::~Window()
{
    // Leaving the group comes first: it gives the views back unparented, so the deletes below do
    // not destroy widgets the group still shows.
    if (m_group)
        m_group->removeWindow(this);
    if (WindowServer* server = WindowServer::shared())
        server->unregisterWindow(this);
    delete m_tabAccessory.data();
    delete m_toolbarSlot;
    delete m_contentView;
}

void Window::fill(QWidget* view)
{
    if (!view)
        return;
    // Unless hidden on purpose, the view shows at once (not on the next turn of the event
    // loop, as a layout would do it), so its size can be used right away.
    const bool hiddenOnPurpose = view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
    m_contentView->layout()->addWidget(view);
    if (!hiddenOnPurpose)
        view->show();
}

// The former toolbar comes back hidden and without a parent, so the caller has to keep or delete
// it. Null means there was none or the same one was passed; passing null just takes the toolbar
// out.
QWidget* Window::setToolbar(QWidget* toolbar)
{
    QWidget* previous = m_toolbar;
    if (previous == toolbar)
        return nullptr;
    if (previous) {
        previous->hide();
        previous->setParent(nullptr);
    }
    m_toolbar = toolbar;
    if (toolbar) {
        m_toolbarSlot->layout()->addWidget(toolbar);
        // A toolbar swapped out earlier was hidden explicitly, which a layout respects, so without
        // this call it would stay hidden when put back.
        toolbar->show();
    }
    emit toolbarChanged();
    return previous;
}

void Window::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void Window::setTabTitle(const QString& title)
{
    if (title == m_tabTitle)
        return;
    m_tabTitle = title;
    emit tabTitleChanged();
}

void Window::setTabAccessory(QWidget* accessory)
{
    if (accessory == m_tabAccessory)
        return;
    QWidget* previous = m_tabAccessory;
    m_tabAccessory = accessory;
    // Emitted while the old accessory still exists, so listeners can let go of it before it is
    // deleted.
    emit tabAccessoryChanged();
    delete previous;
}

void Window::setRepresentedURL(std::optional<FileURL> url)
{
    if (url == m_representedURL)
        return;
    m_representedURL = std::move(url);
    emit representedURLChanged();
}

// The current frame is not enlarged here; setFrame() applies the minimum the next time it runs.
void Window::setMinimumSize(const QSize& size)
{
    m_minimumSize = size;
    emit minimumSizeChanged();
}

QRect Window::frame() const
{
    return m_group ? m_group->geometry() : m_frame;
}

void Window::setFrame(const QRect& frame)
{
    QRect bounded = frame;
    // Width and height are raised separately: with a minimum of 400 by 300, a frame of 350 by 500
    // becomes 400 by 500. The top left corner stays.
    bounded.setSize(frame.size().expandedTo(m_minimumSize));
    m_frame = bounded;
    if (m_group)
        m_group->setGeometry(bounded);
}

void Window::center()
{
    const QRect area = primaryScreenArea();
    // Keeps the present size and only moves the frame; defaultSize steps in while no usable frame
    // has been set.
    QRect rect(QPoint(0, 0), frame().isEmpty() ? defaultSize : frame().size());
    rect.moveCenter(area.center());
    setFrame(rect);
}

QString Window::savedFrameText() const
{
    return savedFrameString(frame(), primaryScreenArea());
}

// Text that cannot be parsed leaves the frame as it is and answers false.
bool Window::setFrameFromText(const QString& text)
{
    const std::optional<QRect> rect = parseSavedFrame(text);
    if (!rect)
        return false;
    setFrame(*rect);
    return true;
}

// Only sets the name under which groupDidChangeFrame() saves later changes; restoring a frame
// takes a call to setFrameUsingName().
void Window::setFrameAutosaveName(const QString& name)
{
    m_autosaveName = name;
}

bool Window::setFrameUsingName(const QString& name)
{
    WindowServer* server = WindowServer::shared();
    if (!server || name.isEmpty())
        return false;
    const std::optional<QString> text = server->frameStore().savedFrame(name);
    return text && setFrameFromText(*text);
}

TabGroup* Window::tabGroup() const
{
    return m_group;
}

std::vector<Window*> Window::tabbedWindows() const
{
    if (m_group)
        return m_group->windows();
    // A window without a group counts as its own only tab, so the result is never empty here.
    return {const_cast<Window*>(this)};
}

void Window::addTabbedWindow(Window* other, WindowOrdering ordering)
{
    if (!other || other == this)
        return;
    if (WindowServer* server = WindowServer::shared())
        server->addTabbedWindow(this, other, ordering);
}

bool Window::validate(const Selector& action, QAction* item)
{
    if (FrameActions::handles(action))
        return FrameActions::validate(action, m_group.data(), item);
    return Responder::validate(action, item);
}

// True for a window behind another tab as well, since only the group's visibility counts.
bool Window::isVisible() const
{
    return m_group && m_group->isVisible();
}

bool Window::isKeyWindow() const
{
    WindowServer* server = WindowServer::shared();
    return server && server->keyWindow() == this;
}

void Window::makeKeyAndOrderFront()
{
    if (WindowServer* server = WindowServer::shared())
        server->makeKeyAndOrderFront(this);
}

void Window::orderOut()
{
    if (WindowServer* server = WindowServer::shared())
        server->orderOut(this);
    else if (m_group)
        m_group->removeWindow(this);
}

// The delegate can refuse here; close() itself does not ask.
void Window::performClose()
{
    if (m_delegate && !m_delegate->windowShouldClose(*this))
        return;
    close();
}

void Window::close()
{
    m_closed = true;
    if (m_delegate)
        m_delegate->windowWillClose(*this);
    // Read before orderOut(), which can take away the group that isVisible() depends on; the
    // server is told the earlier state.
    const bool wasVisible = isVisible();
    orderOut();
    emit closed();
    if (WindowServer* server = WindowServer::shared())
        server->windowDidClose(this, wasVisible);
}

bool Window::contains(const QWidget* widget) const
{
    if (!widget)
        return false;
    // isAncestorOf() is false for the widget itself, so the two containers are compared
    // separately.
    return widget == m_contentView || widget == m_toolbarSlot || m_contentView->isAncestorOf(widget)
        || m_toolbarSlot->isAncestorOf(widget);
}

// The group's live focus counts only while this window is selected and the focus lies in its
// views. If the tab bar has it, say, the remembered widget is the answer, provided it is still
// inside this window.
QWidget* Window::firstResponder() const
{
    if (m_group && m_group->selectedWindow() == this) {
        QWidget* focus = m_group->focusWidget();
        if (contains(focus))
            return focus;
    }
    return contains(m_lastFocus) ? m_lastFocus.data() : nullptr;
}

void Window::makeFirstResponder(QWidget* widget)
{
    if (!widget || !contains(widget))
        return;
    widget->setFocus(Qt::OtherFocusReason);
    // A hidden or disabled widget refuses the focus; off screen the wish is kept for when
    // the window shows.
    if (m_group && m_group->selectedWindow() == this && m_group->focusWidget() != widget)
        return;
    noteFocus(widget);
}

void Window::noteFocus(QWidget* widget)
{
    // Repeated reports of the same widget emit nothing.
    if (widget == m_lastFocus)
        return;
    m_lastFocus = widget;
    emit firstResponderChanged(widget);
}

// Needs a group, as m_group is used unchecked. The frame is stored and saved for a window behind
// another tab too, but only the selected one tells its delegate, so tabs sharing a frame do not
// each report the same move.
void Window::groupDidChangeFrame(bool moved, bool resized)
{
    m_frame = m_group->geometry();
    if (!m_autosaveName.isEmpty()) {
        if (WindowServer* server = WindowServer::shared())
            server->frameStore().saveFrame(m_autosaveName, savedFrameText());
    }
    if (!m_delegate || m_group->selectedWindow() != this)
        return;
    if (moved)
        m_delegate->windowDidMove(*this);
    if (resized)
        m_delegate->windowDidEndLiveResize(*this);
}

} // namespace qs
