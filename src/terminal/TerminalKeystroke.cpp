// Key presses turned into what an xterm sends: control characters by the X keyboard's rule,
// Alt as a leading Escape, and the cursor and function keys left to the engine.
#include "terminal/TerminalKeystroke.h"

namespace qs {

namespace {

using Key = TerminalEngine::Key;

// Keys whose bytes the engine makes (and, for the cursor keys, the mode the program set).
std::optional<Key> engineKey(int key)
{
    switch (key) {
    case Qt::Key_Up: return Key::up;
    case Qt::Key_Down: return Key::down;
    case Qt::Key_Left: return Key::left;
    case Qt::Key_Right: return Key::right;
    case Qt::Key_Insert: return Key::insert;
    case Qt::Key_Delete: return Key::del;
    case Qt::Key_Home: return Key::home;
    case Qt::Key_End: return Key::end;
    case Qt::Key_PageUp: return Key::pageUp;
    case Qt::Key_PageDown: return Key::pageDown;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return Key(int(Key::f1) + key - Qt::Key_F1);
    return std::nullopt;
}

// The character Ctrl makes of a key's character, as the X keyboard translates it.
char32_t withControl(char32_t character)
{
    if ((character >= U'@' && character < 0x7f) || character == U' ')
        return character & 0x1f;
    if (character == U'2')
        return 0;
    if (character >= U'3' && character <= U'7')
        return character - U'3' + 0x1b;
    if (character == U'8')
        return 0x7f;
    if (character == U'/')
        return 0x1f;
    return character;
}

} // namespace

std::optional<TerminalKeystroke> TerminalKeystroke::from(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const auto bit = [modifiers](Qt::KeyboardModifier modifier, TerminalEngine::Modifier engine) {
        return modifiers.testFlag(modifier) ? unsigned(engine) : 0u;
    };
    const unsigned alt = bit(Qt::AltModifier, TerminalEngine::alt);
    const unsigned shift = bit(Qt::ShiftModifier, TerminalEngine::shift);
    const auto typed = [alt](char32_t character) { return TerminalKeystroke{std::nullopt, {character}, alt}; };

    switch (key) {
    case Qt::Key_Backspace:
        return typed(control ? 0x08 : 0x7f);
    case Qt::Key_Tab:
        return TerminalKeystroke{Key::tab, {}, alt | shift};
    case Qt::Key_Backtab:
        return TerminalKeystroke{Key::tab, {}, alt | TerminalEngine::shift};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TerminalKeystroke{Key::enter, {}, alt};
    case Qt::Key_Escape:
        return TerminalKeystroke{Key::escape, {}, alt};
    default:
        break;
    }
    if (const std::optional<Key> special = engineKey(key)) {
        return TerminalKeystroke{special, {}, alt | shift | bit(Qt::ControlModifier, TerminalEngine::control)};
    }
    // Ctrl with a character key: the character comes from the key, not from the text, so that
    // the keyboard layout's text for a Ctrl chord never decides what the shell receives. The
    // Qt key of a printable ASCII key is its character (upper case for letters).
    if (control && key >= 0x20 && key < 0x7f)
        return typed(withControl(char32_t(key)));
    if (text.isEmpty())
        return std::nullopt;
    TerminalKeystroke keystroke{std::nullopt, {}, alt};
    for (const char32_t character : text.toUcs4())
        if (character >= 0x20 || !control)
            keystroke.characters.push_back(character);
    if (keystroke.characters.empty())
        return std::nullopt;
    return keystroke;
}

void TerminalKeystroke::typeInto(TerminalEngine& engine) const
{
    if (key) {
        engine.typeKey(*key, modifiers);
        return;
    }
    // Alt is an Escape before the character, which then goes as it is (UTF-8 beyond ASCII).
    for (const char32_t character : characters) {
        if (modifiers & TerminalEngine::alt)
            engine.typeCharacter(0x1b, 0);
        engine.typeCharacter(character, 0);
    }
}

} // namespace qs
