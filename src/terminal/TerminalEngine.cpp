#include "terminal/TerminalEngine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <vterm.h>
}

namespace qs {

namespace {

// A wide character needs two columns; the emulator writes past a one-column screen's row.
constexpr int minimumColumns = 2;

VTermModifier vtermModifiers(unsigned modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & TerminalEngine::shift)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & TerminalEngine::alt)
        result |= VTERM_MOD_ALT;
    if (modifiers & TerminalEngine::control)
        result |= VTERM_MOD_CTRL;
    return VTermModifier(result);
}

VTermKey vtermKey(TerminalEngine::Key key)
{
    using K = TerminalEngine::Key;
    switch (key) {
    case K::enter: return VTERM_KEY_ENTER;
    case K::tab: return VTERM_KEY_TAB;
    case K::backspace: return VTERM_KEY_BACKSPACE;
    case K::escape: return VTERM_KEY_ESCAPE;
    case K::up: return VTERM_KEY_UP;
    case K::down: return VTERM_KEY_DOWN;
    case K::left: return VTERM_KEY_LEFT;
    case K::right: return VTERM_KEY_RIGHT;
    case K::insert: return VTERM_KEY_INS;
    case K::del: return VTERM_KEY_DEL;
    case K::home: return VTERM_KEY_HOME;
    case K::end: return VTERM_KEY_END;
    case K::pageUp: return VTERM_KEY_PAGEUP;
    case K::pageDown: return VTERM_KEY_PAGEDOWN;
    default: return VTermKey(VTERM_KEY_FUNCTION(int(key) - int(K::f1) + 1));
    }
}

bool isWordCharacter(QChar character)
{
    return character.isLetterOrNumber() || QStringLiteral("_-./~+").contains(character);
}

} // namespace

// The emulator's callbacks, with access to the engine.
struct TerminalEngineCallbacks {
    static int damage(VTermRect, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        if (engine->onDamage)
            engine->onDamage();
        return 1;
    }
    static int moveCursor(VTermPos, VTermPos, int visible, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        engine->m_cursorVisible = visible;
        if (engine->onDamage)
            engine->onDamage();
        return 1;
    }
    static int setTermProp(VTermProp property, VTermValue* value, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        switch (property) {
        case VTERM_PROP_CURSORVISIBLE: engine->m_cursorVisible = value->boolean; break;
        case VTERM_PROP_ALTSCREEN: engine->m_altScreen = value->boolean; break;
        case VTERM_PROP_MOUSE: engine->m_mouseMode = value->number; break;
        default: break; // titles and the like are not shown
        }
        return 1;
    }
    static int bell(void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        if (engine->onBell)
            engine->onBell();
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        static_cast<TerminalEngine*>(user)->pushScrollbackLine(columns, cells);
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user)
    {
        auto* engine = static_cast<TerminalEngine*>(user);
        if (engine->onOutput)
            engine->onOutput(bytes, length);
    }
};

namespace {

const VTermScreenCallbacks screenCallbacks = {
    &TerminalEngineCallbacks::damage,
    nullptr,
    &TerminalEngineCallbacks::moveCursor,
    &TerminalEngineCallbacks::setTermProp,
    &TerminalEngineCallbacks::bell,
    nullptr,
    &TerminalEngineCallbacks::pushLine,
    nullptr, // no line comes back from the scrollback on a resize
};

} // namespace

TerminalEngine::TerminalEngine(int rows, int columns)
    : m_rows(std::max(1, rows))
    , m_columns(std::max(minimumColumns, columns))
{
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalEngineCallbacks::output, this);
    m_screen = vterm_obtain_screen(m_vterm);
    m_state = vterm_obtain_state(m_vterm);
    vterm_screen_set_callbacks(m_screen, &screenCallbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
}

TerminalEngine::~TerminalEngine()
{
    vterm_free(m_vterm);
}

void TerminalEngine::resize(int rows, int columns)
{
    rows = std::max(1, rows);
    columns = std::max(minimumColumns, columns);
    if (rows == m_rows && columns == m_columns)
        return;
    const bool fewerRows = rows < m_rows;
    vterm_set_size(m_vterm, rows, columns);
    m_rows = rows;
    m_columns = columns;
    if (fewerRows) {
        // The emulator keeps a scrolling region that reached below the new last row, and its
        // next scroll then moves a negative number of lines. The region goes back to the whole
        // screen (a full-screen program sets its own again on the size change) and the cursor
        // stays where it was.
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        const std::string reset = "\x1b[r\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H";
        vterm_input_write(m_vterm, reset.data(), reset.size());
        m_sequenceGuard.resumeText();
    }
    vterm_screen_flush_damage(m_screen);
}

