// Selection, drops and Quick Look in the launched application (offscreen), over the folder of
// 100,000 files: the longest time the main thread was blocked by Select All in each view, by
// 200 arrow steps with the status line, by a drag of 100,000 files over 20 destinations, and by
// stepping through 24-megapixel pictures with the Quick Look panel up; and the time until the
// first picture shows.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "model/FileListNode.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PreviewPanel.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using qs::bench::runUntil;
using qs::bench::showAndWait;

const std::string pictureFolder = qs::bench::dataPath("/tmp/quillery-bench-pictures-24mp");
// 6000 × 4000: a 24-megapixel camera picture.
const int pictureWidth = qs::bench::sized(6000, 600);
const int pictureHeight = qs::bench::sized(4000, 400);
const int pictureCount = qs::bench::sized(6, 2);
const int selectionSteps = qs::bench::sized(200, 3);
const int dropDestinations = qs::bench::sized(20, 2);

void settleEvents()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

void writePictures()
{
    if (std::filesystem::exists(pictureFolder + "/picture-" + std::to_string(pictureCount - 1) + ".jpg"))
        return;
    std::filesystem::create_directories(pictureFolder);
    QImage image(pictureWidth, pictureHeight, QImage::Format_RGB32);
    for (int i = 0; i < pictureCount; ++i) {
        for (int y = 0; y < pictureHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < pictureWidth; ++x)
                line[x] = qRgb((x * 7 + i * 40) & 255, (y * 3) & 255, ((x ^ y) + i) & 255);
        }
        image.save(QString::fromStdString(pictureFolder + "/picture-" + std::to_string(i) + ".jpg"), "JPEG", 85);
    }
}

const char* viewName(qs::ViewMode mode)
{
    switch (mode) {
    case qs::ViewMode::icons:
        return "icons";
    case qs::ViewMode::list:
        return "list";
    case qs::ViewMode::columns:
        return "columns";
    case qs::ViewMode::gallery:
        return "gallery";
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();
    writePictures();

    qs::bench::LaunchedApp launched;
    qs::BrowserWindowController& pane = launched.pane();
    qs::bench::BlockMonitor monitor;
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    showAndWait(pane, qs::bench::listingFolder, expected);

    // Select All in each view (the names: select-all-100k-icons, select-all-100k-list,
    // select-all-100k-columns, select-all-100k-gallery).
    for (qs::ViewMode mode : {qs::ViewMode::list, qs::ViewMode::icons, qs::ViewMode::columns, qs::ViewMode::gallery}) {
        pane.switchViewMode(mode, false);
        settleEvents();
        pane.deselectAllViews();
        settleEvents();
        monitor.start();
        pane.selectAllItems();
        settleEvents();
        const double block = monitor.stop();
        std::fprintf(stderr, "selected in %s: %zu\n", viewName(mode), pane.selectedURLs().size());
        qs::bench::printMaxBlock(std::string("select-all-100k-") + viewName(mode), block);
    }

    // Arrow steps in the list, each with the status line and a paint.
    pane.switchViewMode(qs::ViewMode::list, false);
    pane.table->selectRows({0}, false);
    settleEvents();
    monitor.start();
    for (int step = 0; step < selectionSteps; ++step) {
        pane.moveFileSelection(1);
        pane.table->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    qs::bench::printMaxBlock("selection-step-100k", monitor.stop());

    // A drag of every file of the folder over 20 folder rows.
    std::vector<qs::FileURL> dragged;
    for (const qs::FileItem& item : pane.items.vector())
        if (!item.isDirectory)
            dragged.push_back(item.url);
    // The drag data the views write when a drag starts.
    const std::unique_ptr<QMimeData> dragData = qs::UriList::mimeData(dragged);
    QMimeData& data = *dragData;
    std::vector<const qs::FileListNode*> folders;
    for (int row = 0; row < pane.table->numberOfRows() && int(folders.size()) < dropDestinations; ++row) {
        const auto* node = static_cast<const qs::FileListNode*>(pane.table->itemAtRow(row));
        if (node && node->item.isDirectory)
            folders.push_back(node);
    }
    QElapsedTimer timer;
    // The parts of the entering cost: reading the list from the drag's data, and parsing it.
    timer.start();
    const QByteArray list = data.data(qs::UriList::mimeType);
    const double fetch = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const size_t parsed = qs::UriList::read(list).size();
    std::fprintf(stderr, "drag list: read from the drag data in %.1f ms, %zu URLs parsed in %.1f ms\n", fetch, parsed,
        double(timer.nsecsElapsed()) / 1e6);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    timer.start();
    qs::DragInfo drag = pane.dragInfo(enter, true);
    pane.validateListDrop(drag, nullptr);
    qs::bench::printMaxBlock("drop-enter-100k", double(timer.nsecsElapsed()) / 1e6);
    double longestMove = 0;
    for (int round = 0; round < 2; ++round)
        for (const qs::FileListNode* folder : folders) {
            QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            timer.restart();
            drag = pane.dragInfo(move, false);
            pane.validateListDrop(drag, folder);
            longestMove = std::max(longestMove, double(timer.nsecsElapsed()) / 1e6);
        }
    std::fprintf(stderr, "drop destinations: %zu, dragged: %zu\n", folders.size(), dragged.size());
    qs::bench::printMaxBlock("drop-validate-100k", longestMove);

    // Quick Look over 24-megapixel pictures in the icon grid.
    showAndWait(pane, pictureFolder, size_t(pictureCount));
    pane.switchViewMode(qs::ViewMode::icons, false);
    settleEvents();
    pane.moveFileSelection(1);
    qs::PreviewPanel& panel = qs::PreviewPanel::shared();
    int shown = 0;
    QObject::connect(&panel, &qs::PreviewPanel::contentShown, [&] { ++shown; });
    timer.restart();
    pane.toggleQuickLookPreview();
    runUntil([&] { return shown == 1; });
    qs::bench::printTime("quicklook-24mp", double(timer.nsecsElapsed()) / 1e6);
    monitor.start();
    for (int step = 1; step < pictureCount; ++step) {
        const QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        pane.previewPanelHandle(right);
        runUntil([&] { return shown == step + 1; });
    }
    qs::bench::printMaxBlock("quicklook-step", monitor.stop());
    std::fprintf(stderr, "shown kind: %d\n", panel.shownKind() ? int(*panel.shownKind()) : -1);
    return 0;
}
