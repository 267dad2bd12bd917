// The info window in the application's toolkit (offscreen) over the folder of 100,000 files,
// all of them selected: the longest block of the main thread from Get Info until the size
// measurement ends, and the time until the window shows its rows against `ls -l` on the folder.
#include "BenchSupport.h"
#include "BlockMonitor.h"

#include "info/InfoWindowController.h"
#include "platform/files/DirectoryListing.h"
#include "platform/foundation/Defaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    auto defaults = qs::Defaults::inMemory();
    qs::InfoWindowController::seams().defaults = defaults.get();

    // The selection: every entry of the folder (read before the clock starts, as the pane
    // holds it already).
    std::vector<qs::FileURL> selection;
    const QStringList names = QDir(QString::fromStdString(qs::bench::listingFolder))
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    selection.reserve(size_t(names.size()));
    for (const QString& name : names)
        selection.push_back(qs::FileURL::fromPath(qs::bench::listingFolder + "/" + QFile::encodeName(name).toStdString()));
    std::printf("# %zu items selected\n", selection.size());

    const std::string key = qs::InfoWindowController::selectionKey(selection);
    std::printf("# key in %.1f ms\n", 1000 * qs::bench::secondsOf([&] { (void)qs::InfoWindowController::selectionKey(selection); }));
    std::fflush(stdout);

    qs::bench::BlockMonitor monitor;
    monitor.start();
    const auto started = std::chrono::steady_clock::now();
    qs::InfoWindowController::show(selection, nullptr);
    while (!qs::InfoWindowController::open().count(key))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double toWindow = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double untilWindow = monitor.stop();
    std::printf("# window after %.1f ms, longest block so far %.1f ms\n", toWindow * 1000, untilWindow);
    monitor.start();
    std::fflush(stdout);
    qs::InfoWindowController* controller = qs::InfoWindowController::open().at(key);
    while (controller->isMeasuring())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    const double longest = std::max(untilWindow, monitor.stop());
    std::printf("# measured: %s\n", qPrintable(controller->sizeValueLabel()->text()));

    const double ls = qs::bench::timeCommand({"ls", "-l", qs::bench::listingFolder});
    qs::bench::printMaxBlock("info-100k", longest);
    qs::bench::printRatio("info-100k", toWindow, "ls -l", ls);
    controller->window()->close();
    QCoreApplication::processEvents();
    return 0;
}
