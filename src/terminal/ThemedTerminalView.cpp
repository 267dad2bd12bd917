/*
 * Connects three parties: a process that prints bytes, an engine that turns them into rows of
 * cells, and a widget that paints those rows. Output goes from the process's onReadable through
 * drainOutput() into the engine, whose damage callback starts a timer that ends in paintEvent().
 * Keys, mouse reports and pastes go to the engine, and what it emits leaves through onOutput to
 * the process. m_scrollOffset links scrolling, painting and hit testing: each counts lines from
 * the oldest scrollback line, so a change to that sum in one place must be made in the others.
 */
#include "terminal/ThemedTerminalView.h"

#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/SystemFont.h"
#include "platform/process/PtyProcess.h"
#include "terminal/TerminalKeystroke.h"
#include "terminal/TerminalPalette.h"
#include "terminal/TerminalTyping.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>

namespace qs {

namespace {

constexpr int fontPointSize = 12;
// The same size that sizeHint() in the header returns; the two are written separately and have to
// be changed together.
constexpr int initialWidth = 640;
constexpr int initialHeight = 320;

// Translates Qt's flags bit by bit, so Ctrl+Shift becomes control | shift. Other modifiers, such
// as Meta or the keypad flag, are dropped.
unsigned engineModifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= TerminalEngine::shift;
    if (modifiers & Qt::AltModifier)
        result |= TerminalEngine::alt;
    if (modifiers & Qt::ControlModifier)
        result |= TerminalEngine::control;
    return result;
}

} // namespace

ThemedTerminalView::ThemedTerminalView(QWidget* parent)
    : QWidget(parent)
    , m_engine(24, 80)
{
    const QFont font = SystemFont::sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), fontPointSize, QFont::Normal);
    setFont(font);
    const QFontMetrics metrics(font);
    // At least 1, because both cell sizes are divisors in the hit testing and in
    // fitScreenToSize().
    m_cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
    resize(initialWidth, initialHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the widget before painting, so paintEvent() must cover the whole
    // rectangle itself, including the strip left over beside the last full cell.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setProperty(ActionRouter::keepsPlainKeysProperty, true);
    setCursor(Qt::IBeamCursor);

    // Single shot: the timer runs once per batch of damage and stays idle while nothing is
    // printed.
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMilliseconds);
    connect(&m_frame, &QTimer::timeout, this, [this] { update(); });

    // With no process attached, or once it has been destroyed and the QPointer is null, the
    // engine's output is dropped.
    m_engine.onOutput = [this](const char* bytes, size_t length) {
        if (m_process)
            m_process->send(bytes, length);
    };
    m_engine.onBell = [] { Beep::beep(); };
    m_engine.onDamage = [this] { scheduleRepaint(); };

    // The standard actions, without key equivalents: the chords belong to the shell.
    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("Copy"), this, [this] {
        if (!copy())
            Beep::beep();
    });
    m_menu->addAction(QStringLiteral("Paste"), this, [this] { paste(); });
    m_menu->addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });

    TerminalPalette::apply(*this);
}

ThemedTerminalView::~ThemedTerminalView()
{
    // m_engine is the first member declared and so the last destroyed. These two callbacks use
    // m_process and m_frame, which are gone by then; the bell captures nothing and can stay.
    m_engine.onOutput = nullptr;
    m_engine.onDamage = nullptr;
}

void ThemedTerminalView::attach(PtyProcess* process)
{
    // The old process must let go first, or its output would still trigger reads here, and those
    // would read from the new process.
    if (m_process)
        m_process->onReadable = nullptr;
    m_process = process;
    if (!process)
        return;
    // The process may have been started with another size, so it gets the engine's current one
    // before any of its output is read.
    process->setWindowSize(m_engine.rows(), m_engine.columns());
    process->onReadable = [this] { readAvailable(); };
}

void ThemedTerminalView::readAvailable()
{
    drainOutput(readChunk);
}

size_t ThemedTerminalView::drainOutput(size_t limit)
{
    if (!m_process)
        return 0;
    // Read and emulate in small pieces until the limit, the end of what is waiting or the
    // time budget: how long a piece takes depends on the machine and on what is printed.
    static thread_local std::vector<char> buffer(readPiece);
    QElapsedTimer elapsed;
    elapsed.start();
    size_t total = 0;
    // The clock is checked between pieces, so a turn can overrun the budget by the last piece, but
    // never the byte limit: with 1000 bytes left of it, the read asks for 1000 and not 4096.
    while (total < limit && elapsed.nsecsElapsed() < readBudgetNanoseconds) {
        const size_t got = m_process->read(buffer.data(), std::min(buffer.size(), limit - total));
        if (got == 0)
            break;
        m_engine.write(buffer.data(), got);
        total += got;
    }
    // Output can also shorten the scrollback. An offset beyond its end would make the first line
    // painted negative.
    if (total > 0 && m_scrollOffset > 0)
        m_scrollOffset = std::min(m_scrollOffset, m_engine.scrollbackLines());
    return total;
}

