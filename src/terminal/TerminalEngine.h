#pragma once

#include "terminal/TerminalSequenceGuard.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace qs {

// The terminal emulation without a screen of its own: the bytes a program prints go in, the
// keys a user types come out as bytes, and the screen, the scrollback and the selection can
// be read back for drawing and copying. Scrollback lines are kept compactly (their text and
// runs of attributes), not as emulator cells.
class TerminalEngine {
public:
    static constexpr int scrollbackLimit = 10000;

    enum Modifier : unsigned { shift = 1, alt = 2, control = 4 };

    enum class Key {
        enter, tab, backspace, escape, up, down, left, right, insert, del, home, end, pageUp, pageDown,
        f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    };

    // One cell's look. Colours are resolved to RGB.
    struct Style {
        QRgb foreground = 0;
        QRgb background = 0;
        bool bold = false, italic = false, underline = false, reverse = false, strike = false;
        bool defaultBackground = true;
        bool operator==(const Style&) const = default;
    };

    // A run of cells of one style on a line, with its text (one cell per code point for plain
    // runs; a cell with combining characters is a run of its own).
    struct Run {
        int column = 0;
        int cells = 0;
        bool wide = false;
        Style style;
        QString text;
    };

    // A position over scrollback and screen: line 0 is the oldest scrollback line kept.
    struct Point {
        int line = 0;
        int column = 0;
        auto operator<=>(const Point&) const = default;
    };

    TerminalEngine(int rows, int columns);
    ~TerminalEngine();
    TerminalEngine(const TerminalEngine&) = delete;
    TerminalEngine& operator=(const TerminalEngine&) = delete;

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    void resize(int rows, int columns);
    // Back to the initial state, scrollback and selection included.
    void reset();

    // What the program printed, through the sequence guard (see TerminalSequenceGuard).
    void write(const char* bytes, size_t length);
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

    // What the user typed; the bytes for the program come through `onOutput`.
    void typeKey(Key key, unsigned modifiers);
    void typeCharacter(char32_t character, unsigned modifiers);
    // Pasted text, bracketed when the program asked for it; line feeds become returns.
    void paste(const QString& text);
    // The same for bytes that need not be UTF-8 (the paths of pasted files).
    void paste(std::string_view bytes);
    // The bytes a paste types: line ends as returns, no bracket end marker.
    static std::string pasteBytes(std::string_view bytes);
    void focusChanged(bool focused);
    // Mouse reporting, when the program asked for it (`wantsMouse`). Button 1 is the left one.
    bool wantsMouse() const { return m_mouseMode != 0; }
    void mouseMove(int row, int column, unsigned modifiers);
    void mouseButton(int button, bool pressed, int row, int column, unsigned modifiers);

    // Colours: the sixteen ANSI colours (8-bit channels) and the default text and background.
    void setPalette(const std::array<QRgb, 16>& colours);
    QRgb paletteColour(int index) const;
    void setDefaultColours(QRgb foreground, QRgb background);
    QRgb defaultForeground() const { return m_defaultForeground; }
    QRgb defaultBackground() const { return m_defaultBackground; }

    // Reading back. Lines count scrollback first, then the screen.
    int scrollbackLines() const { return int(m_scrollback.size()); }
    int totalLines() const { return scrollbackLines() + m_rows; }
    std::vector<Run> lineRuns(int line) const;
    QString lineText(int line) const;
    bool cursorVisible() const { return m_cursorVisible; }
    int cursorRow() const;
    int cursorColumn() const;
    bool altScreen() const { return m_altScreen; }

    // Selection, in line/column points, kept across scrolling.
    bool hasSelection() const { return m_hasSelection; }
    void select(Point anchor, Point extent);
    void selectWord(Point at);
    void selectLine(Point at);
    void selectAll();
    void clearSelection();
    bool isSelected(int line, int column) const;
    QString selectedText() const;

    // Set by the view.
    std::function<void(const char*, size_t)> onOutput;
    std::function<void()> onBell;
    std::function<void()> onDamage;

    // Bytes the scrollback holds (for the memory figure).
    size_t scrollbackBytes() const;

private:
    struct StoredLine {
        std::vector<Run> runs;
    };
    friend struct TerminalEngineCallbacks;

    void pushScrollbackLine(int columns, const void* cells);
    std::vector<Run> screenRuns(int row) const;
    Style styleOf(const void* cell) const;
    void dropOldestLines();
    Point normalised(Point point) const;

    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    int m_rows;
    int m_columns;
    std::deque<StoredLine> m_scrollback;
    QRgb m_defaultForeground = qRgb(0, 0, 0);
    QRgb m_defaultBackground = qRgb(255, 255, 255);
    bool m_cursorVisible = true;
    bool m_altScreen = false;
    int m_mouseMode = 0;
    // Stands between the program's bytes and the emulator's faults.
    TerminalSequenceGuard m_sequenceGuard;
    bool m_hasSelection = false;
    Point m_anchor;
    Point m_extent;
};

} // namespace qs
