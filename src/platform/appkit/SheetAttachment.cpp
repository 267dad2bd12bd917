#include "platform/appkit/SheetAttachment.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QTimer>
#include <QWidget>

namespace qs {

void SheetAttachment::attach(QWidget* sheet)
{
    QWidget* parent = sheet ? sheet->parentWidget() : nullptr;
    if (!parent)
        return;
    new SheetAttachment(sheet, parent->window());
}

SheetAttachment::SheetAttachment(QWidget* sheet, QWidget* window)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_window(window)
{
    sheet->installEventFilter(this);
    window->installEventFilter(this);
}

bool SheetAttachment::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_sheet || !m_window)
        return false;
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        if (type == QEvent::Move || type == QEvent::Resize)
            place();
        else if (type == QEvent::WindowStateChange)
            followWindowState();
        else if (type == QEvent::WindowActivate && m_sheet->isVisible())
            // After the activation has run its course, which would otherwise end on the window.
            QTimer::singleShot(0, this, &SheetAttachment::giveKeysToSheet);
    } else if (watched == m_sheet) {
        if (type == QEvent::Show || type == QEvent::Resize)
            place();
        if (type == QEvent::Show && m_window->isMinimized())
            // Begun while its window is down: it waits with the window, once its showing is done.
            QTimer::singleShot(0, this, &SheetAttachment::followWindowState);
        else if (type == QEvent::WindowStateChange)
            followSheetState();
    }
    return false;
}

void SheetAttachment::place()
{
    // The window's own area, without its title bar: the sheet hangs from the top of it. The
    // position of a window is that of its frame, which the sheet's width includes.
    const QRect content = m_window->geometry();
    const int width = m_sheet->frameGeometry().width();
    const QPoint topCentre(content.x() + (content.width() - width) / 2, content.y());
    if (m_sheet->pos() != topCentre)
        m_sheet->move(topCentre);
}

void SheetAttachment::followWindowState()
{
    if (m_window->isMinimized()) {
        if (!m_sheet->isVisible())
            return;
        m_hiddenWithWindow = true;
        m_sheet->hide();
        return;
    }
    if (!m_hiddenWithWindow || !m_window->isVisible())
        return;
    m_hiddenWithWindow = false;
    m_sheet->show();
    giveKeysToSheet();
}

void SheetAttachment::followSheetState()
{
    if (!m_sheet->isMinimized())
        return;
    // The window goes down first: taking its sheet with it, it remembers to bring it back.
    m_window->showMinimized();
    m_sheet->setWindowState(m_sheet->windowState() & ~Qt::WindowMinimized);
}

void SheetAttachment::giveKeysToSheet()
{
    if (!m_sheet || !m_sheet->isVisible() || m_sheet->isActiveWindow())
        return;
    m_sheet->raise();
    m_sheet->activateWindow();
    // The window system may still count the sheet as focused from before it was hidden, and then
    // says nothing more when asked again, leaving the application with no active window.
    if (QGuiApplication::focusWindow() == m_sheet->windowHandle())
        QApplication::setActiveWindow(m_sheet);
    if (QWidget* focus = m_sheet->focusWidget())
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace qs
