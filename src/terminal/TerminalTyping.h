#pragma once

#include <optional>
#include <string>

namespace qs::TerminalTyping {

// A path can be typed into a shell only when it is valid UTF-8 without control characters
// (C0, DEL, C1): the terminal acts on those even inside single quotes, so a folder named
// "x^C rm -rf ~ #" would otherwise interrupt the line and run what follows.
bool isTypablePath(const std::string& path);

// Control-U (clears the line), then cd with the path in single quotes, each quote in it
// written as '\''; none when the path cannot be typed safely.
std::optional<std::string> changeDirectoryInput(const std::string& path);

} // namespace qs::TerminalTyping
