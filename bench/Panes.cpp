// Panes side by side in the launched application (offscreen), each pane listing 100,000
// files: pinning three tabs into a fourth and unpinning them again, and moving the focus
// between the four panes 100 times (each move swaps the window's toolbar), as the longest
// time the main thread was blocked.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"


#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

using qs::bench::runUntil;

const int focusMoves = qs::bench::sized(100, 2);

// Lets the event loop run for a while, so the work a step queued (layouts, paints) is done
// before the next step.
void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each step runs as an event of its own, as a click or a key press would.
void runSteps(const std::vector<std::function<void()>>& steps)
{
    for (const auto& step : steps) {
        bool done = false;
        QTimer::singleShot(0, [&] {
            step();
            done = true;
        });
        runUntil([&] { return done; });
        runFor(20);
    }
}

struct Launched : qs::bench::LaunchedApp {
    Launched() : LaunchedApp(QString::fromStdString(qs::bench::listingFolder), Quitting::endsTheEventLoop) { }
};

void waitForListing(qs::BrowserWindowController& pane)
{
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    runUntil([&] { return !pane.gathering && pane.items.size() == expected; });
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();

    Launched launched;
    qs::AppDelegate& delegate = launched.delegate;
    qs::BrowserWindowController& host = *delegate.controllers.front();
    std::vector<qs::BrowserWindowController*> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(&delegate.openBrowser(qs::FileURL::fromPath(qs::bench::listingFolder, true),
            qs::AppDelegate::Placement::tab, &host));
    waitForListing(host);
    for (qs::BrowserWindowController* pane : others)
        waitForListing(*pane);
    host.ownWindow->makeKeyAndOrderFront();
    runFor(100);

    // Pin three tabs beside the first, then put them back in tabs of their own.
    std::vector<std::function<void()>> pinning;
    for (qs::BrowserWindowController* pane : others)
        pinning.emplace_back([&host, pane] { host.pin(*pane, true); });
    for (qs::BrowserWindowController* pane : others)
        pinning.emplace_back([&host, pane] { host.detach(*pane, false); });
    qs::bench::BlockMonitor pinMonitor;
    pinMonitor.start();
    runSteps(pinning);
    qs::bench::printMaxBlock("pin-100k", pinMonitor.stop());
    if (!host.guests.empty())
        std::fprintf(stderr, "the panes did not come back to tabs of their own\n");

    // Four panes side by side; the focus moves on from the pane holding it.
    for (qs::BrowserWindowController* pane : others)
        host.pin(*pane, true);
    runFor(100);
    std::vector<std::function<void()>> moves;
    for (int i = 0; i < focusMoves; ++i)
        moves.emplace_back([&host] { host.focusNeighbourPane(true); });
    qs::bench::BlockMonitor focusMonitor;
    focusMonitor.start();
    runSteps(moves);
    qs::bench::printMaxBlock("pane-focus-100k", focusMonitor.stop());
    return 0;
}
