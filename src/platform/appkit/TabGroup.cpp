/*
 * Runs one frame that shows several windows as tabs. A member window lends its toolbar slot and
 * content view to two stacked widgets and gets them back when it leaves. m_windows holds the
 * order, the tab bar mirrors it index for index, and m_selected is the window on show. While a tab
 * is inserted, removed or selected from code, m_updatingTabs keeps the bar's currentChanged from
 * being taken for the user's choice. Frame changes are passed to the windows, activation and state
 * changes to the window server.
 */
#include "platform/appkit/TabGroup.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qs {

namespace {

// The side of a tab that its close button leaves free: the window's accessory goes there, so
// that the pin and the close button sit on the tab together.
QTabBar::ButtonPosition accessorySide(const QTabBar& bar)
{
    const auto closeSide = QTabBar::ButtonPosition(bar.style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, &bar));
    return closeSide == QTabBar::LeftSide ? QTabBar::RightSide : QTabBar::LeftSide;
}

} // namespace

TabGroup::TabGroup(WindowServer& server)
    : m_server(server)
{
    // Closing the frame only hides it; its deletion is left to whoever owns the group.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabStrip = new QWidget(central);
    auto* strip = new QHBoxLayout(m_tabStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    m_tabBar = new QTabBar(m_tabStrip);
    m_tabBar->setExpanding(true);
    m_tabBar->setMovable(true);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setElideMode(Qt::ElideMiddle);
    m_newTabButton = new QToolButton(m_tabStrip);
    m_newTabButton->setText(QStringLiteral("+"));
    m_newTabButton->setAutoRaise(true);
    strip->addWidget(m_tabBar, 1);
    strip->addWidget(m_newTabButton);

    m_toolbars = new QStackedWidget(central);
    // The toolbar area grows no higher than its size hint, so the remaining height goes to the
    // contents.
    m_toolbars->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_contents = new QStackedWidget(central);

    column->addWidget(m_tabStrip);
    column->addWidget(m_toolbars);
    column->addWidget(m_contents, 1);
    setCentralWidget(central);
    // Both stay hidden until refreshChrome finds a second window or a toolbar to show.
    m_tabStrip->hide();
    m_toolbars->hide();

    connect(m_tabBar, &QTabBar::currentChanged, this, &TabGroup::tabBarCurrentChanged);
    connect(m_tabBar, &QTabBar::tabMoved, this, &TabGroup::tabMoved);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &TabGroup::tabCloseRequested);
    connect(m_newTabButton, &QToolButton::clicked, this, &TabGroup::newTabRequested);
    m_tabBar->installEventFilter(this);
}

TabGroup::~TabGroup()
{
    // Give every window its views back before the frame's widgets are destroyed. Nobody
    // hears about it: the group is going away as a whole.
    blockSignals(true);
    // Each call shortens m_windows by one, which is what ends the loop.
    while (!m_windows.empty())
        removeWindow(m_windows.back());
}

// Gives -1 for null or a window that is not in this group, which the other methods use as their
// membership test.
int TabGroup::indexOf(const Window* window) const
{
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    return it == m_windows.end() ? -1 : int(it - m_windows.begin());
}

void TabGroup::insertWindow(Window* window, int index)
{
    if (!window)
        return;
    if (window->m_group == this) {
        // Moving within the group: take it out and put it back at the new place.
        const int from = indexOf(window);
        // The index names a gap counted with the window still in its place, so its own position
        // and the one after it both mean no move. Moving tab 0 to gap 2 becomes moveTab(0, 1), as
        // the tabs behind it slide down once it leaves.
        index = std::clamp(index, 0, count());
        if (from == index || from + 1 == index)
            return;
        // The tab bar reports the move (tabMoved), which reorders the windows.
        m_tabBar->moveTab(from, from < index ? index - 1 : index);
        return;
    }
    // A window belongs to one group at a time. Leaving the former one also stores that group's
    // geometry in m_frame, which an empty group takes over just below.
    if (TabGroup* former = window->m_group)
        former->removeWindow(window);

    const bool wasEmpty = m_windows.empty();
    // The first window gives the frame its geometry; those added later take on the geometry of the
    // group.
    if (wasEmpty && !window->m_frame.isEmpty())
        setGeometry(window->m_frame);
    index = std::clamp(index, 0, count());
    m_windows.insert(m_windows.begin() + index, window);
    window->m_group = this;
    window->m_frame = geometry();

    // The bar makes its first tab current by itself and reports it at once. The flag holds that
    // back, so that the selection is made below, when the window is connected and its tab is
    // filled in.
    m_updatingTabs = true;
    m_toolbars->addWidget(window->toolbarSlot());
    m_contents->addWidget(window->contentView());
    m_tabBar->insertTab(index, PlainText::menuTitle(window->effectiveTabTitle()));
    m_updatingTabs = false;
    connectWindow(window);
    refreshTab(window);

    // Only the first window is selected by being added. Otherwise the bar is put back on the
    // window already selected, whose index may have shifted.
    if (wasEmpty)
        selectWindow(window);
    else
        m_tabBar->setCurrentIndex(indexOf(m_selected));
    refreshChrome();
    emit windowsChanged();
}