void ThemedTerminalView::feed(const QByteArray& bytes)
{
    m_engine.write(bytes.constData(), size_t(bytes.size()));
}

void ThemedTerminalView::send(const QByteArray& bytes)
{
    if (m_process)
        m_process->send(bytes.constData(), size_t(bytes.size()));
}

bool ThemedTerminalView::copy()
{
    if (!m_engine.hasSelection())
        return false;
    const QString text = m_engine.selectedText();
    Pasteboard::general().writeString(text);
    // The primary selection exists only on some platforms, X11 among them; elsewhere this step is
    // skipped.
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
    return true;
}

void ThemedTerminalView::paste()
{
    // Files copied in a file manager are pasted as their paths, quoted for the shell, as the
    // terminals of this desktop do; the bytes are the paths' own, UTF-8 or not.
    if (const std::vector<FileURL> files = Pasteboard::general().fileURLs(); !files.empty()) {
        std::vector<std::string> paths;
        for (const FileURL& file : files)
            paths.push_back(file.path());
        // One path that cannot be typed refuses the whole paste. The view has not moved yet at
        // this point, so a refusal leaves the scroll position alone.
        const std::optional<std::string> typed = TerminalTyping::pastedPaths(paths);
        if (!typed) {
            Beep::beep();
            return;
        }
        m_scrollOffset = 0;
        // Passed as bytes and not as a QString, because a path that is not valid UTF-8 would not
        // survive the conversion.
        m_engine.paste(std::string_view(*typed));
        return;
    }
    if (const std::optional<QString> text = Pasteboard::general().string(); text && !text->isEmpty()) {
        m_scrollOffset = 0;
        m_engine.paste(*text);
    }
}

void ThemedTerminalView::selectAll()
{
    m_engine.selectAll();
}

void ThemedTerminalView::reset()
{
    m_engine.reset();
    m_scrollOffset = 0;
    update();
}

void ThemedTerminalView::scheduleRepaint()
{
    // A running timer is not restarted: with steady output, each restart would put the repaint off
    // again and the screen would freeze until the output paused.
    if (!m_frame.isActive())
        m_frame.start();
}

void ThemedTerminalView::scrollBy(int lines)
{
    // Positive goes back in history. With 100 lines of scrollback and an offset of 98, scrolling
    // by 5 stops at 100.
    const int offset = std::clamp(m_scrollOffset + lines, 0, m_engine.scrollbackLines());
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    update();
}

TerminalEngine::Point ThemedTerminalView::pointAt(const QPoint& position) const
{
    const int row = std::clamp(position.y() / m_cellHeight, 0, m_engine.rows() - 1);
    // Half a cell is added because a selection starts and ends between cells. With cells 8 wide, x
    // = 3 gives column 0 and x = 5 gives column 1. The result may equal columns(), the edge after
    // the last cell.
    const int column = std::clamp((position.x() + m_cellWidth / 2) / m_cellWidth, 0, m_engine.columns());
    return {m_engine.scrollbackLines() - m_scrollOffset + row, column};
}

void ThemedTerminalView::typeText(const QByteArray& bytes)
{
    m_scrollOffset = 0;
    send(bytes);
}

