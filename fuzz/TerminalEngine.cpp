// Feeds arbitrary program output to the terminal emulation, with resizes, selections and
// key presses driven by the same bytes: nothing may crash, and the scrollback never holds
// more than its limit.

#include "terminal/TerminalEngine.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qs::TerminalEngine engine(24, 80);
    std::string typed;
    engine.onOutput = [&typed](const char* bytes, size_t length) { typed.append(bytes, length); };
    size_t at = 0;
    // A control byte 0xfe starts a command of the two bytes after it; everything else is
    // output of the program.
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0xfe)
            ++end;
        engine.write(reinterpret_cast<const char*>(data + at), end - at);
        if (end + 2 >= size)
            break;
        const uint8_t command = data[end + 1], argument = data[end + 2];
        switch (command % 6) {
        case 0: engine.resize(1 + argument % 60, 1 + (argument * 7) % 200); break;
        case 1: engine.select({argument % 50, argument % 90}, {engine.totalLines() - 1 - argument % 7, argument % 13}); break;
        case 2: engine.selectWord({engine.totalLines() - 1 - argument % 30, argument % 100}); break;
        case 3: engine.selectAll(); break;
        case 4: engine.typeCharacter(char32_t(argument), argument & 7); break;
        case 5: engine.paste(QString::fromLatin1(reinterpret_cast<const char*>(data + end + 1), 2)); break;
        }
        (void)engine.selectedText();
        at = end + 3;
    }
    for (int line = 0; line < engine.totalLines(); ++line)
        (void)engine.lineRuns(line);
    if (engine.scrollbackLines() > qs::TerminalEngine::scrollbackLimit) {
        std::fprintf(stderr, "the scrollback grew past its limit\n");
        std::abort();
    }
    return 0;
}
