// Browsing in the launched application (offscreen): navigating to a folder of 100,000 files
// against `ls -l` on it, opening every folder of a 10,000-entry tree, scrolling the list of
// the large folder, and the longest time the main thread was blocked during each.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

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

using qs::bench::runUntil;
using qs::bench::shows;
using qs::bench::showAndWait;

using Clock = std::chrono::steady_clock;

const std::string treeFolder = qs::bench::dataPath("/tmp/quillery-bench-tree-10k");
// 100 folders of 100 files: the expansion opens all of them and reaches its entry limit.
const int treeFolders = qs::bench::sized(100, 3);
const int treeFilesPerFolder = qs::bench::sized(100, 5);
// Ten runs: the block figure is the worst of them, as a navigation must stay within budget every time.
const int navigationRuns = qs::bench::runs(10);
// Scrolling the large list from top to bottom in this many steps, each painted.
const int scrollSteps = qs::bench::sized(200, 5);

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    if (!std::filesystem::exists(treeFolder))
        qs::bench::writeSmallTree(treeFolder, treeFolders, treeFilesPerFolder);

    const double theirs = qs::bench::timeCommand({"ls", "-l", qs::bench::listingFolder}, 5);

    qs::bench::LaunchedApp launched;
    qs::BrowserWindowController& pane = launched.pane();
    qs::bench::BlockMonitor monitor;

    // Navigation: from a small folder to the large one; the time is the best run's, the block the worst run's.
    double ours = std::numeric_limits<double>::infinity();
    double navigateBlock = 0;
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    for (int run = 0; run < navigationRuns; ++run) {
        showAndWait(pane, "/tmp");
        monitor.start();
        const auto start = Clock::now();
        pane.navigate(qs::FileURL::fromPath(qs::bench::listingFolder, true), true);
        runUntil([&] { return shows(pane, qs::bench::listingFolder) && pane.items.size() == expected; });
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        const double block = monitor.stop();
        std::fprintf(stderr, "navigate-100k run %d: block %.1f ms\n", run + 1, block);
        navigateBlock = std::max(navigateBlock, block);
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