bool ThemedTerminalView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Every plain Ctrl key belongs to the shell (^C, ^D, ^Z...), except Ctrl+` which
        // stays the menu's Toggle Terminal.
        auto* key = static_cast<QKeyEvent*>(event);
        // The comparison below is exact, so Ctrl+Shift chords remain available as shortcuts. The
        // keypad flag is removed first, or Ctrl with a keypad key would not match.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::ControlModifier && key->key() != Qt::Key_QuoteLeft) {
            // Accepting the override makes Qt deliver the chord as an ordinary key press, which
            // reaches keyPressEvent(), instead of firing a shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ThemedTerminalView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One line less than the screen, so a line of context stays visible: 24 rows move by 23.
        const int page = std::max(1, m_engine.rows() - 1);
        scrollBy(event->key() == Qt::Key_PageUp ? page : -page);
        return;
    }
    const std::optional<TerminalKeystroke> keystroke = TerminalKeystroke::from(event->key(), modifiers, event->text());
    if (!keystroke) {
        // The base class ignores the key, which lets it travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    // Typing returns to the live screen. The repaint is requested explicitly because moving the
    // offset is no damage to the engine.
    m_scrollOffset = 0;
    keystroke->typeInto(m_engine);
    update();
}

void ThemedTerminalView::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // A program that asked for the mouse gets the press, unless Shift is held, which keeps
    // selection and middle-button paste within the user's reach.
    if (m_engine.wantsMouse() && !(event->modifiers() & Qt::ShiftModifier) && event->button() != Qt::NoButton) {
        const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::MiddleButton ? 2 : 3;
        // Here the cell under the pointer counts, so there is no half-cell rounding and the last
        // column is columns() - 1, unlike in pointAt().
        m_engine.mouseButton(button, true, std::clamp(position.y() / m_cellHeight, 0, m_engine.rows() - 1),
            std::clamp(position.x() / m_cellWidth, 0, m_engine.columns() - 1), engineModifiers(event->modifiers()));
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // The primary selection, as every X terminal pastes it.
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString text = clipboard && clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
        if (!text.isEmpty()) {
            m_scrollOffset = 0;
            m_engine.paste(text);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool quick = now - m_lastClickTime <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // A triple click arrives as press, double click, press. The first sets 1,
    // mouseDoubleClickEvent() sets 2, and a press within the interval after that makes 3 and
    // selects the line.
    m_clickCount = quick ? m_clickCount + 1 : 1;
    m_lastClickTime = now;
    m_pressPoint = pointAt(position);
    if (m_clickCount == 3) {
        m_engine.selectLine(m_pressPoint);
        // Without this, the slightest move before the release would replace the line with a drag
        // selection.
        m_selecting = false;
        return;
    }
    m_engine.clearSelection();
    m_selecting = true;
}

void ThemedTerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_engine.wantsMouse() || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_clickCount = 2;
    m_lastClickTime = QDateTime::currentMSecsSinceEpoch();
    m_engine.selectWord(pointAt(event->position().toPoint()));
    m_selecting = false;
}

void ThemedTerminalView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_engine.wantsMouse() && !(event->modifiers() & Qt::ShiftModifier)) {
        m_engine.mouseMove(std::clamp(position.y() / m_cellHeight, 0, m_engine.rows() - 1),
            std::clamp(position.x() / m_cellWidth, 0, m_engine.columns() - 1), engineModifiers(event->modifiers()));
        return;
    }
    if (!m_selecting)
        return;
    // Each move event outside the view scrolls one line. It must come before pointAt(), which
    // clamps to the edge row and so picks up the line just revealed.
    if (position.y() < 0)
        scrollBy(1);
    else if (position.y() >= height())
        scrollBy(-1);
    m_engine.select(m_pressPoint, pointAt(position));
}

void ThemedTerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_engine.wantsMouse() && !(event->modifiers() & Qt::ShiftModifier)) {
        const QPoint position = event->position().toPoint();
        const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::MiddleButton ? 2 : 3;
        m_engine.mouseButton(button, false, std::clamp(position.y() / m_cellHeight, 0, m_engine.rows() - 1),
            std::clamp(position.x() / m_cellWidth, 0, m_engine.columns() - 1), engineModifiers(event->modifiers()));
        return;
    }
    m_selecting = false;
    // What is selected is also the primary selection, as on every X terminal.
    if (m_engine.hasSelection()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection())
            clipboard->setText(m_engine.selectedText(), QClipboard::Selection);
    }
}

void ThemedTerminalView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, which makes 3 lines; turning away from the user is
    // positive and goes back in history.
    const int steps = event->angleDelta().y() / 40;
    if (steps != 0)
        scrollBy(steps);
    event->accept();
}

void ThemedTerminalView::focusInEvent(QFocusEvent* event)
{
    m_engine.focusChanged(true);
    // The caret is filled with focus and outlined without, so a focus change has to be painted.
    update();
    QWidget::focusInEvent(event);
}

void ThemedTerminalView::focusOutEvent(QFocusEvent* event)
{
    m_engine.focusChanged(false);
    update();
    QWidget::focusOutEvent(event);
}

void ThemedTerminalView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        TerminalPalette::apply(*this);
}

void ThemedTerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, so the event loop goes on serving the process while the menu is
    // open.
    m_menu->popup(event->globalPos());
}

bool ThemedTerminalView::focusNextPrevChild(bool)
{
    // Tab is the shell's completion key.
    return false;
}

void ThemedTerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitScreenToSize();
}

void ThemedTerminalView::showEvent(QShowEvent* event)
{
    // Size changes made while hidden were refused by fitScreenToSize(); the widget now counts as
    // visible, so they are applied here.
    QWidget::showEvent(event);
    fitScreenToSize();
}

void ThemedTerminalView::fitScreenToSize()
{
    // A hidden terminal, or one squeezed under a row while its panel is put back, keeps its
    // screen: shrinking it would push every line but the last into the scrollback, and the
    // shell's output would not come back when it grows again.
    if (!isVisible() || height() < m_cellHeight || width() < m_cellWidth)
        return;
    const int rows = std::max(1, height() / m_cellHeight);
    const int columns = std::max(1, width() / m_cellWidth);
    // Most pixel changes during a drag leave the grid alone: with cells 8 wide, 640 and 647 pixels
    // both give 80 columns. The process and onResize hear only of real changes.
    if (rows == m_engine.rows() && columns == m_engine.columns())
        return;
    // The engine changes first, so that whatever the process prints for its new size meets a
    // screen that already has it.
    m_engine.resize(rows, columns);
    if (m_process)
        m_process->setWindowSize(rows, columns);
    if (onResize)
        onResize(rows, columns);
}

void ThemedTerminalView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = QColor::fromRgb(m_engine.defaultBackground());
    painter.fillRect(rect(), background);
    painter.setFont(font());
    const QColor selection = palette().color(QPalette::Highlight);
    const QColor selectedText = palette().color(QPalette::HighlightedText);
    const int top = m_engine.scrollbackLines() - m_scrollOffset;
    QFont bold = font();
    bold.setBold(true);
    for (int row = 0; row < m_engine.rows(); ++row) {
        const int line = top + row;
        const int y = row * m_cellHeight;
        for (const TerminalEngine::Run& run : m_engine.lineRuns(line)) {
            QColor fg = QColor::fromRgb(run.style.foreground), bg = QColor::fromRgb(run.style.background);
            if (run.style.reverse)
                std::swap(fg, bg);
            // The default background is already there from the fill above. A reversed run needs
            // its own fill even then, since its background is now the text colour.
            if (!run.style.defaultBackground || run.style.reverse)
                painter.fillRect(run.column * m_cellWidth, y, run.cells * m_cellWidth, m_cellHeight, bg);
            painter.setPen(fg);
            painter.setFont(run.style.bold ? bold : font());
            // Wide characters are drawn one by one at every second cell, so the font's own advance
            // cannot push them off the grid. A surrogate pair is one character of two units: index
            // moves by 2 in all, column by 2.
            if (run.wide) {
                int column = run.column;
                for (qsizetype index = 0; index < run.text.size(); ++index) {
                    const qsizetype length = run.text[index].isHighSurrogate() ? 2 : 1;
                    painter.drawText(column * m_cellWidth, y + m_ascent, run.text.mid(index, length));
                    index += length - 1;
                    column += 2;
                }
            } else {
                painter.drawText(run.column * m_cellWidth, y + m_ascent, run.text);
            }
            if (run.style.underline)
                painter.drawLine(run.column * m_cellWidth, y + m_ascent + 1, (run.column + run.cells) * m_cellWidth - 1,
                    y + m_ascent + 1);
        }
        if (m_engine.hasSelection()) {
            for (int column = 0; column < m_engine.columns(); ++column) {
                if (!m_engine.isSelected(line, column))
                    continue;
                // Neighbouring selected cells become one rectangle. With columns 3 to 6 selected,
                // end is 7; the loop then resumes at 8, since 7 was just found unselected.
                int end = column;
                while (end < m_engine.columns() && m_engine.isSelected(line, end))
                    ++end;
                QColor wash = selection;
                // Half transparent, because it is laid over text that is already drawn.
                wash.setAlpha(128);
                painter.fillRect(column * m_cellWidth, y, (end - column) * m_cellWidth, m_cellHeight, wash);
                column = end;
            }
        }
    }
    Q_UNUSED(selectedText);
    // The cursor's row is relative to the live screen, so in a view that is scrolled back it would
    // land on the wrong line.
    if (m_scrollOffset == 0 && m_engine.cursorVisible()) {
        const QRect caret(m_engine.cursorColumn() * m_cellWidth, m_engine.cursorRow() * m_cellHeight, m_cellWidth,
            m_cellHeight);
        if (hasFocus()) {
            QColor colour = m_caret;
            colour.setAlpha(160);
            painter.fillRect(caret, colour);
        } else {
            painter.setPen(m_caret);
            // An outline one pixel wide reaches one pixel past its rectangle on the right and
            // bottom; shrinking it keeps the caret inside its cell.
            painter.drawRect(caret.adjusted(0, 0, -1, -1));
        }
    }
}

} // namespace qs
