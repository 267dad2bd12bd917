// Find Previous Versions over a replacement journal of 10,000 records:
//   history-load-10k  reading the journal as the command does in the background: list, read
//                     and decode every record, sort newest first, title each (time, best of a
//                     few runs)
//   history-10k       the longest time the main thread was blocked in the launched application
//                     (offscreen) from the command until its chooser sheet shows with every
//                     record, once the launch's own work has finished (max-block)
// The journal is written under a temporary HOME in /tmp (without flushing: only reading is
// measured) and goes with it.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "commands/ReplacementHistory.h"
#include "operations/JournalFiles.h"
#include "operations/ReplacementJournal.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Window.h"
#include "platform/files/FileStatus.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

using qs::bench::runUntil;

using Clock = std::chrono::steady_clock;

const int kRecordCount = qs::bench::sized(10000, 50);
// Best of this many runs: the machine is shared and single runs vary.
const int kRuns = qs::bench::runs(3);

// Records as a replace writes them, a minute apart: a previous version in the Trash with a
// snapshot of one entry, most of them finished, every tenth rolled back (left out of the list).
void writeJournal(const qs::FileURL& folder)
{
    fs::remove_all(folder.path());
    fs::create_directories(folder.path());
    const double now = double(QDateTime::currentSecsSinceEpoch()) - qs::secondsFromUnixEpochTo2001;
    for (int i = 0; i < kRecordCount; ++i) {
        qs::ReplacementJournal::Record record;
        record.id = QUuid::createUuid();
        // Recent: the launch prunes finished records older than 90 days.
        record.date = now - i * 60.0;
        const std::string name = "report " + std::to_string(i) + ".txt";
        record.source = qs::FileURL::fromPath("/tmp/quillery-bench-incoming/" + name);
        record.destination = qs::FileURL::fromPath("/tmp/quillery-bench-documents/" + name);
        record.displaced = qs::FileURL::fromPath("/tmp/quillery-bench-home/Trash/files/" + name);
        record.state = i % 10 == 0 ? qs::ReplacementJournal::State::rolledBack : qs::ReplacementJournal::State::completed;
        qs::FileSnapshot snapshot;
        snapshot.entries[""] = qs::FileSnapshot::Entry {2049, uint64_t(100000 + i), 4096, now - 3600.5 - i, 0644,
                                                        qs::FileSnapshot::typeRegular};
        record.displacedSnapshot = snapshot;
        std::ofstream(folder.path() + "/" + qs::JournalFiles::fileName(record.id))
            << qs::JsonCoding::serialize(record.toJson());
    }
}

void timeLoading(const qs::FileURL& folder)
{
    double best = std::numeric_limits<double>::infinity();
    size_t shown = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        shown = qs::ReplacementHistory::load(folder, QLocale()).size();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (shown != size_t(kRecordCount - kRecordCount / 10))
        std::fprintf(stderr, "listed %zu records\n", shown);
    qs::bench::printTime("history-load-10k", best);
}

using Launched = qs::bench::LaunchedApp;

// The chooser's pop-up once its sheet shows on the window.
QComboBox* shownPopUp(qs::Window* window)
{
    const qs::Alert* alert = qs::SheetPresenter::shared().showingAlert(window);
    auto* popUp = alert ? qobject_cast<QComboBox*>(alert->accessory.data()) : nullptr;
    return popUp && popUp->isVisible() ? popUp : nullptr;
}

void turnTheLoopFor(std::chrono::milliseconds time)
{
    const auto start = Clock::now();
    while (Clock::now() - start < time)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void blockWhileOpeningTheSheet()
{
    Launched launched;
    qs::BrowserWindowController& pane = launched.pane();
    runUntil([&] { return !pane.gathering; });
    qs::bench::BlockMonitor monitor;
    // The launch's own work (listing, sidebar, journal pruning) is let finish first: it is
    // no part of opening the sheet.
    turnTheLoopFor(std::chrono::milliseconds(1000));
    double worst = 0;
    for (int run = 0; run < kRuns; ++run) {
        monitor.start();
        const auto start = Clock::now();
        pane.showReplacementRecovery();
        QComboBox* popUp = nullptr;
        runUntil([&] { return (popUp = shownPopUp(pane.window())) != nullptr; });
        // A few more turns of the loop, so painting the sheet is measured too.
        const auto shown = Clock::now();
        turnTheLoopFor(std::chrono::milliseconds(100));
        const double block = monitor.stop();
        std::fprintf(stderr, "history-10k run %d: sheet after %.0f ms with %d rows, block %.1f ms\n", run + 1,
                     std::chrono::duration<double, std::milli>(shown - start).count(), popUp->count(), block);
        worst = std::max(worst, block);
        if (auto* dialog = qobject_cast<QDialog*>(popUp->window()))
            dialog->reject();
        runUntil([&] { return !qs::SheetPresenter::shared().attachedSheet(pane.window()); });
        // The closed sheet and its pop-up are deleted before the next run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qs::bench::printMaxBlock("history-10k", worst);
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    const qs::FileURL folder = qs::ReplacementJournal::standardFolder();
    writeJournal(folder);
    timeLoading(folder);
    blockWhileOpeningTheSheet();
    fs::remove_all(folder.path());
    return 0;
}
