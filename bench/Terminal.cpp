// The terminal under load: 16 MiB of text through a real pseudo-terminal into the view,
// against the emulator fed the same bytes directly (ratio terminal-cat-16mib); the longest
// block of the event loop while it streams with a 1 MiB paste on its way in (max-block
// terminal-flood); and the memory of a full scrollback of 10,000 lines of 200 columns (peak
// terminal-scrollback-10k).
#include "BenchSupport.h"
#include "BlockMonitor.h"

#include "platform/foundation/FileURL.h"
#include "platform/process/PtyProcess.h"
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalSession.h"
#include "terminal/ThemedTerminalView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const size_t catBytes = qs::bench::sized(size_t(16) << 20, size_t(256) << 10);
// Far more than the terminal's input buffer: most of it waits in the view's side and is
// written as the program reads.
const size_t pasteBytes = qs::bench::sized(size_t(1) << 20, size_t(16) << 10);
const std::string textFile = qs::bench::dataPath("/tmp/quillery-bench-terminal-16mib.txt");

std::string benchText()
{
    std::string text;
    text.reserve(catBytes);
    for (int line = 0; text.size() < catBytes; ++line)
        text += "line " + std::to_string(line) + " the quick brown fox jumps over the lazy dog 0123456789\n";
    text.resize(catBytes);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    // Scrollback first, while the peak is still that of an empty session: 10,000 lines of
    // 200 columns.
    const double before = qs::bench::peakMemoryMiB();
    {
        qs::TerminalEngine engine(24, 200);
        std::string line(200, 'x');
        for (int i = 0; i < 10100; ++i) {
            line[0] = char('a' + i % 26);
            engine.write(line);
            engine.write("\r\n");
        }
        qs::bench::printPeak("terminal-scrollback-10k", qs::bench::peakMemoryMiB() - before);
        std::printf("(scrollback holds %zu bytes in %d lines)\n", engine.scrollbackBytes(), engine.scrollbackLines());
    }
    const std::string text = benchText();
    std::ofstream(textFile, std::ios::binary) << text;

    // Ours: a session whose shell (/bin/sh) runs cat on the file as its tool while head reads
    // a pasted mebibyte, and then exits; the time runs from the start to the exit line. The
    // input is taken byte by byte and not echoed, so the output is the file's alone.
    ::setenv("SHELL", "/bin/sh", 1);
    qs::TerminalSession session(std::string("stty -icanon -echo; cat " + textFile + " & head -c "
        + std::to_string(pasteBytes) + " > /dev/null; wait; exit"));
    std::string paste;
    for (int line = 0; paste.size() < pasteBytes; ++line)
        paste += "pasted line " + std::to_string(line) + " with some words in it\n";
    paste.resize(pasteBytes);
    const QString pasteText = QString::fromLatin1(paste.data(), qsizetype(paste.size()));
    session.view()->resize(640, 320);
    session.view()->show();
    // The first paint loads the fonts once per process; that is no cost of the stream.
    session.view()->repaint();
    app.processEvents();
    qs::bench::BlockMonitor monitor;
    bool ended = false;
    session.onExited = [&ended] { ended = true; };
    QElapsedTimer timer;
    monitor.start();
    timer.start();
    session.start(qs::FileURL::fromPath(std::string("/tmp"), true));
    bool pasted = false;
    size_t mostWaiting = 0;
    while (!ended) {
        app.processEvents(QEventLoop::AllEvents, 5);
        // Pasted once the file streams, so the terminal no longer echoes.
        if (!pasted && session.view()->engine().lineText(0).startsWith(QStringLiteral("line"))) {
            session.view()->engine().paste(pasteText);
            pasted = true;
        }
        if (session.process())
            mostWaiting = std::max(mostWaiting, session.process()->pendingBytes());
    }
    const double ours = double(timer.nsecsElapsed()) / 1e9;
    qs::bench::printMaxBlock("terminal-flood", monitor.stop());
    std::printf("(the paste of %zu bytes arrived whole; at most %zu waited for the terminal)\n", pasteBytes, mostWaiting);

    // Theirs: the emulator alone, fed the same bytes (line feeds as the terminal gives them).
    std::string crlf;
    crlf.reserve(text.size() * 105 / 100);
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const double direct = qs::bench::secondsOf([&] {
        qs::TerminalEngine engine(session.view()->engine().rows(), session.view()->engine().columns());
        for (size_t at = 0; at < crlf.size(); at += 65536)
            engine.write(crlf.data() + at, std::min<size_t>(65536, crlf.size() - at));
    });
    qs::bench::printRatio("terminal-cat-16mib", ours, "libvterm", direct);

    std::remove(textFile.c_str());
    return 0;
}
