/*
 * Turns paths into text to be typed into a shell. Both input builders first check with
 * isTypablePath, then quote, and return nothing when a path holds a control character, since
 * quoting does not stop a terminal from acting on one.
 */
#include "terminal/TerminalTyping.h"

#include <algorithm>

namespace qs::TerminalTyping {

namespace {

// The lead byte of the two-byte UTF-8 forms of U+0080 to U+00BF, and the range of second
// bytes that makes them C1 controls.
constexpr unsigned char c1Lead = 0xc2;
constexpr unsigned char c1First = 0x80;
constexpr unsigned char c1Last = 0x9f;

} // namespace

bool isTypablePath(const std::string& path)
{
    for (size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (byte < 0x20 || byte == 0x7f)
            return false;
        // For example C2 85 (U+0085) is refused, while C2 A0 (U+00A0) passes.
        if (byte == c1Lead && at + 1 < path.size()) {
            const auto next = static_cast<unsigned char>(path[at + 1]);
            if (next >= c1First && next <= c1Last)
                return false;
        }
    }
    return true;
}

// A single quote closes the quoting, is escaped and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& path)
{
    std::string text = "'";
    for (const char character : path) {
        if (character == '\'')
            text += "'\\''";
        else
            text += character;
    }
    text += '\'';
    return text;
}

std::optional<std::string> changeDirectoryInput(const std::string& path)
{
    if (!isTypablePath(path))
        return std::nullopt;
    // Ctrl-U first clears what was typed on the line. The literal is split because \x would take
    // the c and d as hex digits.
    return "\x15" "cd " + quoted(path) + "\n";
}

std::optional<std::string> pastedPaths(const std::vector<std::string>& paths)
{
    // One refused path refuses the whole list; an empty list gives empty text.
    if (!std::all_of(paths.begin(), paths.end(), isTypablePath))
        return std::nullopt;
    std::string text;
    for (const std::string& path : paths)
        text += quoted(path) + ' ';
    return text;
}

} // namespace qs::TerminalTyping
