/*
 * Turns a place in a widget, a row of a view or a title in a menu into input events. Mouse input
 * is mapped to a point in the top-level window and sent to that window through QTest, while keys
 * go to the window keyTarget() picks; the wheel alone is sent straight to a widget. The menu
 * functions build on these and call deliver() after each click, because a menu's state can be
 * trusted only once the events have been handled. Windows must have been shown first, since a
 * widget has no window handle before that.
 */
#include "support/UserInput.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace qs::test::user {

namespace {

// The top-level window that receives input for `widget`, and the point in it.
struct Target {
    // Null while the top-level widget has no native window.
    QWindow* window = nullptr;
    QPoint point;
};

Target targetOf(const QWidget* widget, QPoint local)
{
    const QWidget* top = widget->window();
    return {top->windowHandle(), widget->mapTo(top, local)};
}

// Gives the title as painted: "Cut && &Paste\tCtrl+V" becomes "Cut & Paste". The part after the
// tab is the shortcut column. The doubled "&&" is set aside as \x01 first, or removing the single
// markers would take it too.
QString shownTitle(const QAction* action)
{
    QString text = action->text();
    if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0)
        text.truncate(tab);
    // "&&" shows as "&"; a single '&' marks the mnemonic and is not shown.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The ellipsis character is one QChar and the typed form three, hence the two lengths. "Rename…"
// and "Rename..." both give "Rename".
QString withoutEllipsis(QString text)
{
    if (text.endsWith(QStringLiteral("…")))
        text.chop(1);
    else if (text.endsWith(QStringLiteral("...")))
        text.chop(3);
    return text.trimmed();
}

// Both titles lose their ellipsis, so "Rename" finds "Rename…" and the reverse. The first visible
// match wins; null when there is none.
QAction* rowOf(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() && withoutEllipsis(shownTitle(action)) == withoutEllipsis(title))
            return action;
    }
    return nullptr;
}

} // namespace

QPoint inWindow(const QWidget* widget, QPoint local)
{
    return widget->mapTo(widget->window(), local);
}

QRect paintedRect(const QAbstractItemView* view, const QModelIndex& index)
{
    // visualRect() answers in the viewport's coordinates, so the corner is mapped from the
    // viewport, not from the view, whose frame and headers would shift it.
    const QRect rect = view->visualRect(index);
    if (rect.isEmpty())
        return {};
    return QRect(inWindow(view->viewport(), rect.topLeft()), rect.size());
}

// Sends the press alone, and the button counts as held until release(). A drag is press(), move()
// and release(), in that order.
void press(QWidget* widget, QPoint local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const Target target = targetOf(widget, local);
    QTest::mousePress(target.window, button, modifiers, target.point);
}

void release(QWidget* widget, QPoint local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const Target target = targetOf(widget, local);
    QTest::mouseRelease(target.window, button, modifiers, target.point);
}

void move(QWidget* widget, QPoint local, Qt::MouseButtons)
{
    // The window system's move carries the buttons pressed since the last press.
    const Target target = targetOf(widget, local);
    QTest::mouseMove(target.window, target.point);
}

void click(QWidget* widget, QPoint local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const Target target = targetOf(widget, local);
    // The pointer arrives before the press, as with a real mouse, so hover and enter handling has
    // its turn first.
    QTest::mouseMove(target.window, target.point);
    QTest::mouseClick(target.window, button, modifiers, target.point);
}

void doubleClick(QWidget* widget, QPoint local, Qt::KeyboardModifiers modifiers)
{
    const Target target = targetOf(widget, local);
    QTest::mouseMove(target.window, target.point);
    QTest::mouseDClick(target.window, Qt::LeftButton, modifiers, target.point);
}

void rightClick(QWidget* widget, QPoint local, Qt::KeyboardModifiers modifiers)
{
    click(widget, local, Qt::RightButton, modifiers);
}

void click(QWidget* control, Qt::MouseButton button)
{
    click(control, control->rect().center(), button);
}

