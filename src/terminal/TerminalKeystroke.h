#pragma once

#include "terminal/TerminalEngine.h"

#include <QString>

#include <Qt>

#include <optional>
#include <string>

namespace qs {

// A key press as the terminal hands it to the engine, so that the shell receives what xterm
// sends for TERM=xterm-256color (without modifyOtherKeys):
// - Ctrl with a character key gives its control character as the X keyboard makes it: Ctrl+A
//   to Ctrl+Z are 1 to 26 (Ctrl+I is Tab, Ctrl+M Return, Ctrl+J line feed), Ctrl+Space and
//   Ctrl+2 NUL, Ctrl+3 to Ctrl+7 Escape to 31, Ctrl+8 DEL; a key without a control character
//   (Ctrl+1, Ctrl+9, Ctrl+0) sends its character.
// - Backspace sends DEL and Ctrl+Backspace ^H, as xterm's backarrow key does; Ctrl and Shift
//   change nothing on Tab, Return and Escape (Shift+Tab is the back tab, CSI Z).
// - Alt puts an Escape before what the key sends without it.
// - The cursor, editing and function keys go to the engine with their modifiers, which gives
//   the xterm forms (Ctrl+Up is ESC[1;5A) and follows the cursor-key mode the program set.
// Never a "CSI u" sequence: the shell's line editor does not read them.
struct TerminalKeystroke {
    // Either a key the engine encodes, or characters typed one after another.
    std::optional<TerminalEngine::Key> key;
    std::u32string characters;
    // TerminalEngine::Modifier bits; with characters, only Alt.
    unsigned modifiers = 0;

    // The keystroke of a key press (its Qt key, modifiers and text); none for a key that
    // types nothing (a modifier alone, a key without text).
    static std::optional<TerminalKeystroke> from(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    void typeInto(TerminalEngine& engine) const;
};

} // namespace qs
