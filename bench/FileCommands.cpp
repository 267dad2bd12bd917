// The pane's transfer commands in the launched application (offscreen):
//   paste-copy-10k       Paste of 100 folders of 100 small files into an empty folder, from the
//                        command until the pane is no longer busy       vs  cp -a of the folders
//                        (ratio), and the longest block of the main thread meanwhile (max-block)
//   undo-copy-10k        Undo of that paste through the pane's "performUndo" action, until the
//                        pane is no longer busy                         vs  cp -a of the folders
//   cut-100k             Cut of all 100,500 items of a large folder, selected (max-block)
//   cut-scroll-100k      scrolling the list of that folder from top to bottom, page by page,
//                        with every item cut (max-block)
// Best of a few alternating runs for the ratios; the data is made under /tmp and removed.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/Pasteboard.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using qs::FileURL;

namespace {

using qs::bench::runUntil;

const int kFolders = qs::bench::sized(100, 3);
const int kFilesPerFolder = qs::bench::sized(100, 5);
// Best of this many alternating runs: the machine is shared, single runs vary by 20 % and more.
const int kRuns = qs::bench::runs(3);
// How long the loop keeps turning after the cut, so the redraw it asked for is measured too.
constexpr int kSettleAfterCutMs = 200;

void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sheets that nobody answers (none is expected) and a pasteboard of its own, in place before the
// application starts.
struct InstalledFakes {
    InstalledFakes()
    {
        qs::SheetPresenter::install(&sheets);
        qs::Pasteboard::install(&pasteboard);
    }
    ~InstalledFakes()
    {
        qs::Pasteboard::install(nullptr);
        qs::SheetPresenter::install(nullptr);
    }
    qs::FakeSheetPresenter sheets;
    qs::FakePasteboard pasteboard;
};

struct Launched : InstalledFakes, qs::bench::LaunchedApp {
    Launched() : LaunchedApp(QStringLiteral("/tmp"), Quitting::endsTheEventLoop) { }
};

// Waits until the pane shows the folder with all its items.
void shown(qs::BrowserWindowController& pane, const std::string& folder, size_t expectedItems)
{
    const std::string path = FileURL::fromPath(folder, true).path();
    runUntil([&] { return !pane.gathering && pane.directory.path() == path && pane.items.size() == expectedItems; });
}

qs::BrowserWindowController& openAt(Launched& launched, const std::string& folder, size_t expectedItems)
{
    qs::BrowserWindowController& pane =
        launched.delegate.openBrowser(FileURL::fromPath(folder, true), qs::AppDelegate::Placement::window);
    shown(pane, folder, expectedItems);
    return pane;
}

void emptyFolder(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::sync();
}

size_t entriesIn(const std::string& folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Seconds from the action until the pane is no longer busy. An action that asks a question
// instead (nobody answers here) counts as not handled.
double timeAction(Launched& launched, qs::BrowserWindowController& pane, const QString& action, bool& handled)
{
    QElapsedTimer clock;
    clock.start();
    handled = pane.tryToPerform(action, nullptr);
    runUntil([&] { return !pane.busy || launched.sheets.attachedSheet(pane.window()); });
    if (launched.sheets.attachedSheet(pane.window())) {
        std::fprintf(stderr, "%s asked: %s\n", qPrintable(action),
            qPrintable(launched.sheets.showingAlert(pane.window())->messageText));
        handled = false;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

void pasteAndUndo(Launched& launched)
{
    const std::string base = "/tmp/quillery-bench-filecommands-" + std::to_string(::getpid());
    const std::string source = base + "/small";
    const std::string ours = base + "/ours";
    const std::string theirs = base + "/theirs";
    qs::bench::writeSmallTree(source, kFolders, kFilesPerFolder);
    std::vector<FileURL> folders;
    std::vector<std::string> copyCommand = {"cp", "-a"};
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = source + "/folder" + std::to_string(d);
        folders.push_back(FileURL::fromPath(folder, true));
        copyCommand.push_back(folder);
    }
    copyCommand.push_back(theirs);

    emptyFolder(ours);
    qs::BrowserWindowController& pane = openAt(launched, ours, 0);
    double paste = std::numeric_limits<double>::infinity();
    double undo = std::numeric_limits<double>::infinity();
    double tool = std::numeric_limits<double>::infinity();
    double longestBlock = 0;
    bool undoWorks = true;
    for (int run = 0; run < kRuns; ++run) {
        emptyFolder(ours);
        pane.navigate(FileURL::fromPath(ours, true), false);
        shown(pane, ours, 0);
        launched.pasteboard.writeFileURLs(folders);
        qs::bench::BlockMonitor monitor;
        monitor.start();
        bool handled = false;
        paste = std::min(paste, timeAction(launched, pane, QStringLiteral("pasteCopy"), handled));
        longestBlock = std::max(longestBlock, monitor.stop());
        if (entriesIn(ours) != size_t(kFolders))
            std::fprintf(stderr, "run %d: the paste left %zu items, not %d\n", run, entriesIn(ours), kFolders);

        // The undo moves the copies to the Trash; it works only where the pane registers it.
        if (undoWorks) {
            const double seconds = timeAction(launched, pane, QStringLiteral("performUndo"), handled);
            if (handled && entriesIn(ours) == 0)
                undo = std::min(undo, seconds);
            else
                undoWorks = false;
        }

        emptyFolder(theirs);
        tool = std::min(tool, qs::bench::timeCommand(copyCommand, 1));
        // A question nobody answers holds the pane: no further run could start.
        if (launched.sheets.attachedSheet(pane.window()))
            break;
    }
    qs::bench::printRatio("paste-copy-10k", paste, "cp -a", tool);
    qs::bench::printMaxBlock("paste-copy-10k", longestBlock);
    if (undoWorks)
        qs::bench::printRatio("undo-copy-10k", undo, "cp -a", tool);
    else
        std::printf("undo-copy-10k: not measured, the pane's undo did not take the paste back\n");
    std::fflush(stdout);
    fs::remove_all(base);
}

void cutAndScroll(Launched& launched)
{
    qs::bench::ensureListingFolder();
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    qs::BrowserWindowController& pane = openAt(launched, qs::bench::listingFolder, expected);
    pane.table->selectAll();
    runFor(kSettleAfterCutMs);

    qs::bench::BlockMonitor monitor;
    monitor.start();
    pane.tryToPerform(QStringLiteral("cut"), nullptr);
    runFor(kSettleAfterCutMs);
    qs::bench::printMaxBlock("cut-100k", monitor.stop());
    if (pane.cutItems.size() != expected)
        std::fprintf(stderr, "the cut list holds %zu items, not %zu\n", pane.cutItems.size(), expected);

    QScrollBar* bar = pane.table->verticalScrollBar();
    bar->setValue(bar->minimum());
    runFor(kSettleAfterCutMs);
    monitor.start();
    for (int value = bar->minimum(); value < bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    qs::bench::printMaxBlock("cut-scroll-100k", monitor.stop());
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    Launched launched;
    pasteAndUndo(launched);
    cutAndScroll(launched);
    return 0;
}
