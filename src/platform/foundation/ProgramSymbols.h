#pragma once

#include <string>

namespace qs::ProgramSymbols {

// The demangled name of the function of the running program (the executable itself, or a shared
// library's exported function) whose code holds `address`, or an empty text when none is known.
//
// Read from the symbol tables only: the executable's own table is read once, on first use, and
// kept. It knows nothing of inlined calls, files or lines, which only the debug information
// holds, but it costs milliseconds where the debug information of a large sanitized program
// costs more than a second to load. Safe on any thread.
std::string functionAt(const void* address);

} // namespace qs::ProgramSymbols