void TerminalEngine::reset()
{
    vterm_screen_reset(m_screen, 1);
    m_sequenceGuard.forget();
    m_scrollback.clear();
    m_hasSelection = false;
    m_altScreen = false;
    m_mouseMode = 0;
    m_cursorVisible = true;
    if (onDamage)
        onDamage();
}

void TerminalEngine::write(const char* bytes, size_t length)
{
    if (length == 0)
        return;
    m_sequenceGuard.write(bytes, length, [this](const char* piece, size_t size) { vterm_input_write(m_vterm, piece, size); });
    vterm_screen_flush_damage(m_screen);
}

void TerminalEngine::typeKey(Key key, unsigned modifiers)
{
    vterm_keyboard_key(m_vterm, vtermKey(key), vtermModifiers(modifiers));
}

void TerminalEngine::typeCharacter(char32_t character, unsigned modifiers)
{
    vterm_keyboard_unichar(m_vterm, uint32_t(character), vtermModifiers(modifiers));
}

std::string TerminalEngine::pasteBytes(std::string_view bytes)
{
    static constexpr std::string_view endMarker = "\x1b[201~";
    const char* in = bytes.data();
    const size_t size = bytes.size();
    std::string typed(size, '\0');
    char* out = typed.data();
    size_t kept = 0;
    for (size_t at = 0; at < size; ++at) {
        char c = in[at];
        if (c == '\r' && at + 1 < size && in[at + 1] == '\n')
            ++at;
        else if (c == '\n')
            c = '\r';
        out[kept++] = c;
        // The end marker inside pasted text would end the bracket early and let the rest run
        // as typed commands. Looking at what is kept, not at the input, also catches a marker
        // that only forms once an inner one is taken out.
        if (c == '~' && kept >= endMarker.size()
            && std::string_view(out + kept - endMarker.size(), endMarker.size()) == endMarker)
            kept -= endMarker.size();
    }
    typed.resize(kept);
    return typed;
}

