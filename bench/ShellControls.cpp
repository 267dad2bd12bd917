// The menus, panels and keys of a pane that lists 100,000 files with all of them selected, in
// the launched application (offscreen), each as the longest time the main thread was blocked:
// every menu validated as it opens and the menus' keys pressed once ("menus-100k"); the
// sidebar, the preview (filled from the whole selection), the terminal and the dock shown and
// hidden ("panels-100k"); 500 arrows and mapped chords through the key monitor ("keys-100k").
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/SegmentedControl.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <cstdio>

namespace {

using qs::bench::runUntil;

// Lets the event loop take every turn that is due, timers included, so the next step is
// measured alone.
void drain()
{
    QTest::qWait(2); // an idle turn or two: the block monitor's timer notes the loop's pace
}

using Launched = qs::bench::LaunchedApp;

qs::BrowserWindowController& openAllSelected(qs::AppDelegate& delegate)
{
    qs::BrowserWindowController& pane = delegate.openBrowser(
        qs::FileURL::fromPath(qs::bench::listingFolder, true), qs::AppDelegate::Placement::window);
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    runUntil([&] { return !pane.gathering && pane.items.size() == expected; });
    qs::bench::focusList(pane);
    pane.table->selectAll();
    drain();
    return pane;
}

// Keys of the menus that change nothing on disk and leave the shown folder: validation and
// the toggles, not the commands that would act on 100,000 files, nor Refresh, whose listing
// the browsing benchmark measures.
const QKeyCombination menuKeys[] = {
    Qt::CTRL | Qt::SHIFT | Qt::Key_G, Qt::CTRL | Qt::Key_F, Qt::CTRL | Qt::Key_L,
    Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_2,
    Qt::CTRL | Qt::SHIFT | Qt::Key_P, Qt::CTRL | Qt::SHIFT | Qt::Key_P, Qt::CTRL | Qt::Key_B, Qt::CTRL | Qt::Key_B,
    Qt::CTRL | Qt::Key_QuoteLeft, Qt::CTRL | Qt::Key_QuoteLeft, Qt::CTRL | Qt::Key_A,
};

void press(QWidget* focus, QKeyCombination combination)
{
    QTest::keyClick(focus, combination.key(), combination.keyboardModifiers());
    drain();
}

void menus(qs::AppDelegate& delegate, qs::BrowserWindowController& pane)
{
    qs::bench::BlockMonitor monitor;
    monitor.start();
    for (const auto& menu : delegate.mainMenu) {
        emit menu->aboutToShow();
        drain();
    }
    for (const QKeyCombination key : menuKeys)
        press(pane.table, key);
    qs::bench::printMaxBlock("menus-100k", monitor.stop());
}

void panels(qs::BrowserWindowController& pane)
{
    pane.table->selectAll();
    drain();
    qs::bench::BlockMonitor monitor;
    monitor.start();
    for (int round = 0; round < 2; ++round) {
        pane.panelToggleControl->performClick(0);
        drain();
        pane.togglePreviewPane();
        drain();
        pane.panelToggleControl->performClick(1);
        drain();
        pane.panelToggleControl->performClick(2);
        drain();
    }
    qs::bench::printMaxBlock("panels-100k", monitor.stop());
}

void keys(qs::BrowserWindowController& pane)
{
    // Arrows go to the list through the monitor; the chords are the key map's own.
    const QKeyCombination cycle[] = {QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Up), Qt::CTRL | Qt::Key_C,
        QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_X, QKeyCombination(Qt::Key_Escape),
        Qt::CTRL | Qt::Key_BracketLeft, Qt::CTRL | Qt::Key_BracketRight};
    const int presses = qs::bench::sized(500, 8);
    pane.table->selectAll();
    drain();
    qs::bench::BlockMonitor monitor;
    monitor.start();
    for (int i = 0; i < presses; ++i)
        press(pane.table, cycle[i % std::size(cycle)]);
    qs::bench::printMaxBlock("keys-100k", monitor.stop());
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    Launched launched;
    qs::BrowserWindowController& pane = openAllSelected(launched.delegate);
    menus(launched.delegate, pane);
    panels(pane);
    keys(pane);
    return 0;
}
