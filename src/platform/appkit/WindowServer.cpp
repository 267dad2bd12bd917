#include "platform/appkit/WindowServer.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/FrameStore.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace qs {

namespace {
WindowServer* g_shared = nullptr;
} // namespace

WindowServer* WindowServer::shared()
{
    return g_shared;
}

WindowServer::WindowServer(std::unique_ptr<FrameStore> frameStore)
    : m_frameStore(frameStore ? std::move(frameStore) : std::make_unique<MemoryFrameStore>())
{
    Q_ASSERT(!g_shared);
    g_shared = this;
    connect(qApp, &QApplication::focusChanged, this, &WindowServer::focusChanged);
    qApp->installEventFilter(this);
    // The keyboard went to another program: a window of ours going away leaves it there.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            m_keyboardWindow = nullptr;
    });
}

WindowServer::~WindowServer()
{
    std::vector<QPointer<TabGroup>> groups = std::move(m_groups);
    m_groups.clear();
    groups.insert(groups.end(), m_retiring.begin(), m_retiring.end());
    for (const QPointer<TabGroup>& group : groups)
        delete group.data();
    if (g_shared == this)
        g_shared = nullptr;
}

void WindowServer::setFrameStore(std::unique_ptr<FrameStore> store)
{
    if (store)
        m_frameStore = std::move(store);
}

void WindowServer::setMainMenu(const QList<QMenu*>& menus)
{
    m_mainMenu.clear();
    for (QMenu* menu : menus)
        m_mainMenu.append(menu);
    for (TabGroup* group : groups())
        group->installMenus(mainMenu());
}

QList<QMenu*> WindowServer::mainMenu() const
{
    QList<QMenu*> menus;
    for (const QPointer<QMenu>& menu : m_mainMenu) {
        if (menu)
            menus.append(menu);
    }
    return menus;
}

void WindowServer::setWindowsMenu(QMenu* menu)
{
    if (m_windowsMenu)
        disconnect(m_windowsMenu, nullptr, this, nullptr);
    m_windowsMenu = menu;
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &WindowServer::refreshWindowsMenu);
}

void WindowServer::refreshWindowsMenu()
{
    // The list is the menu's tail, marked so that it can be taken off again.
    constexpr const char* listProperty = "qsWindowListItem";
    QMenu* menu = m_windowsMenu;
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        if (item->property(listProperty).toBool()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    std::vector<Window*> shown;
    for (Window* window : m_windows)
        if (window->isVisible())
            shown.push_back(window);
    if (shown.empty())
        return;
    QAction* separator = menu->addSeparator();
    separator->setProperty(listProperty, true);
    Window* key = keyWindow();
    for (Window* window : shown) {
        QAction* item = menu->addAction(PlainText::menuTitle(window->effectiveTabTitle()));
        item->setProperty(listProperty, true);
        item->setCheckable(true);
        item->setChecked(window == key);
        QPointer<Window> chosen(window);
        connect(item, &QAction::triggered, this, [this, chosen] {
            if (chosen)
                makeKeyAndOrderFront(chosen);
        });
    }
}

void WindowServer::hideAll()
{
    for (TabGroup* group : groups())
        group->showMinimized();
}

void WindowServer::unhideAll()
{
    // Back in the state each had (maximised, full screen), and the keyboard with the one in
    // front.
    for (TabGroup* group : groups())
        if (group->isMinimized())
            group->setWindowState(group->windowState() & ~Qt::WindowMinimized);
    if (TabGroup* front = frontGroup(); front && !front->isActiveWindow())
        makeKeyAndOrderFront(front->selectedWindow());
}

void WindowServer::arrangeInFront()
{
    // Back to front, so the front group ends on top.
    std::vector<TabGroup*> ordered = groups();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        (*it)->raise();
}

std::vector<TabGroup*> WindowServer::groups() const
{
    std::vector<TabGroup*> result;
    for (const QPointer<TabGroup>& group : m_groups) {
        if (group)
            result.push_back(group);
    }
    return result;
}

bool WindowServer::isInFront(const TabGroup* group)
{
    return group && group->isVisible() && !group->isMinimized() && group->selectedWindow();
}

TabGroup* WindowServer::frontGroup() const
{
    // A group asked to become key is key until the window system answers; then the group it
    // activated; otherwise (the program is in the background) the one activated last.
    if (isInFront(m_requested))
        return m_requested;
    if (auto* active = qobject_cast<TabGroup*>(QApplication::activeWindow()); isInFront(active)
        && std::find(m_groups.begin(), m_groups.end(), active) != m_groups.end())
        return active;
    for (const QPointer<TabGroup>& group : m_groups) {
        if (isInFront(group))
            return group;
    }
    return nullptr;
}

Window* WindowServer::keyWindow() const
{
    // A sheet or an alert takes the keys while it shows, also before the desktop has
    // activated it.
    const SheetPresenter& sheets = SheetPresenter::shared();
    if (sheets.attachedSheet(nullptr) || (m_keyWindow && sheets.attachedSheet(m_keyWindow)))
        return nullptr;
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<TabGroup*>(active))
        return nullptr;
    return m_keyWindow;
}