void wheel(QWidget* widget, QPoint local, int notches)
{
    // The window finds the widget under the pointer, as it does for a press.
    QWidget* top = widget->window();
    const QPoint inTop = widget->mapTo(top, local);
    // sendEvent() below bypasses the window, so the widget under the point is looked up here and
    // the position given in its own coordinates. Where no child lies, the top-level widget takes
    // the event.
    QWidget* under = top->childAt(inTop);
    if (!under)
        under = top;
    const QPointF at = under->mapFrom(top, inTop);
    // A notch is 120 units of angle: 2 notches give 240, and -1 gives -120, which scrolls down.
    const QPoint angle(0, notches * QWheelEvent::DefaultDeltasPerStep);
    QWheelEvent event(at, QPointF(top->mapToGlobal(inTop)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    // QApplication offers a wheel event that a widget ignores to its parents in turn.
    QApplication::sendEvent(under, &event);
}

void clickRow(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    // Scrolling moves the rows, so it must come before visualRect() is asked for the place to
    // click. The two functions below keep the same order.
    view->scrollTo(index);
    click(view->viewport(), view->visualRect(index).center(), Qt::LeftButton, modifiers);
}

void doubleClickRow(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    doubleClick(view->viewport(), view->visualRect(index).center());
}

void rightClickRow(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    view->scrollTo(index);
    rightClick(view->viewport(), view->visualRect(index).center(), modifiers);
}

// The window that takes the keys: an open popup, else the focused window, else the given one,
// else any window on screen (after a popup closed, no window may be active).
QWindow* keyTarget(QWidget* window)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    if (window)
        return window->window()->windowHandle();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowHandle())
            return top->windowHandle();
    }
    return nullptr;
}

void key(int key, Qt::KeyboardModifiers modifiers, QWidget* window)
{
    // With no window to take it the key is dropped silently; a test sees only that its effect is
    // missing.
    QWindow* target = keyTarget(window);
    if (target)
        QTest::keyClick(target, Qt::Key(key), modifiers);
}

void type(const QString& text, QWidget* window)
{
    // Chosen once for the whole text: if a character moves the focus to another window, the rest
    // still goes to this one.
    QWindow* target = keyTarget(window);
    if (!target)
        return;
    for (const QChar character : text) {
        // The key a US keyboard sends for the character, with the character as its text.
        const QChar upper = character.toUpper();
        // Qt's codes for ASCII keys are the upper-case characters themselves: 'a' gives 0x41,
        // Qt::Key_A. 'é' becomes 0xC9, outside ASCII, and is sent as an unknown key that still
        // carries its text.
        const Qt::Key code = upper.unicode() < 0x80 ? Qt::Key(upper.unicode()) : Qt::Key_unknown;
        const Qt::KeyboardModifiers modifiers = character.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, target, code, QString(character), modifiers);
    }
}