void TerminalEngine::paste(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    paste(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TerminalEngine::paste(std::string_view bytes)
{
    // One pass over the bytes: a paste of megabytes is converted while the window waits.
    const std::string typed = pasteBytes(bytes);
    vterm_keyboard_start_paste(m_vterm);
    if (onOutput)
        onOutput(typed.data(), typed.size());
    vterm_keyboard_end_paste(m_vterm);
}

void TerminalEngine::focusChanged(bool focused)
{
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
}

void TerminalEngine::mouseMove(int row, int column, unsigned modifiers)
{
    vterm_mouse_move(m_vterm, row, column, vtermModifiers(modifiers));
}

void TerminalEngine::mouseButton(int button, bool pressed, int row, int column, unsigned modifiers)
{
    vterm_mouse_move(m_vterm, row, column, vtermModifiers(modifiers));
    vterm_mouse_button(m_vterm, button, pressed, vtermModifiers(modifiers));
}

void TerminalEngine::setPalette(const std::array<QRgb, 16>& colours)
{
    for (int index = 0; index < 16; ++index) {
        VTermColor colour;
        vterm_color_rgb(&colour, uint8_t(qRed(colours[size_t(index)])), uint8_t(qGreen(colours[size_t(index)])),
            uint8_t(qBlue(colours[size_t(index)])));
        vterm_state_set_palette_color(m_state, index, &colour);
    }
    if (onDamage)
        onDamage();
}

QRgb TerminalEngine::paletteColour(int index) const
{
    VTermColor colour;
    vterm_state_get_palette_color(m_state, index, &colour);
    vterm_state_convert_color_to_rgb(m_state, &colour);
    return qRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

void TerminalEngine::setDefaultColours(QRgb foreground, QRgb background)
{
    m_defaultForeground = foreground;
    m_defaultBackground = background;
    VTermColor fg, bg;
    vterm_color_rgb(&fg, uint8_t(qRed(foreground)), uint8_t(qGreen(foreground)), uint8_t(qBlue(foreground)));
    vterm_color_rgb(&bg, uint8_t(qRed(background)), uint8_t(qGreen(background)), uint8_t(qBlue(background)));
    vterm_state_set_default_colors(m_state, &fg, &bg);
    if (onDamage)
        onDamage();
}

TerminalEngine::Style TerminalEngine::styleOf(const void* cellPointer) const
{
    const auto* cell = static_cast<const VTermScreenCell*>(cellPointer);
    Style style;
    VTermColor fg = cell->fg, bg = cell->bg;
    style.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&bg);
    if (VTERM_COLOR_IS_DEFAULT_FG(&fg))
        style.foreground = m_defaultForeground;
    else {
        vterm_screen_convert_color_to_rgb(m_screen, &fg);
        style.foreground = qRgb(fg.rgb.red, fg.rgb.green, fg.rgb.blue);
    }
    if (style.defaultBackground)
        style.background = m_defaultBackground;
    else {
        vterm_screen_convert_color_to_rgb(m_screen, &bg);
        style.background = qRgb(bg.rgb.red, bg.rgb.green, bg.rgb.blue);
    }
    style.bold = cell->attrs.bold;
    style.italic = cell->attrs.italic;
    style.underline = cell->attrs.underline != 0;
    style.reverse = cell->attrs.reverse;
    style.strike = cell->attrs.strike;
    return style;
}

namespace {

// Whether two cells look the same, as far as a style goes; colours are compared by their bytes,
// which at worst tells two equal indexed colours apart and only costs a second look.
bool sameLook(const VTermScreenCell& a, const VTermScreenCell& b)
{
    return a.attrs.bold == b.attrs.bold && a.attrs.italic == b.attrs.italic && a.attrs.underline == b.attrs.underline
        && a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike
        && std::memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 && std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0;
}

void appendCharacter(std::u16string& text, uint32_t character)
{
    if (character < 0x10000) {
        text.push_back(char16_t(character));
    } else {
        text.push_back(QChar::highSurrogate(character));
        text.push_back(QChar::lowSurrogate(character));
    }
}

// Cuts a row of cells into runs: a new run where the style or the width changes, and a run of
// its own for a cell with combining characters. Every line that scrolls off passes through
// here, so a style is worked out only where the look changes and a run's text is made once.
template<typename CellAt, typename StyleOf>
std::vector<TerminalEngine::Run> runsOfCells(int columns, CellAt cellAt, StyleOf styleOf, bool trimBlankEnd)
{
    std::vector<TerminalEngine::Run> runs;
    bool lastWasCombined = false;
    int end = columns;
    if (trimBlankEnd) {
        while (end > 0) {
            const VTermScreenCell& cell = cellAt(end - 1);
            const bool blank = cell.chars[0] == 0 || cell.chars[0] == ' ';
            if (!blank || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || cell.attrs.reverse)
                break;
            --end;
        }
    }
    std::u16string text;
    const auto endRun = [&runs, &text] {
        if (!runs.empty())
            runs.back().text = QString::fromUtf16(text.data(), qsizetype(text.size()));
        text.clear();
    };
    const VTermScreenCell* previous = nullptr;
    TerminalEngine::Style style;
    for (int column = 0; column < end;) {
        const VTermScreenCell& cell = cellAt(column);
        const int width = std::max(1, int(cell.width));
        const bool combined = cell.chars[0] != 0 && cell.chars[1] != 0;
        if (!previous || !sameLook(*previous, cell))
            style = styleOf(cell);
        previous = &cell;
        const TerminalEngine::Run* run = runs.empty() ? nullptr : &runs.back();
        if (!run || combined || lastWasCombined || run->wide != (width == 2) || !(run->style == style)) {
            endRun();
            runs.push_back({column, 0, width == 2, style, {}});
        }
        if (cell.chars[0] == 0) {
            text.push_back(u' ');
        } else {
            for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index)
                appendCharacter(text, cell.chars[index]);
        }
        runs.back().cells += width;
        column += width;
        lastWasCombined = combined;
    }
    endRun();
    return runs;
}

} // namespace

void TerminalEngine::pushScrollbackLine(int columns, const void* cells)
{
    const auto* row = static_cast<const VTermScreenCell*>(cells);
    StoredLine line;
    line.runs = runsOfCells(
        columns, [row](int column) -> const VTermScreenCell& { return row[column]; },
        [this](const VTermScreenCell& cell) { return styleOf(&cell); }, true);
    line.runs.shrink_to_fit();
    m_scrollback.push_back(std::move(line));
    dropOldestLines();
}

void TerminalEngine::dropOldestLines()
{
    while (int(m_scrollback.size()) > scrollbackLimit) {
        m_scrollback.pop_front();
        if (m_hasSelection) {
            --m_anchor.line;
            --m_extent.line;
            if (std::max(m_anchor.line, m_extent.line) < 0)
                m_hasSelection = false;
            m_anchor.line = std::max(0, m_anchor.line);
            m_extent.line = std::max(0, m_extent.line);
        }
    }
}

std::vector<TerminalEngine::Run> TerminalEngine::screenRuns(int row) const
{
    std::vector<VTermScreenCell> cells(static_cast<size_t>(m_columns));
    for (int column = 0; column < m_columns; ++column)
        vterm_screen_get_cell(m_screen, VTermPos {row, column}, &cells[size_t(column)]);
    return runsOfCells(
        m_columns, [&cells](int column) -> const VTermScreenCell& { return cells[size_t(column)]; },
        [this](const VTermScreenCell& cell) { return styleOf(&cell); }, false);
}

std::vector<TerminalEngine::Run> TerminalEngine::lineRuns(int line) const
{
    if (line < 0 || line >= totalLines())
        return {};
    if (line < scrollbackLines())
        return m_scrollback[size_t(line)].runs;
    return screenRuns(line - scrollbackLines());
}

QString TerminalEngine::lineText(int line) const
{
    QString text;
    for (const Run& run : lineRuns(line))
        text += run.text;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

int TerminalEngine::cursorRow() const
{
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    return position.row;
}

int TerminalEngine::cursorColumn() const
{
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    return position.col;
}

TerminalEngine::Point TerminalEngine::normalised(Point point) const
{
    point.line = std::clamp(point.line, 0, totalLines() - 1);
    point.column = std::clamp(point.column, 0, m_columns);
    return point;
}

void TerminalEngine::select(Point anchor, Point extent)
{
    m_anchor = normalised(anchor);
    m_extent = normalised(extent);
    m_hasSelection = m_anchor != m_extent;
    if (onDamage)
        onDamage();
}

namespace {

// The characters of a line, one entry per column (a wide character's second column empty).
std::vector<QString> columnsOf(const std::vector<TerminalEngine::Run>& runs, int columns)
{
    std::vector<QString> cells(static_cast<size_t>(columns));
    for (const TerminalEngine::Run& run : runs) {
        const bool combinedCell = run.cells == (run.wide ? 2 : 1) && run.text.size() > 1;
        if (combinedCell) {
            if (run.column < columns)
                cells[size_t(run.column)] = run.text;
            continue;
        }
        int column = run.column;
        for (qsizetype index = 0; index < run.text.size() && column < columns; ++index) {
            QString character = run.text.mid(index, 1);
            if (run.text[index].isHighSurrogate() && index + 1 < run.text.size())
                character = run.text.mid(index++, 2);
            cells[size_t(column)] = character;
            column += run.wide ? 2 : 1;
        }
    }
    return cells;
}

} // namespace

void TerminalEngine::selectWord(Point at)
{
    at = normalised(at);
    const std::vector<QString> cells = columnsOf(lineRuns(at.line), m_columns);
    auto wordy = [&cells](int column) {
        return column >= 0 && column < int(cells.size()) && !cells[size_t(column)].isEmpty()
            && isWordCharacter(cells[size_t(column)][0]);
    };
    if (!wordy(at.column)) {
        select(at, {at.line, at.column + 1});
        return;
    }
    int start = at.column, end = at.column + 1;
    while (start > 0 && (wordy(start - 1) || cells[size_t(start - 1)].isEmpty()))
        --start;
    while (end < m_columns && (wordy(end) || (cells[size_t(end)].isEmpty() && end + 1 < m_columns && wordy(end + 1))))
        ++end;
    select({at.line, start}, {at.line, end});
}

void TerminalEngine::selectLine(Point at)
{
    at = normalised(at);
    select({at.line, 0}, {at.line, m_columns});
}

void TerminalEngine::selectAll()
{
    select({0, 0}, {totalLines() - 1, m_columns});
}

void TerminalEngine::clearSelection()
{
    if (!m_hasSelection)
        return;
    m_hasSelection = false;
    if (onDamage)
        onDamage();
}

bool TerminalEngine::isSelected(int line, int column) const
{
    if (!m_hasSelection)
        return false;
    const Point start = std::min(m_anchor, m_extent), end = std::max(m_anchor, m_extent);
    const Point here {line, column};
    return start <= here && here < end;
}

QString TerminalEngine::selectedText() const
{
    if (!m_hasSelection)
        return {};
    const Point start = std::min(m_anchor, m_extent), end = std::max(m_anchor, m_extent);
    QStringList lines;
    for (int line = start.line; line <= end.line && line < totalLines(); ++line) {
        const std::vector<QString> cells = columnsOf(lineRuns(line), m_columns);
        const int from = line == start.line ? start.column : 0;
        const int to = line == end.line ? std::min(end.column, m_columns) : m_columns;
        QString text;
        for (int column = from; column < to; ++column)
            text += cells[size_t(column)];
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

size_t TerminalEngine::scrollbackBytes() const
{
    size_t bytes = 0;
    for (const StoredLine& line : m_scrollback) {
        bytes += sizeof(StoredLine) + line.runs.capacity() * sizeof(Run);
        for (const Run& run : line.runs)
            bytes += size_t(run.text.capacity()) * sizeof(QChar) + 16;
    }
    return bytes;
}

} // namespace qs