Window* WindowServer::mainWindow() const
{
    // Sheets and alerts are modal; a window of another kind (a settings window) takes over.
    QWidget* active = QApplication::activeWindow();
    const bool otherWindowActive = active && !qobject_cast<TabGroup*>(active) && !active->isModal();
    return otherWindowActive ? nullptr : m_keyWindow.data();
}

Window* WindowServer::windowContaining(const QWidget* widget) const
{
    for (Window* window : m_windows) {
        if (window->contains(widget))
            return window;
    }
    return nullptr;
}

void WindowServer::makeKeyAndOrderFront(Window* window)
{
    if (!window)
        return;
    TabGroup* group = groupFor(window);
    group->selectWindow(window);
    // A minimised frame comes back as it was (maximised, full screen).
    if (group->isMinimized())
        group->setWindowState(group->windowState() & ~Qt::WindowMinimized);
    group->show();
    group->raise();
    // Already active, the group hears nothing more from the window system.
    m_requested = group != QApplication::activeWindow() ? group : nullptr;
    group->activateWindow();
    bringToFront(group);
}

void WindowServer::orderOut(Window* window)
{
    if (TabGroup* group = window ? window->tabGroup() : nullptr)
        group->removeWindow(window);
    updateKeyWindow();
}

void WindowServer::addTabbedWindow(Window* anchor, Window* other, WindowOrdering ordering)
{
    if (!anchor || !other || anchor == other)
        return;
    TabGroup* group = anchor->tabGroup();
    if (!group) {
        group = makeGroup();
        group->addWindow(anchor);
    }
    if (other->tabGroup() == group)
        group->removeWindow(other);
    const int anchorIndex = group->indexOf(anchor);
    group->insertWindow(other, ordering == WindowOrdering::above ? anchorIndex + 1 : anchorIndex);
    updateKeyWindow();
}

void WindowServer::registerWindow(Window* window)
{
    m_windows.push_back(window);
}

void WindowServer::unregisterWindow(Window* window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    updateKeyWindow();
}

void WindowServer::windowDidClose(Window*, bool wasVisible)
{
    if (!wasVisible)
        return;
    const bool anyShown = std::any_of(m_windows.begin(), m_windows.end(),
                                      [](const Window* w) { return w->isVisible(); });
    if (!anyShown)
        emit lastWindowClosed();
}

void WindowServer::groupDidActivate(TabGroup* group)
{
    bringToFront(group);
}

void WindowServer::groupDidChangeState(TabGroup* group)
{
    const bool hadKeyboard = group->isMinimized() && group->isActiveWindow();
    updateKeyWindow();
    // Without a window manager nobody takes the keyboard from a frame that was minimised:
    // the frame now in front takes it, as when a window goes off screen.
    if (hadKeyboard)
        giveKeyboardBack(nullptr);
}

// A window shown for the first time joins the front window's group when it prefers tabs,
// automatic tabbing is on and both share a tabbing identifier; otherwise it gets a frame of
// its own, at its own frame or centred.
TabGroup* WindowServer::groupFor(Window* window)
{
    if (TabGroup* group = window->tabGroup())
        return group;
    TabGroup* front = frontGroup();
    Window* frontWindow = front ? front->selectedWindow() : nullptr;
    const bool joins = m_automaticTabbing && frontWindow
        && window->tabbingMode() == TabbingMode::preferred
        && frontWindow->tabbingMode() != TabbingMode::disallowed
        && frontWindow->tabbingIdentifier() == window->tabbingIdentifier();
    if (joins) {
        front->addWindow(window);
        return front;
    }
    if (window->frame().isEmpty())
        window->center();
    TabGroup* group = makeGroup();
    group->addWindow(window);
    return group;
}