QMenu* openMenu()
{
    // Null also when the open popup is not a menu, such as a combo box's list.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList menuBarTitles(QWidget* window)
{
    QStringList titles;
    if (const QMenuBar* bar = window->window()->findChild<QMenuBar*>()) {
        for (const QAction* action : bar->actions()) {
            if (action->menu() && action->isVisible())
                titles << withoutEllipsis(shownTitle(action));
        }
    }
    return titles;
}

QMenu* openMainMenu(QWidget* window, const QString& title)
{
    QMenuBar* bar = window->window()->findChild<QMenuBar*>();
    if (!bar)
        return nullptr;
    for (QAction* action : bar->actions()) {
        // Only the action's side is stripped here, so `title` must be given without an ellipsis,
        // unlike the titles of rows.
        if (!action->menu() || withoutEllipsis(shownTitle(action)) != title)
            continue;
        // A popup still open would take the click meant for the bar.
        closeMenus();
        click(bar, bar->actionGeometry(action).center());
        deliver();
        // A click that reached the bar while it still held a closing menu toggles it shut; the
        // bar then opens the title as the keyboard does.
        if (!action->menu()->isVisible()) {
            bar->setActiveAction(action);
            deliver();
        }
        return action->menu()->isVisible() ? action->menu() : nullptr;
    }
    return nullptr;
}

std::optional<MenuRow> menuRow(QMenu* menu, const QString& title)
{
    // A null menu is accepted, so the result of openMenu() or openMainMenu() can be passed on
    // unchecked.
    const QAction* action = menu ? rowOf(menu, title) : nullptr;
    if (!action)
        return std::nullopt;
    return MenuRow {action->isEnabled(), action->isCheckable(), action->isChecked()};
}

// Every title but the last has to name a submenu: with {"Sort By", "Name"} the first round opens
// the submenu and the second clicks in it. A null menu, an empty list and a path that ends on a
// submenu's row all give false, the last with the submenu left open.
bool chooseMenuRow(QMenu* menu, const QStringList& titles)
{
    for (qsizetype depth = 0; menu && depth < titles.size(); ++depth) {
        QAction* action = rowOf(menu, titles[depth]);
        if (!action || !action->isEnabled())
            return false;
        const QPoint place = menu->actionGeometry(action).center();
        QWindow* window = menu->windowHandle();
        QTest::mouseMove(window, place);
        if (action->menu()) {
            // A click on a submenu's row opens it at once.
            QTest::mouseClick(window, Qt::LeftButton, {}, place);
            deliver();
            // A submenu that did not open becomes null, which ends the loop and gives false.
            menu = action->menu()->isVisible() ? action->menu() : nullptr;
            continue;
        }
        // A context menu may delete itself once it closed.
        const QPointer<QMenu> chosen(menu);
        bool triggered = false;
        // Success is judged by the action's own signal, because a menu also closes without
        // choosing anything.
        const QMetaObject::Connection watch = QObject::connect(action, &QAction::triggered, [&] { triggered = true; });
        QTest::mouseClick(window, Qt::LeftButton, {}, place);
        deliver();
        // A menu takes no release before the pointer moved since it opened; a slow machine can
        // deliver the move late, so a row still open is moved to and clicked once more.
        if (!triggered && chosen && chosen->isVisible() && chosen->actions().contains(action)) {
            // Two pixels aside, so that the menu sees a real move and not the place it already
            // knows.
            QTest::mouseMove(window, place + QPoint(2, 0));
            QTest::mouseClick(window, Qt::LeftButton, {}, place + QPoint(2, 0));
            deliver();
        }
        // The lambda writes to a local variable, so it must be disconnected before this function
        // returns.
        QObject::disconnect(watch);
        return triggered;
    }
    return false;
}

bool chooseMenuRow(QMenu* menu, const QString& title)
{
    return chooseMenuRow(menu, QStringList {title});
}

bool chooseMainMenuRow(QWidget* window, const QStringList& path)
{
    if (path.isEmpty())
        return false;
    QMenu* menu = openMainMenu(window, path.front());
    // A path with only the menu's title leaves an empty list here, which gives false, and the menu
    // is closed again.
    const bool chosen = chooseMenuRow(menu, path.mid(1));
    if (!chosen)
        closeMenus();
    return chosen;
}

void closeMenus()
{
    // Each round closes the innermost popup, so nested submenus go one by one. The limit keeps a
    // popup that refuses to close from looping forever.
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        popup->close();
        deliver();
    }
}

// The menu must not be null, unlike in menuRow(). Titles keep their ellipsis here, so "Rename…" is
// compared as such.
QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible())
            titles << shownTitle(action);
    }
    return titles;
}

QImage grabWindow(const QWidget* anyWidgetInIt)
{
    return anyWidgetInIt->window()->grab().toImage();
}

QImage shownOnScreen(const QWidget* anyWidgetInIt)
{
    const QWidget* top = anyWidgetInIt->window();
    QScreen* screen = top->screen();
    // Gives a null image when the window has no screen.
    return screen ? screen->grabWindow(top->winId()).toImage() : QImage();
}

void deliver()
{
    // Handling an event can post others, such as a repaint after a click; the later rounds pick
    // those up. processEvents() does not wait, so a timer that is not yet due is not covered.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

} // namespace qs::test::user
