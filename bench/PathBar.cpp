// The path bar and the selection panels in the launched application (offscreen), over the
// folder of 100,000 files: typing a path into that folder (the longest block of the main
// thread, and the time to the first proposals against `ls -1` on the folder), Select All with
// the selection panel and the preview pane shown, and 200 arrow steps through the list.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "platform/foundation/CountFormatter.h"
#include "views/FileTableView.h"
#include "views/PathCompletion.h"
#include "views/PathField.h"
#include "views/PreviewPaneView.h"
#include "views/SelectionInfoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <cstdio>

namespace {

using qs::bench::runUntil;

using Clock = std::chrono::steady_clock;

// Arrow steps through the list, each with both panels refreshed.
const int arrowSteps = qs::bench::sized(200, 3);
// Typing is timed over this many runs; the ratio and the block both take the worst run.
const int typingRuns = qs::bench::runs(5);

// Lets the work the last phase left behind (cell texts, icons, a panel's read) finish first.
void settleFor(int milliseconds)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void press(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

void type(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        press(target, c == QLatin1Char('/') ? Qt::Key_Slash : Qt::Key_unknown, QString(c));
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    const auto folderRead = std::chrono::steady_clock::now();
    const auto read = qs::PathCompletion::readFolder(qs::bench::listingFolder);
    std::fprintf(stderr, "reading the folder for completion: %.1f ms (%zu entries)\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - folderRead).count(),
        read ? read->entries.size() : size_t(0));
    const double theirs = qs::bench::timeCommand({"ls", "-1", qs::bench::listingFolder}, 5);

    qs::bench::LaunchedApp launched(QString::fromStdString(qs::bench::listingFolder));
    qs::BrowserWindowController& pane = launched.pane();
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    runUntil([&] { return qs::bench::shows(pane, qs::bench::listingFolder) && pane.items.size() == expected; });
    qs::bench::BlockMonitor monitor;
    settleFor(2000);

    // Typing "<folder>/Item 12": the slash asks for the folder, the first proposals show once
    // it has been read; each further key filters what was read.
    qs::PathField* field = pane.pathField;
    double firstProposals = 0;
    double typingBlock = 0;
    for (int run = 0; run < typingRuns; ++run) {
        pane.editPath();
        field->setText(QString::fromStdString(qs::bench::listingFolder));
        field->setCursorPosition(int(field->text().size()));
        QCoreApplication::processEvents();
        monitor.start();
        const auto start = Clock::now();
        type(field, QStringLiteral("/"));
        runUntil([&] { return field->proposalsShowing(); });
        firstProposals = std::max(firstProposals, std::chrono::duration<double>(Clock::now() - start).count());
        const double firstBlock = monitor.stop();
        monitor.start();
        type(field, QStringLiteral("Item 12"));
        const double block = std::max(firstBlock, monitor.stop());
        std::fprintf(stderr, "path-complete-100k run %d: %lld proposals, block %.1f ms\n", run + 1,
            static_cast<long long>(field->proposals().size()), block);
        typingBlock = std::max(typingBlock, block);
        pane.endTypingPath();
        settleFor(500);
    }
    qs::bench::printRatio("path-complete-100k", firstProposals, "ls -1", theirs);
    qs::bench::printMaxBlock("path-complete-100k", typingBlock);

    // Select All with the selection panel and the preview pane shown, until the panel
    // describes every item. The preview is turned on as the user turns it on, with its key in
    // the active window, so the pane itself keeps it following the selection.
    qs::bench::focusList(pane);
    QTest::keyClick(pane.table, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QElapsedTimer shown;
    shown.start();
    while (!(pane.previewVisible && pane.previewPane->isVisible()) && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!pane.previewVisible || !pane.previewPane->isVisible()) {
        std::fprintf(stderr, "the preview did not show: the panels' figures would leave it out\n");
        return 1;
    }
    settleFor(1000);
    monitor.start();
    QElapsedTimer phase;
    phase.start();
    pane.table->selectAll();
    std::fprintf(stderr, "select all, the status line and both panels: %lld ms (preview: %s)\n",
        static_cast<long long>(phase.restart()), qPrintable(pane.previewPane->shownTitle()));
    // As the panel writes the count (with its thousands grouped).
    const QString allItems = qs::CountFormatter::string(std::int64_t(expected)) + QStringLiteral(" Items");
    // The count shows at once; the summary is whole once its subtitle (files and folders) is in.
    runUntil([&] {
        const auto& info = pane.selectionInfoView->info();
        return info && info->title == allItems && info->subtitle;
    });
    qs::bench::printMaxBlock("selection-info-100k", monitor.stop());

    // Arrow steps from the first row, both panels following.
    pane.table->selectRows({0}, false);
    pane.table->setFocus();
    settleFor(1000);
    monitor.start();
    for (int step = 0; step < arrowSteps; ++step) {
        press(pane.table, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    runUntil([&] { return !pane.selectionInfo.read.isRunning(); });
    qs::bench::printMaxBlock("selection-step-panels", monitor.stop());
    std::fprintf(stderr, "after the steps: %s; the preview shows %s\n", qPrintable(pane.selectionInfoView->titleText()),
        qPrintable(pane.previewPane->shownTitle()));
    return 0;
}