TabGroup* WindowServer::makeGroup()
{
    auto* group = new TabGroup(*this);
    group->installMenus(mainMenu());
    m_groups.push_back(group);
    connect(group, &TabGroup::selectedWindowChanged, this, &WindowServer::updateKeyWindow);
    connect(group, &TabGroup::becameEmpty, this, [this, group] { groupDidEmpty(group); });
    // The tab bar's new-tab button asks the selected window's chain, then the application,
    // for a new tab, with the group as the sender.
    connect(group, &TabGroup::newTabRequested, this, [group] {
        const Selector action = QStringLiteral("newWindowForTab:");
        Window* selected = group->selectedWindow();
        if (selected && selected->tryToPerform(action, group))
            return;
        if (Application* application = Application::shared())
            application->tryToPerform(action, group);
    });
    return group;
}

void WindowServer::bringToFront(TabGroup* group)
{
    auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it != m_groups.end() && it != m_groups.begin())
        std::rotate(m_groups.begin(), it, it + 1);
    updateKeyWindow();
}

void WindowServer::groupDidEmpty(TabGroup* group)
{
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
    // Not deleted at once: the group may be inside one of its own event handlers.
    group->deleteLater();
    m_retiring.erase(std::remove(m_retiring.begin(), m_retiring.end(), nullptr), m_retiring.end());
    m_retiring.push_back(group);
    updateKeyWindow();
}

void WindowServer::focusChanged(QWidget*, QWidget* now)
{
    // Only the shown tab keeps what it was given: when a tab closes, the toolkit passes the
    // focus along to whatever comes next (the toolbar of the tab coming up), which is not where
    // the user was in that tab.
    Window* window = windowContaining(now);
    if (window && window->tabGroup() && window->tabGroup()->selectedWindow() == window)
        window->noteFocus(now);
}

bool WindowServer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return closeMainMenu(watched);
    if ((type != QEvent::WindowActivate && type != QEvent::Hide && type != QEvent::Show && type != QEvent::Resize)
        || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    // A window shown or activated since another went away takes the keyboard itself.
    if (type == QEvent::Show || type == QEvent::WindowActivate)
        ++m_windowsShownOrActivated;
    if (type == QEvent::Show || type == QEvent::Resize) {
        keepOnScreen(widget);
        return false;
    }
    if (type == QEvent::WindowActivate) {
        m_keyboardWindow = widget;
        // The window system answered: from now on the active window tells which is key.
        m_requested = nullptr;
        updateKeyWindow();
        return false;
    }
    // Only a window that had the keyboard passes it on; menus and tool tips hand it back by
    // themselves.
    if (widget != m_keyboardWindow || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
        return false;
    m_keyboardWindow = nullptr;
    QPointer<QWidget> owner = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
    // Once the hide has run its course: the window may be closing on its way out.
    QTimer::singleShot(0, this, [this, owner, shownOrActivated = m_windowsShownOrActivated] {
        if (shownOrActivated == m_windowsShownOrActivated)
            giveKeyboardBack(owner);
    });
    return false;
}

bool WindowServer::closeMainMenu(QObject* watched)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !m_mainMenu.contains(menu) || !menu->isVisible())
        return false;
    // The toolkit would leave the menu bar holding the keys, where Down opens the menu again
    // and nothing but a click gives them back: the keys go back to where they were instead.
    menu->close();
    if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(bar, &escape);
    }
    return true;
}

void WindowServer::keepOnScreen(QWidget* window)
{
    // The frames of the browser windows keep the size the user gave them; menus and tool tips
    // place themselves.
    if (qobject_cast<TabGroup*>(window) || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip
        || !window->isVisible())
        return;
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The title bar and borders, where the desktop has drawn them already.
    const QSize decoration = window->frameGeometry().size() - window->size();
    const QSize fitting = window->size().boundedTo(area.size() - decoration).expandedTo(window->minimumSize());
    if (fitting != window->size())
        window->resize(fitting);
    const QRect frame = window->frameGeometry();
    const QPoint inside(std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
        std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    if (inside != frame.topLeft())
        window->move(inside);
}

void WindowServer::giveKeyboardBack(QPointer<QWidget> owner)
{
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible() && !active->isMinimized())
        return;
    QWidget* target = owner && owner->isVisible() ? owner.data() : frontGroup();
    if (!target || !target->isVisible())
        return;
    target->activateWindow();
    auto* group = qobject_cast<TabGroup*>(target);
    Window* window = group ? group->selectedWindow() : nullptr;
    if (QWidget* focus = window ? window->firstResponder() : nullptr)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowServer::updateKeyWindow()
{
    TabGroup* front = frontGroup();
    Window* key = front ? front->selectedWindow() : nullptr;
    if (key == m_keyWindow)
        return;
    m_keyWindow = key;
    if (key && key->delegate())
        key->delegate()->windowDidBecomeKey(*key);
    emit keyWindowChanged(key);
}

} // namespace qs
