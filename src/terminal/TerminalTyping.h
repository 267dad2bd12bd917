#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qs::TerminalTyping {

// A path can be typed into a shell when it holds no control character: C0, DEL, or a C1 as
// UTF-8 writes it (C2 80 to C2 9F). The terminal and the shell's line editor act on those even
// inside single quotes, so a folder named "x^C rm -rf ~ #" would otherwise interrupt the line
// and run what follows. Any other byte, valid UTF-8 or not, reaches the shell as it is: inside
// single quotes the shell takes the path's own bytes.
bool isTypablePath(const std::string& path);

// The path in single quotes, each quote in it written as '\''.
std::string quoted(const std::string& path);

// Control-U (clears the line), then cd with the quoted path and a line feed; none when the
// path cannot be typed safely.
std::optional<std::string> changeDirectoryInput(const std::string& path);

// Files pasted into a terminal, as the terminals of this desktop type them: each path quoted
// and followed by a blank; none when one of them cannot be typed safely.
std::optional<std::string> pastedPaths(const std::vector<std::string>& paths);

} // namespace qs::TerminalTyping
