#pragma once

#include "platform/appkit/FrameStore.h"
#include "platform/appkit/Window.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace qs {

class TabGroup;

// The process's window system: every logical window, the tab groups that show them (front
// to back), the key window (the selected window of the front group), automatic tabbing and
// the store of autosaved frames. One instance exists while the interface runs; the program's
// start creates it, and each test creates its own.
class WindowServer : public QObject {
    Q_OBJECT
public:
    // The running instance, or null before one is created.
    static WindowServer* shared();

    // Frames autosaved by name go to the store; without one they are kept in memory.
    explicit WindowServer(std::unique_ptr<FrameStore> frameStore = nullptr);
    ~WindowServer() override;

    FrameStore& frameStore() { return *m_frameStore; }
    void setFrameStore(std::unique_ptr<FrameStore> store);

    // The application's menus, shown in the menu bar of every frame (the menus are shared,
    // not copied, so their items, shortcuts and validation are the same everywhere). The
    // menus are not owned.
    void setMainMenu(const QList<QMenu*>& menus);
    QList<QMenu*> mainMenu() const;
    // The menu that lists the windows on screen after its own items, each time it opens: one
    // item per window in creation order, titled as its tab, checked for the key window;
    // choosing one brings it front. Not owned.
    void setWindowsMenu(QMenu* menu);
    QMenu* windowsMenu() const { return m_windowsMenu; }
    // Minimises every frame ("hide:"), and shows them all again ("unhideAllApplications:").
    void hideAll();
    void unhideAll();
    // Raises every frame, keeping their order; the front one stays in front.
    void arrangeInFront();

    bool allowsAutomaticWindowTabbing() const { return m_automaticTabbing; }
    void setAllowsAutomaticWindowTabbing(bool allow) { m_automaticTabbing = allow; }

    // Every window made while this server runs (make the server first), in creation order.
    const std::vector<Window*>& windows() const { return m_windows; }
    // The tab groups, front to back.
    std::vector<TabGroup*> groups() const;
    // The group the user works in: the one last asked to become key until the window system
    // answers, then the active one; while the program is in the background, the one active
    // last. Never a minimised group.
    TabGroup* frontGroup() const;
    // The window that receives keys and actions: the selected window of the front group,
    // except while it shows a sheet, an application-modal alert shows, or another window of
    // the application (a dialog) is active; then there is none.
    Window* keyWindow() const;
    // The selected window of the front group, also while a sheet or an alert shows; none
    // while another top-level window of the application (not an alert) is active.
    Window* mainWindow() const;
    // The window owning a widget (content, toolbar or a widget inside them), if any.
    Window* windowContaining(const QWidget* widget) const;

    // Shows the window (placing it in a group the first time, restoring it when minimised),
    // selects its tab, raises and activates its group and makes it the key window.
    void makeKeyAndOrderFront(Window* window);
    void orderOut(Window* window);
    // Adds `other` as a tab right after (above) or before (below) `anchor`.
    void addTabbedWindow(Window* anchor, Window* other, WindowOrdering ordering);

signals:
    void keyWindowChanged(Window* window);
    // A window closed and no window is on screen any more.
    void lastWindowClosed();

protected:
    // Notices the program's own windows going off screen (see giveKeyboardBack).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Window;
    friend class TabGroup;
    void registerWindow(Window* window);
    void unregisterWindow(Window* window);
    void windowDidClose(Window* window, bool wasVisible);
    void groupDidActivate(TabGroup* group);
    // A group was minimised or restored, maximised or made full screen.
    void groupDidChangeState(TabGroup* group);
    static bool isInFront(const TabGroup* group);
    TabGroup* groupFor(Window* window);
    TabGroup* makeGroup();
    void bringToFront(TabGroup* group);
    void groupDidEmpty(TabGroup* group);
    void focusChanged(QWidget* old, QWidget* now);
    void updateKeyWindow();
    // A window of the program that had the keyboard went off screen (a sheet, an alert, a
    // panel, a frame). Without a window manager nobody else gives the keyboard to the next
    // window: the window it belonged to takes it back, else the front frame, with the
    // focus where it was in that frame.
    void giveKeyboardBack(QPointer<QWidget> owner);
    // Escape in a menu of the menu bar closes it and gives the keys back to the window; true
    // when the key was such an Escape.
    bool closeMainMenu(QObject* watched);
    // A window of the program other than a browser frame stays within the free area of its
    // screen: no larger, and moved inside when it would stick out.
    static void keepOnScreen(QWidget* window);

    std::unique_ptr<FrameStore> m_frameStore;
    bool m_automaticTabbing = true;
    std::vector<Window*> m_windows;
    // Front to back; groups that are empty leave the list at once.
    std::vector<QPointer<TabGroup>> m_groups;
    // Emptied groups waiting for their deferred deletion; they never outlive the server.
    std::vector<QPointer<TabGroup>> m_retiring;
    QPointer<Window> m_keyWindow;
    // The group last asked to become key, until the window system activates a window.
    QPointer<TabGroup> m_requested;
    // The window of the program that has the keyboard, while the program has it.
    QPointer<QWidget> m_keyboardWindow;
    unsigned m_windowsShownOrActivated = 0;
    QList<QPointer<QMenu>> m_mainMenu;
    QPointer<QMenu> m_windowsMenu;
    void refreshWindowsMenu();
};

} // namespace qs
