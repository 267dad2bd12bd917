#pragma once

#include "platform/process/PtyProcess.h"
#include "terminal/TerminalEngine.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace qs {



// The terminal view of every session: draws the engine's screen and scrollback in the fixed
// system font, types keys into the attached process and feeds it what the process prints.
// It reads at most 64 KiB, and for at most 2 ms, per turn of the event loop, so a flood of
// output never starves the rest of the window, and repaints at most once a frame. It follows
// its own palette: every palette change installs the matching colour table again.
class ThemedTerminalView : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t readChunk = 64 * 1024;
    // What one read takes at most, so the time budget is checked often enough.
    static constexpr size_t readPiece = 4 * 1024;
    // How long one turn may read and emulate, however slowly the emulator goes here. While
    // output keeps coming the event loop may serve two reads before a timer or an input event
    // has its turn, so two of them and a repaint must fit in a frame.
    static constexpr qint64 readBudgetNanoseconds = 2'000'000;
    // About one frame at 60 Hz: output that arrives faster is drawn together.
    static constexpr int frameMilliseconds = 16;

    explicit ThemedTerminalView(QWidget* parent = nullptr);
    ~ThemedTerminalView() override;

    TerminalEngine& engine() { return m_engine; }
    const TerminalEngine& engine() const { return m_engine; }

    // The process the view talks to; null detaches. Not owned.
    void attach(PtyProcess* process);
    PtyProcess* process() const { return m_process; }
    // Reads what the process printed that is still waiting, up to `limit` bytes and the time
    // budget; returns how many it read (0: nothing was waiting).
    size_t drainOutput(size_t limit);
    // Shows text as if the program had printed it.
    void feed(const QByteArray& bytes);
    // Types text as if the user had (no bracketing, no conversion).
    void send(const QByteArray& bytes);

    bool hasSelection() const { return m_engine.hasSelection(); }
    void clearSelection() { m_engine.clearSelection(); }
    // Puts the selected text on the clipboard and the primary selection; false without one.
    bool copy();
    // Types the clipboard as a paste: the paths of files on it, quoted (a beep when one of them
    // cannot be typed safely), else its text.
    void paste();
    void selectAll();
    void reset();

    void setCaretColour(const QColor& colour) { m_caret = colour; }
    QColor caretColour() const { return m_caret; }
    QMenu* contextMenu() const { return m_menu; }
    // Lines scrolled back from the live screen (0 shows the screen).
    int scrollOffset() const { return m_scrollOffset; }

    QSize sizeHint() const override { return {640, 320}; }

    // Called when the view's size in cells changes.
    std::function<void(int rows, int columns)> onResize;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void readAvailable();
    void scheduleRepaint();
    void scrollBy(int lines);
    TerminalEngine::Point pointAt(const QPoint& position) const;
    void typeText(const QByteArray& bytes);
    // Sizes the screen in cells to the view, unless the view is hidden or under a cell high.
    void fitScreenToSize();

    TerminalEngine m_engine;
    QPointer<PtyProcess> m_process;
    QTimer m_frame;
    QMenu* m_menu = nullptr;
    QColor m_caret;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    int m_scrollOffset = 0;
    bool m_selecting = false;
    TerminalEngine::Point m_pressPoint;
    // Double then triple clicks: words, then lines.
    int m_clickCount = 0;
    qint64 m_lastClickTime = 0;
};

} // namespace qs
