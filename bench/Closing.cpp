// Closing and quitting in the launched application (offscreen): closing a window whose pane
// lists 100,000 files, up to and including the pane's release 5 seconds later, as the longest
// time the main thread was blocked; and quitting with four such windows open, from the
// request to the end of the process (run as a child of this program).
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"


#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using qs::bench::runUntil;

using Clock = std::chrono::steady_clock;
const int quitWindows = qs::bench::sized(4, 2);
const char* const quitChildOption = "--quit-child";


qs::BrowserWindowController& openListed(qs::AppDelegate& delegate)
{
    qs::BrowserWindowController& pane = delegate.openBrowser(
        qs::FileURL::fromPath(qs::bench::listingFolder, true), qs::AppDelegate::Placement::window);
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    runUntil([&] { return !pane.gathering && pane.items.size() == expected; });
    return pane;
}

// The application as the program starts it, ending its event loop when asked to quit.
struct Launched : qs::bench::LaunchedApp {
    Launched() : LaunchedApp(QStringLiteral("/tmp"), Quitting::endsTheEventLoop) { }
};

void closeLargeWindow()
{
    Launched launched;
    qs::bench::BlockMonitor monitor;
    QPointer<qs::BrowserWindowController> closing(&openListed(launched.delegate));
    monitor.start();
    closing->window()->performClose();
    runUntil([&] { return !closing; });
    qs::bench::printMaxBlock("close-100k", monitor.stop());
}

// The child: four large windows, then Quit; it prints when it asked to quit.
int quitWithLargeWindows(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    Launched launched;
    for (int i = 0; i < quitWindows; ++i)
        openListed(launched.delegate);
    QTimer::singleShot(0, &launched.application, [&] {
        std::printf("%lld\n", static_cast<long long>(Clock::now().time_since_epoch().count()));
        std::fflush(stdout);
        launched.application.terminate();
    });
    return launched.application.run();
}

double timeQuitInChild(const char* program)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(program), {QString::fromLatin1(quitChildOption)});
    child.waitForFinished(-1);
    const auto ended = Clock::now();
    const Clock::time_point requested{Clock::duration{child.readAllStandardOutput().trimmed().toLongLong()}};
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "the quitting child failed: %s\n", child.readAllStandardError().constData());
    return std::chrono::duration<double, std::milli>(ended - requested).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], quitChildOption) == 0)
        return quitWithLargeWindows(argc, argv);

    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    closeLargeWindow();
    qs::bench::printTime("quit-4x100k", timeQuitInChild(argv[0]));
    return 0;
}