void TabGroup::removeWindow(Window* window)
{
    const int index = indexOf(window);
    if (index < 0)
        return;
    // Comes first, so that signals the window sends while it is taken apart no longer reach this
    // group.
    disconnect(window, nullptr, this, nullptr);
    window->m_frame = geometry();
    window->m_group = nullptr;
    m_windows.erase(m_windows.begin() + index);

    m_updatingTabs = true;
    // The tab bar deletes the buttons of a removed tab; the accessory belongs to the window.
    const QTabBar::ButtonPosition side = accessorySide(*m_tabBar);
    // Only a widget that is still this window's accessory is handed back; another one stays with
    // the bar.
    if (QWidget* accessory = m_tabBar->tabButton(index, side); accessory && accessory == window->tabAccessory()) {
        m_tabBar->setTabButton(index, side, nullptr);
        accessory->setParent(nullptr);
    }
    m_tabBar->removeTab(index);
    m_toolbars->removeWidget(window->toolbarSlot());
    m_contents->removeWidget(window->contentView());
    // removeWidget leaves the stack as the parent, so without this the views would be destroyed
    // together with the frame.
    window->toolbarSlot()->setParent(nullptr);
    window->contentView()->setParent(nullptr);
    m_updatingTabs = false;

    // The tab that slides into the free place is selected, or the new last one when there is none.
    // Of three tabs, removing tab 1 selects the former tab 2, and removing tab 2 selects tab 1.
    if (m_selected == window) {
        m_selected = nullptr;
        if (!m_windows.empty())
            selectWindow(m_windows[std::min<size_t>(index, m_windows.size() - 1)]);
    }
    // The bar chose a current tab of its own during the removal; this brings it back in line with
    // m_selected.
    if (m_selected)
        m_tabBar->setCurrentIndex(indexOf(m_selected));
    refreshChrome();
    emit windowsChanged();
    // Another signal follows becameEmpty, so a handler must not delete the group on the spot;
    // deleteLater is the way.
    if (m_windows.empty()) {
        hide();
        emit becameEmpty();
        emit selectedWindowChanged(nullptr);
    }
}

void TabGroup::selectWindow(Window* window)
{
    const int index = indexOf(window);
    if (index < 0 || window == m_selected)
        return;
    // Set before the views are switched, since showSelected works from m_selected, and listeners
    // hear of the change only when the new tab is on show.
    m_selected = window;
    m_updatingTabs = true;
    m_tabBar->setCurrentIndex(index);
    m_updatingTabs = false;
    showSelected();
    emit selectedWindowChanged(window);
}

void TabGroup::installMenus(const QList<QMenu*>& menus)
{
    QMenuBar* bar = menuBar();
    // Only the menus' own entries leave the bar; the menus themselves are shared.
    bar->clear();
    for (QMenu* menu : menus)
        bar->addMenu(menu);
    // A bar made after the frame was shown stays hidden unless shown explicitly.
    bar->setVisible(!menus.isEmpty());
}

bool TabGroup::isTabBarShown() const
{
    // Asks for the strip's own setting; isVisible would also be false while the frame itself is
    // not shown.
    return !m_tabStrip->isHidden();
}

void TabGroup::tabBarCurrentChanged(int index)
{
    // The bar reports -1 when it has no current tab left.
    if (m_updatingTabs || index < 0 || index >= count())
        return;
    selectWindow(m_windows[index]);
}

void TabGroup::tabMoved(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count())
        return;
    // The bar has already moved its tab, and the same move is repeated here: from 0 to 2, the
    // order 0, 1, 2 becomes 1, 2, 0. m_selected is a pointer and needs no change.
    Window* moved = m_windows[from];
    m_windows.erase(m_windows.begin() + from);
    m_windows.insert(m_windows.begin() + to, moved);
    emit windowsChanged();
}

