#pragma once

#include <QImage>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <Qt>

#include <optional>

class QAbstractItemView;
class QMenu;
class QWidget;

// Acts as a user does: every press, click and key goes to the top-level window through the
// window system's path (the window finds the widget under the pointer, synthesises the context
// menu, tries the shortcuts), at the place where the thing is painted; menus are opened and their
// rows chosen through the menus themselves. A test written with these cannot pass by calling the
// function the program ought to call.
namespace qs::test::user {

// A point of `widget` in its top-level window.
QPoint inWindow(const QWidget* widget, QPoint local);
// Where a row is painted, in its top-level window's coordinates (empty when not shown).
QRect paintedRect(const QAbstractItemView* view, const QModelIndex& index);

void press(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
void release(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
// Moves the pointer (with nothing pressed, or with `held` pressed: a drag).
void move(QWidget* widget, QPoint local, Qt::MouseButtons held = Qt::NoButton);
void click(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
void doubleClick(QWidget* widget, QPoint local, Qt::KeyboardModifiers modifiers = {});
// A press and release of the right button, which opens the context menu as the window system does.
void rightClick(QWidget* widget, QPoint local, Qt::KeyboardModifiers modifiers = {});
// At a control's centre.
void click(QWidget* control, Qt::MouseButton button = Qt::LeftButton);
// Turns the wheel by `notches` (positive: away from the user, scrolling up) over the point; the
// widget under it takes the event, or the first parent that wants it.
void wheel(QWidget* widget, QPoint local, int notches);

// At the centre of a row's painted place (its viewport's coordinates).
void clickRow(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers = {});
void doubleClickRow(QAbstractItemView* view, const QModelIndex& index);
void rightClickRow(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers = {});

// A key pressed and released in the window that has the focus (the focused widget takes it, or a
// shortcut does); `window` when no window is active.
void key(int key, Qt::KeyboardModifiers modifiers = {}, QWidget* window = nullptr);
// Text typed into the focused widget, one key per character.
void type(const QString& text, QWidget* window = nullptr);

// The popup menu open now (the one a right-click or a menu title opened), if any.
QMenu* openMenu();
// The titles of the window's menu bar, in order.
QStringList menuBarTitles(QWidget* window);
// Opens a title of the window's menu bar by clicking it; the menu, once open.
QMenu* openMainMenu(QWidget* window, const QString& title);

struct MenuRow {
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};
// A row of an open menu by its title, '&' markers and any "…" aside as shown; after the menu
// validated itself for showing.
std::optional<MenuRow> menuRow(QMenu* menu, const QString& title);
// Chooses a row of an open menu with the pointer (through a submenu for a path of titles);
// false when there is no such enabled row. The menu closes as it does for a user.
bool chooseMenuRow(QMenu* menu, const QStringList& titles);
bool chooseMenuRow(QMenu* menu, const QString& title);
// File ▸ New Folder as {"File", "New Folder"}: opens the menu bar's menu and chooses the row.
bool chooseMainMenuRow(QWidget* window, const QStringList& path);
// Closes whatever popup is open, as Escape does.
void closeMenus();

// The visible titles of an open menu, in order (separators left out).
QStringList menuTitles(QMenu* menu);

// The whole top-level window as drawn now.
QImage grabWindow(const QWidget* anyWidgetInIt);
// The top-level window as the screen shows it: what the window last drew and handed to the
// window system. A widget that changes without asking to be drawn again shows its old look
// here, where grabWindow() would draw it afresh.
QImage shownOnScreen(const QWidget* anyWidgetInIt);

// Runs the event loop briefly so input and the window's answers to it are delivered.
void deliver();

} // namespace qs::test::user
