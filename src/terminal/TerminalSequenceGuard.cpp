#include "terminal/TerminalSequenceGuard.h"

#include <QChar>

#include <string>

namespace qs {

namespace {

constexpr unsigned char nul = 0x00, bel = 0x07, can = 0x18, sub = 0x1a, esc = 0x1b, del = 0x7f;

bool isIntermediate(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x2f;
}

// Whether the emulator surely gives the character a cell or two. Marks, format characters,
// controls, unassigned and private code points, surrogates and the Hangul vowels and finals
// (which join the syllable before them) may have no width there: they count as none. Qt's
// tables are used rather than wcwidth, which answers by the process's locale.
bool surelyHasWidth(uint32_t character)
{
    if (character >= 0x20 && character < 0x7f)
        return true;
    if (character < 0xa0 || character > 0x10ffff)
        return false;
    if (character >= 0x1160 && character <= 0x11ff)
        return false;
    switch (QChar::category(char32_t(character))) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

} // namespace

void TerminalSequenceGuard::write(const char* bytes, size_t length, const Sink& sink)
{
    // The bytes go on as they are; a copy is made only where something changes. The emulator
    // gets them in one piece, so nothing it holds across writes is cut in two by us.
    std::string changed;
    bool changing = false;
    if (m_heldEscape) {
        m_heldEscape = false;
        changed.push_back(char(esc));
        changing = true;
    }
    size_t copied = 0;
    for (size_t at = 0; at < length; ++at) {
        const Action action = scanByte(static_cast<unsigned char>(bytes[at]));
        if (action == Action::pass)
            continue;
        changing = true;
        changed.append(bytes + copied, at - copied);
        // A sequence's start may have reached the emulator with an earlier write, so a
        // repeat is ended with a final byte the emulator ignores instead of being dropped.
        if (action == Action::endSequence)
            changed.push_back(ignoredFinalByte);
        copied = at + 1;
    }
    if (changing)
        changed.append(bytes + copied, length - copied);
    const char* data = changing ? changed.data() : bytes;
    size_t size = changing ? changed.size() : length;
    // An escape inside a string that ends the write waits for the byte after it, or the
    // emulator would measure the string's end from the next write's start.
    if (m_scan == Scan::escapeInString && size > 0 && static_cast<unsigned char>(data[size - 1]) == esc) {
        m_heldEscape = true;
        --size;
    }
    if (size > 0)
        sink(data, size);
}

void TerminalSequenceGuard::forget()
{
    m_canRepeat = false;
}

void TerminalSequenceGuard::resumeText()
{
    m_scan = Scan::text;
    m_heldEscape = false;
    m_utf8Remaining = 0;
}

TerminalSequenceGuard::Action TerminalSequenceGuard::scanByte(unsigned char byte)
{
    if (m_scan == Scan::escapeInString && byte != can && byte != sub && byte != esc && (byte < 0x20 || byte == del)) {
        // The emulator would take the string's end for one byte before its start: the
        // control between an escape and what follows it inside a string is left out.
        return Action::drop;
    }
    // Bytes the emulator reads the same way in every state.
    if (byte == nul || byte == del)
        return Action::pass;
    if (byte == can || byte == sub) {
        m_scan = Scan::text;
        m_utf8Remaining = 0;
        return Action::pass;
    }
    if (byte == esc) {
        m_scan = m_scan == Scan::string ? Scan::escapeInString : Scan::escape;
        m_escapeHasIntermediates = false;
        m_utf8Remaining = 0;
        return Action::pass;
    }
    if (byte == bel && m_scan == Scan::string) {
        m_scan = Scan::text;
        return Action::pass;
    }
    if (byte < 0x20) {
        // Acted on inside a sequence without ending it; between characters it breaks an
        // unfinished one.
        if (m_scan == Scan::text)
            m_utf8Remaining = 0;
        return Action::pass;
    }

    switch (m_scan) {
    case Scan::text:
        noteText(byte);
        return Action::pass;
    case Scan::string:
        return Action::pass;
    case Scan::escapeInString:
        if (byte == '\\') {
            m_scan = Scan::text;
            return Action::pass;
        }
        m_scan = Scan::escape;
        [[fallthrough]];
    case Scan::escape:
        if (byte == '[') {
            m_scan = Scan::csiLeader;
        } else if (byte == 'P' || byte == ']') {
            m_scan = Scan::string;
        } else if (isIntermediate(byte)) {
            m_escapeHasIntermediates = true;
        } else if (!m_escapeHasIntermediates && byte >= 0x40 && byte < 0x60) {
            m_scan = Scan::text; // a C1 control
        } else if (byte >= 0x30 && byte < 0x7f) {
            // A full reset forgets the last character.
            if (byte == 'c' && !m_escapeHasIntermediates)
                forget();
            m_scan = Scan::text;
        }
        // Other bytes leave the escape waiting.
        return Action::pass;
    case Scan::csiLeader:
        if (byte >= 0x3c && byte <= 0x3f)
            return Action::pass;
        m_scan = Scan::csiArguments;
        m_csiArguments = 1;
        [[fallthrough]];
    case Scan::csiArguments:
        if (byte == ':' || byte == ';') {
            // The emulator writes past its table of arguments after the sixteenth: the rest of
            // them is left out, and the sequence acts with the first sixteen.
            if (m_csiArguments >= maximumArguments) {
                m_csiArguments = maximumArguments + 1;
                return Action::drop;
            }
            ++m_csiArguments;
            return Action::pass;
        }
        if (byte >= '0' && byte <= '9')
            return m_csiArguments > maximumArguments ? Action::drop : Action::pass;
        m_scan = Scan::csiIntermediates;
        [[fallthrough]];
    case Scan::csiIntermediates:
        if (isIntermediate(byte))
            return Action::pass;
        m_scan = Scan::text;
        // Any final b is cut without something to repeat: with a leader or intermediates it
        // means nothing to the emulator anyway.
        return byte == 'b' && !m_canRepeat ? Action::endSequence : Action::pass;
    }
    return Action::pass;
}

void TerminalSequenceGuard::noteText(unsigned char byte)
{
    if (byte < 0x80) {
        m_utf8Remaining = 0;
        noteCharacter(byte);
    } else if ((byte & 0xc0) == 0x80) {
        if (m_utf8Remaining == 0) {
            m_canRepeat = false; // printed as a replacement character: not counted on
            return;
        }
        m_utf8Pending = (m_utf8Pending << 6) | (byte & 0x3f);
        if (--m_utf8Remaining == 0)
            noteCharacter(m_utf8Pending);
    } else if (byte >= 0xc2 && byte <= 0xf4) {
        if (m_utf8Remaining > 0)
            m_canRepeat = false;
        m_utf8Remaining = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
        m_utf8Pending = byte & (byte >= 0xf0 ? 0x07 : byte >= 0xe0 ? 0x0f : 0x1f);
    } else {
        m_utf8Remaining = 0;
        m_canRepeat = false;
    }
}

void TerminalSequenceGuard::noteCharacter(uint32_t character)
{
    // A mark joins the character before it, or stands alone without a width: either way it is
    // not counted on.
    m_canRepeat = surelyHasWidth(character);
}

} // namespace qs