void TabGroup::tabCloseRequested(int index)
{
    // Only asks the window to close; its tab stays until removeWindow is called for it.
    if (index >= 0 && index < count())
        m_windows[index]->performClose();
}

bool TabGroup::eventFilter(QObject* watched, QEvent* event)
{
    // A middle click on a tab closes it, as its close button does.
    if (watched == m_tabBar && event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::MiddleButton) {
            // Gives -1 beside the tabs, and the event then goes on to the bar as usual.
            const int index = m_tabBar->tabAt(click->position().toPoint());
            if (index >= 0) {
                tabCloseRequested(index);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Every connection has this group as its receiver or context, so the single disconnect in
// removeWindow ends them all, lambdas included. Changes to the title, represented URL or minimum
// size touch the frame only when they come from the selected window.
void TabGroup::connectWindow(Window* window)
{
    connect(window, &Window::titleChanged, this, [this, window] {
        refreshTab(window);
        if (window == m_selected)
            showSelected();
    });
    connect(window, &Window::tabTitleChanged, this, [this, window] { refreshTab(window); });
    connect(window, &Window::tabAccessoryChanged, this, [this, window] { refreshTab(window); });
    connect(window, &Window::representedURLChanged, this, [this, window] {
        if (window == m_selected)
            showSelected();
    });
    connect(window, &Window::toolbarChanged, this, &TabGroup::refreshChrome);
    connect(window, &Window::minimumSizeChanged, this, [this, window] {
        if (window == m_selected)
            showSelected();
    });
}

void TabGroup::refreshTab(Window* window)
{
    const int index = indexOf(window);
    if (index < 0)
        return;
    m_tabBar->setTabText(index, PlainText::menuTitle(window->effectiveTabTitle()));
    m_tabBar->setTabToolTip(index, PlainText::toolTip(window->effectiveTabTitle()));
    QWidget* accessory = window->tabAccessory();
    const QTabBar::ButtonPosition side = accessorySide(*m_tabBar);
    // Set only when it differs, as setTabButton hides the widget it replaces. A null accessory
    // clears the place.
    if (m_tabBar->tabButton(index, side) != accessory)
        m_tabBar->setTabButton(index, side, accessory);
}

void TabGroup::refreshChrome()
{
    // A single window needs no tabs, so the strip appears with the second one and goes when one is
    // left.
    m_tabStrip->setVisible(count() > 1);
    m_toolbars->setVisible(m_selected && m_selected->toolbar());
}

void TabGroup::showSelected()
{
    if (!m_selected)
        return;
    // Read first: hiding the tab bar or the former tab passes the focus along on its own.
    const QPointer<QWidget> focus = m_selected->m_lastFocus;
    m_contents->setCurrentWidget(m_selected->contentView());
    m_toolbars->setCurrentWidget(m_selected->toolbarSlot());
    setWindowTitle(m_selected->title());
    setWindowFilePath(m_selected->representedURL() ? m_selected->representedURL()->displayString()
                                                   : QString());
    // Raises a negative width or height to 0, since a widget's minimum size must not be negative.
    setMinimumSize(m_selected->minimumSize().expandedTo(QSize(0, 0)));
    refreshChrome();
    // Each tab keeps its own focus, as separate windows would.
    if (focus && m_selected->contains(focus))
        focus->setFocus(Qt::OtherFocusReason);
}

void TabGroup::closeEvent(QCloseEvent* event)
{
    // Once the application quits, every frame closes as a whole without asking again.
    if (Application* application = Application::shared(); application && application->isTerminating()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The frame's close button closes the selected tab, through its delegate.
    event->ignore();
    // The ignored event keeps the frame open. It hides once removeWindow has taken out the last
    // window.
    if (m_selected)
        m_selected->performClose();
}

void TabGroup::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    frameDidChange(true, false);
}

void TabGroup::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    frameDidChange(false, true);
}

void TabGroup::frameDidChange(bool moved, bool resized)
{
    // Loops over a copy, because a window reacting to the change could join or leave the group and
    // upset the iteration.
    const std::vector<Window*> windows = m_windows;
    for (Window* window : windows)
        window->groupDidChangeFrame(moved, resized);
}

void TabGroup::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event also comes when the frame loses activation, and the server is told only of gaining
    // it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_server.groupDidActivate(this);
    else if (event->type() == QEvent::WindowStateChange)
        m_server.groupDidChangeState(this);
}

} // namespace qs
