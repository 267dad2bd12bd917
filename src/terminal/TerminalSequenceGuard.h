#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qs {

// Keeps three faults of the emulator out of reach of the programs it runs, so that no printf can
// hang or crash the window:
// - It repeats the last character it printed on CSI n b, one cell width at a time; when that
//   character has no width, or nothing was printed yet, it loops for ever.
// - It stores the arguments of a control sequence in a table of sixteen without checking, and
//   writes over its own state with the seventeenth.
// - It ends a string (DCS, OSC) at one byte before where it started reading when the string's
//   closing escape came at the end of a write, or a control came after that escape, and then
//   reads past the bytes it was given.
// The guard follows the emulator's parser over the bytes a program prints: escapes, control
// sequences and strings (DCS, OSC) as the emulator reads them, NUL and DEL ignored everywhere,
// other C0 controls acted on without ending a sequence. It passes the bytes on unchanged,
// except that a repeat is cut short when the last character printed is not known to have a
// width (every doubt counts as no width: a repeat may be left out but never loops), the
// arguments past the sixteenth are left out, an escape inside a string that ends a write is
// held back for the next one, and a control right after an escape inside a string is left out.
class TerminalSequenceGuard {
public:
    using Sink = std::function<void(const char*, size_t)>;

    // Passes `bytes` to `sink` in one piece, with what must be left out or held back taken out.
    void write(const char* bytes, size_t length, const Sink& sink);
    // The emulator was reset: nothing is left to repeat.
    void forget();
    // The emulator was given a complete sequence of ours and reads text again.
    void resumeText();

    // A final byte the emulator ignores, ending a control sequence that is left out.
    static constexpr char ignoredFinalByte = 'y';

private:
    enum class Scan { text, escape, csiLeader, csiArguments, csiIntermediates, string, escapeInString };

    // What becomes of one byte: passed on, replaced by a final byte the emulator ignores (a
    // repeat that must not run), or left out.
    enum class Action { pass, endSequence, drop };
    // The arguments of a control sequence the emulator has room for.
    static constexpr int maximumArguments = 16;

    Action scanByte(unsigned char byte);
    void noteText(unsigned char byte);
    void noteCharacter(uint32_t character);

    Scan m_scan = Scan::text;
    bool m_escapeHasIntermediates = false;
    int m_csiArguments = 0;
    bool m_heldEscape = false;
    bool m_canRepeat = false;
    uint32_t m_utf8Pending = 0;
    int m_utf8Remaining = 0;
};

} // namespace qs
