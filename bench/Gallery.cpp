// The icon grid, the gallery and the column browser in the launched application (offscreen)
// over a folder of 100,000 photos: flings over the grid and the filmstrip with thumbnails on,
// the time until a stopped grid shows every visible thumbnail, switching into the grid and the
// gallery, the memory after stepping through gallery items, listing a small folder right after
// a fling over photos in the list, and opening a 100,000-entry folder in a column.
//
// The photos are 1,000 distinct 1,600 × 1,200 JPEGs hard-linked under 100,000 names, so every
// name costs a real decode and the folder takes little disk.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "model/ThumbnailCache.h"
#include "platform/appkit/ColumnBrowser.h"
#include "views/FileCollectionView.h"
#include "views/FileIconItem.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

namespace {

using qs::bench::runUntil;
using qs::bench::showAndWait;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string photoFolder = qs::bench::dataPath("/tmp/quillery-bench-photos-100k");
const std::string fewPhotosFolder = qs::bench::dataPath("/tmp/quillery-bench-photos-1500");
const std::string smallFolder = "/tmp/quillery-bench-three";
const int distinctPhotos = qs::bench::sized(1000, 10);
const int photoCount = qs::bench::sized(100000, 100);
const int fewPhotoCount = qs::bench::sized(1500, 30);
// A fling from top to bottom in this many painted steps.
const int flingSteps = qs::bench::sized(300, 5);
const int galleryStepsCount = qs::bench::sized(1000, 5);

std::string photoName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "photo-%06d.jpg", n);
    return name;
}

void writeDistinctPhoto(const std::string& path, int n)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 160, 200));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 12));
    painter.drawEllipse(200 + n % 400, 150 + n % 300, 800, 600);
    painter.end();
    image.save(QString::fromStdString(path), "JPEG", 85);
}

// Makes the folder of hard links to the distinct photos once; a marker says it is complete.
void ensurePhotoFolder(const std::string& folder, int count)
{
    const std::string marker = folder + ".complete"; // beside the folder: it must list exactly its photos
    if (fs::exists(marker))
        return;
    const std::string originals = "/tmp/quillery-bench-photos-originals";
    fs::create_directories(originals);
    for (int n = 0; n < distinctPhotos; ++n) {
        const std::string path = originals + "/" + photoName(n);
        if (!fs::exists(path))
            writeDistinctPhoto(path, n);
    }
    fs::create_directories(folder);
    for (int n = 0; n < count; ++n) {
        const std::string link = folder + "/" + photoName(n);
        if (!fs::exists(link))
            fs::create_hard_link(originals + "/" + photoName(n % distinctPhotos), link);
    }
    std::FILE* done = std::fopen(marker.c_str(), "w");
    if (done)
        std::fclose(done);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fling over a scroll bar: every step painted, the event loop turning between steps.
double fling(QAbstractScrollArea& view, QScrollBar& bar, qs::bench::BlockMonitor& monitor)
{
    monitor.start();
    for (int step = 0; step <= flingSteps; ++step) {
        bar.setValue(int(qint64(bar.maximum()) * step / flingSteps));
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    return monitor.stop();
}

bool visibleThumbnailsShown(const qs::FileCollectionView& view)
{
    if (view.visibleItems().empty())
        return false;
    for (const auto& [index, item] : view.visibleItems())
        if (!static_cast<const qs::FileIconItem*>(item.get())->thumbnail())
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    std::fprintf(stderr, "making the photo folders (once)...\n");
    ensurePhotoFolder(photoFolder, photoCount);
    ensurePhotoFolder(fewPhotosFolder, fewPhotoCount);
    fs::create_directories(smallFolder);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        if (std::FILE* file = std::fopen((smallFolder + "/" + name).c_str(), "w"))
            std::fclose(file);
    qs::bench::ensureListingFolder();

    qs::bench::LaunchedApp launched;
    qs::BrowserWindowController& pane = launched.pane();
    qs::bench::BlockMonitor monitor;

    // Switching into the grid and into the gallery with the large folder shown.
    showAndWait(pane, photoFolder, photoCount);
    monitor.start();
    pane.switchViewMode(qs::ViewMode::icons, false);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    pane.switchViewMode(qs::ViewMode::gallery, false);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    qs::bench::printMaxBlock("switch-icons-100k", monitor.stop());

    // Flings with thumbnails on.
    pane.switchViewMode(qs::ViewMode::icons, false);
    QCoreApplication::processEvents();
    qs::bench::printMaxBlock("scroll-grid-100k",
        fling(*pane.iconCollectionView, *pane.iconCollectionView->verticalScrollBar(), monitor));

    // A grid stopped in the middle: every visible thumbnail shown.
    QScrollBar* gridBar = pane.iconCollectionView->verticalScrollBar();
    gridBar->setValue(gridBar->maximum() / 2);
    const auto stopped = Clock::now();
    pane.iconCollectionView->viewport()->repaint();
    runUntil([&] { return visibleThumbnailsShown(*pane.iconCollectionView); });
    qs::bench::printTime("grid-visible-thumbnails", millisecondsSince(stopped));

    pane.switchViewMode(qs::ViewMode::gallery, false);
    QCoreApplication::processEvents();
    qs::bench::printMaxBlock("scroll-filmstrip-100k",
        fling(*pane.galleryFilmstrip, *pane.galleryFilmstrip->horizontalScrollBar(), monitor));

    // Stepping through gallery items, each shown long enough for its large preview.
    for (int step = 0; step < galleryStepsCount; ++step) {
        pane.galleryFilmstrip->selectItems({step * (photoCount / galleryStepsCount)}, true);
        const auto shown = Clock::now();
        runUntil([&] {
            const bool idle = !pane.galleryPreview.galleryPreviewWorkItem() && !pane.galleryPreview.galleryPreviewRequestURL();
            return idle || millisecondsSince(shown) > 2000;
        });
    }
    qs::bench::printPeak("gallery-100k", qs::bench::peakMemoryMiB());

    // The list: a fling over photos, then a small folder at once.
    pane.switchViewMode(qs::ViewMode::list, false);
    showAndWait(pane, fewPhotosFolder, fewPhotoCount);
    fling(*pane.table, *pane.table->verticalScrollBar(), monitor);
    const auto listed = Clock::now();
    showAndWait(pane, smallFolder, 3);
    qs::bench::printTime("list-after-photos", millisecondsSince(listed));

    // A 100,000-entry folder opened in a column.
    const double theirs = qs::bench::timeCommand({"ls", "-1", qs::bench::listingFolder}, 5);
    showAndWait(pane, fs::path(qs::bench::listingFolder).parent_path().string(), std::nullopt);
    pane.switchViewMode(qs::ViewMode::columns, false);
    QCoreApplication::processEvents();
    qs::ColumnBrowser& browser = *pane.columnBrowser;
    int row = -1;
    for (int at = 0; const std::optional<qs::FileURL> url = browser.item(at, 0); ++at)
        if (url->path() == qs::bench::listingFolder)
            row = at;
    if (row < 0) {
        std::fprintf(stderr, "the listing folder is not in the first column\n");
        return 1;
    }
    monitor.start();
    const auto opened = Clock::now();
    browser.selectRow(row, 0);
    runUntil([&] { return browser.columnCount() > 1 && !browser.isColumnLoading(1); });
    const double ours = millisecondsSince(opened) / 1000;
    qs::bench::printMaxBlock("column-open-100k", monitor.stop());
    qs::bench::printRatio("column-open-100k", ours, "ls -1", theirs);
    return 0;
}
