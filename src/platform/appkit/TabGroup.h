#pragma once

#include <QMainWindow>

#include <vector>

class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace qs {

class Window;
class WindowServer;

// A top-level frame that shows a group of windows as tabs: a tab bar (hidden while the group
// holds one window), the selected window's toolbar and its content. All windows of a group
// share the group's frame. Every tab has a close button beside its window's accessory; a middle
// click on a tab closes it too. The group never deletes its windows; the window server deletes an
// empty group.
class TabGroup : public QMainWindow {
    Q_OBJECT
public:
    explicit TabGroup(WindowServer& server);
    ~TabGroup() override;

    const std::vector<Window*>& windows() const { return m_windows; }
    int count() const { return int(m_windows.size()); }
    int indexOf(const Window* window) const;
    Window* selectedWindow() const { return m_selected; }

    // Inserts a window at the index (clamped), taking it out of its former group. The
    // selection stays unless the group was empty.
    void insertWindow(Window* window, int index);
    void addWindow(Window* window) { insertWindow(window, count()); }
    // Takes the window out; its views go back to it, unparented. An emptied group hides.
    void removeWindow(Window* window);
    void selectWindow(Window* window);

    // Shows these menus in the frame's menu bar (hidden while there are none).
    void installMenus(const QList<QMenu*>& menus);

    QTabBar* tabBar() const { return m_tabBar; }
    bool isTabBarShown() const;
    QToolButton* newTabButton() const { return m_newTabButton; }

signals:
    void selectedWindowChanged(Window* window);
    void windowsChanged();
    // The new-tab button was clicked.
    void newTabRequested();
    void becameEmpty();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tabBarCurrentChanged(int index);
    void tabMoved(int from, int to);
    void tabCloseRequested(int index);
    void connectWindow(Window* window);
    void refreshTab(Window* window);
    void refreshChrome();
    void showSelected();
    void frameDidChange(bool moved, bool resized);

    WindowServer& m_server;
    std::vector<Window*> m_windows;
    Window* m_selected = nullptr;
    QWidget* m_tabStrip = nullptr;
    QTabBar* m_tabBar = nullptr;
    QToolButton* m_newTabButton = nullptr;
    QStackedWidget* m_toolbars = nullptr;
    QStackedWidget* m_contents = nullptr;
    // Set while the group changes its own tab bar, whose signals then describe our change.
    bool m_updatingTabs = false;
};

} // namespace qs
