// Browsing in the launched application (offscreen): navigating to a folder of 100,000 files
// against `ls -l` on it, opening every folder of a 10,000-entry tree, scrolling the list of
// the large folder, and the longest time the main thread was blocked during each.
#include "BenchSupport.h"

#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace {

using Clock = std::chrono::steady_clock;

const std::string treeFolder = "/tmp/quillery-bench-tree-10k";
// 100 folders of 100 files: the expansion opens all of them and reaches its entry limit.
constexpr int treeFolders = 100;
constexpr int treeFilesPerFolder = 100;
constexpr int navigationRuns = 3;
// Scrolling the large list from top to bottom in this many steps, each painted.
constexpr int scrollSteps = 200;

// The longest gap between two turns of the main thread's event loop while it runs: a
// precise 1 ms timer notes when it fires, and any longer gap is time the loop was blocked.
class BlockMonitor {
public:
    BlockMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_longest = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest block in milliseconds so far.
    double stop()
    {
        note();
        m_timer.stop();
        return m_longest;
    }
    void note()
    {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

template <typename Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(); // the views paint what was applied
}

qs::BrowserWindowController& launch(qs::AppDelegate& delegate)
{
    delegate.launchArguments = {"quillery", "--open-at", QStringLiteral("/tmp")};
    delegate.applicationDidFinishLaunching();
    return *delegate.controllers.front();
}

// Whether the pane shows the folder with its listing in (a navigation changes the pane only
// once its target has been read in the background).
bool shows(const qs::BrowserWindowController& pane, const qs::FileURL& folder)
{
    return pane.location == qs::Location::folder(folder) && !pane.gathering;
}

void showAndWait(qs::BrowserWindowController& pane, const std::string& folder)
{
    const qs::FileURL url = qs::FileURL::fromPath(folder, true);
    pane.navigate(url, true);
    runUntil([&] { return shows(pane, url); });
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    if (!std::filesystem::exists(treeFolder))
        qs::bench::writeSmallTree(treeFolder, treeFolders, treeFilesPerFolder);

    const double theirs = qs::bench::timeCommand({"ls", "-l", qs::bench::listingFolder}, 5);

    qs::WindowServer windows(std::make_unique<qs::DefaultsFrameStore>(qs::Defaults::standard()));
    qs::KeyMonitor keys;
    qs::Application application;
    application.observe(windows);
    application.setQuitHandler([] { });
    qs::AppDelegate delegate;
    qs::BrowserWindowController& pane = launch(delegate);
    BlockMonitor monitor;

    // Navigation: from a small folder to the large one, best of a few runs.
    double ours = std::numeric_limits<double>::infinity();
    double navigateBlock = 0;
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    for (int run = 0; run < navigationRuns; ++run) {
        showAndWait(pane, "/tmp");
        monitor.start();
        const auto start = Clock::now();
        const qs::FileURL large = qs::FileURL::fromPath(qs::bench::listingFolder, true);
        pane.navigate(large, true);
        runUntil([&] { return shows(pane, large) && pane.items.size() == expected; });
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        navigateBlock = std::max(navigateBlock, monitor.stop());
    }
    qs::bench::printRatio("navigate-100k", ours, "ls -l", theirs);
    qs::bench::printMaxBlock("navigate-100k", navigateBlock);

    // Scrolling the large list from top to bottom.
    QScrollBar* scroll = pane.table->verticalScrollBar();
    monitor.start();
    for (int step = 0; step <= scrollSteps; ++step) {
        scroll->setValue(scroll->maximum() * step / scrollSteps);
        pane.table->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    qs::bench::printMaxBlock("scroll-100k", monitor.stop());
    qs::bench::printPeak("list-100k", qs::bench::peakMemoryMiB());

    // Opening every folder of the tree in the background and showing them.
    showAndWait(pane, treeFolder);
    monitor.start();
    pane.expandShownFolders(std::nullopt);
    runUntil([&] { return pane.listTree.notice() != QStringLiteral("Reading folders…"); });
    qs::bench::printMaxBlock("expand-10k", monitor.stop());
    std::fprintf(stderr, "expanded rows: %d, notice: %s\n", pane.table->numberOfRows(), qPrintable(pane.listTree.notice()));
    return 0;
}
