// The batch rename sheet over 10,000 items (offscreen):
//   rename-sheet-typing-10k  typing a find text into the sheet one key at a time, a key every
//                            few milliseconds as a quick typist would, until the plan of the
//                            whole text has arrived: the longest time the main thread was
//                            blocked meanwhile (max-block), and the time from the last key to
//                            the plan of that text (time)
// The items are made once in a folder of the run under /tmp; every name matches the typed text, so each plan checks
// every new name on the disk. Each figure is the worst of three runs.
#include "BenchSupport.h"
#include "BlockMonitor.h"

#include "commands/BatchRenameSheet.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const int kItemCount = qs::bench::sized(10000, 100);
// Runs of the typing; each figure is the worst of them, as it must hold in every run.
const int kRuns = qs::bench::runs(3);
// The gap between two keys: faster than anyone types, so plans overlap.
constexpr int kKeyGapMilliseconds = 30;
const std::string itemFolder = qs::bench::runPath("rename-sheet");
const QString typedText = QStringLiteral("photo");

std::vector<qs::FileURL> makeItems()
{
    std::vector<qs::FileURL> items;
    items.reserve(kItemCount);
    fs::create_directories(itemFolder);
    for (int i = 0; i < kItemCount; ++i) {
        const std::string path = itemFolder + "/photo " + std::to_string(i) + ".jpg";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        items.push_back(qs::FileURL::fromPath(path, false));
    }
    return items;
}

void runEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void typeKey(QWidget* field, QChar key)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(field, &release);
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    const std::vector<qs::FileURL> items = makeItems();

    double longestBlock = 0;
    double latestArrival = 0;
    for (int run = 0; run < kRuns; ++run) {
        qs::BatchRenameSheet sheet(items, nullptr);
        sheet.begin();
        // The first plan (nothing typed) is not part of the typing.
        while (!sheet.isPlanCurrent())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sheet.firstField()->setFocus();

        qs::bench::BlockMonitor monitor;
        monitor.start();
        for (const QChar key : typedText) {
            typeKey(sheet.firstField(), key);
            runEventsFor(kKeyGapMilliseconds);
        }
        QElapsedTimer arrival;
        arrival.start();
        while (!sheet.isPlanCurrent())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double arrivalMs = double(arrival.nsecsElapsed()) / 1e6;
        // A few turns more: the table paints the rows of the new plan.
        runEventsFor(50);
        const double block = monitor.stop();
        if (sheet.firstField()->text() != typedText || sheet.plan().rows.size() != items.size()) {
            std::fprintf(stderr, "the sheet did not plan the typed text\n");
            return 1;
        }
        longestBlock = std::max(longestBlock, block);
        latestArrival = std::max(latestArrival, arrivalMs + kKeyGapMilliseconds);
        sheet.cancel();
    }
    qs::bench::printMaxBlock("rename-sheet-typing-10k", longestBlock);
    qs::bench::printTime("rename-sheet-typing-10k", latestArrival);
    fs::remove_all(itemFolder);
    return 0;
}
