// The file menus in the launched application (offscreen):
//   context-menu-10k   opening the file context menu with 10,000 selected files and 500
//                      desktop entries installed: the longest time the main thread was blocked
//                      from the right-click until the menu shows (max-block)
//   tag-10k            the Blue swatch on 10,000 selected files, from the click until every row
//                      shows the tag, against `setfattr` writing the same attribute on them
//                      (ratio), and the longest block of the main thread meanwhile (max-block)
// Everything happens in /tmp under a temporary HOME. Each figure is the best (ratio) or the worst
// (max-block) of a few runs.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "operations/TagEditQueue.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/files/TagAttribute.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qs::bench::runUntil;

using Clock = std::chrono::steady_clock;

// The first number is the full size and the second that of a short run, so a short run has 100
// files and 10 desktop entries. The waits and the selection check compare against this count, so
// it must match what makeFiles creates.
const int kFileCount = qs::bench::sized(10000, 100);
const int kEntryCount = qs::bench::sized(500, 10);
const int kRuns = qs::bench::runs(3);
// Parent of both generated folders. It also serves as the other folder that showAllSelected goes
// through, and main removes it whole at the end.
const std::string workFolder = qs::bench::runPath("file-menus");
const std::string filesFolder = workFolder + "/files";
const std::string applicationsFolder = workFolder + "/applications";

// Rebuilds the folder from nothing, so no file or tag of an earlier run survives. A path is
// returned even when its file could not be created; the shortfall then shows as a smaller row
// count in the pane.
std::vector<std::string> makeFiles()
{
    fs::remove_all(filesFolder);
    fs::create_directories(filesFolder);
    std::vector<std::string> paths;
    for (int i = 0; i < kFileCount; ++i) {
        std::string path = filesFolder + "/note " + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, "x\n", 2);
            ::close(fd);
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// 500 applications; one in ten opens text files, the others other kinds.
void makeDesktopEntries()
{
    fs::remove_all(applicationsFolder);
    fs::create_directories(applicationsFolder);
    const char* kinds[] = {"image/png", "video/mp4", "application/pdf", "audio/ogg", "text/html",
                           "application/zip", "image/jpeg", "application/json", "font/ttf", "text/plain"};
    for (int i = 0; i < kEntryCount; ++i) {
        // The kind cycles with i % 10, so entries 9, 19, 29 and so on declare text/plain: 50 of
        // 500, or one of 10 in a short run.
        const std::string text = "[Desktop Entry]\nType=Application\nName=Application " + std::to_string(i)
            + "\nExec=/bin/true %F\nIcon=application-x-executable\nMimeType=" + kinds[i % 10] + ";\n";
        const std::string path = applicationsFolder + "/app" + std::to_string(i) + ".desktop";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
}

using Launched = qs::bench::LaunchedApp;

// Lists the folder afresh (through another folder, so its rows are read again) and selects
// every file.
void showAllSelected(qs::BrowserWindowController& pane)
{
    const qs::FileURL folder = qs::FileURL::fromPath(filesFolder, true);
    const qs::FileURL elsewhere = qs::FileURL::fromPath(workFolder, true);
    pane.navigate(elsewhere, false);
    // The location alone is not enough, because gathering can still be under way once it has
    // changed.
    runUntil([&] { return pane.location == qs::Location::folder(elsewhere) && !pane.gathering; });
    pane.navigate(folder, false);
    // The row count is awaited as well, since selectAll can only cover rows that are already
    // listed.
    runUntil([&] { return pane.location == qs::Location::folder(folder) && !pane.gathering
                          && pane.items.size() == size_t(kFileCount); });
    pane.table->selectAll();
    // A short selection is only reported, and the run goes on; its figures then stand for fewer
    // files than the name says.
    if (pane.selectedURLs().size() != size_t(kFileCount))
        std::fprintf(stderr, "selected %zu of %d files\n", pane.selectedURLs().size(), kFileCount);
}

// Relies on showAllSelected having run before, as main does: the click lands on the first row,
// which is part of that selection. Each run opens the menu anew and closes it again, and the worst
// block of all runs is the figure.
void contextMenu(Launched& launched)
{
    qs::BrowserWindowController& pane = launched.pane();
    qs::bench::BlockMonitor monitor;
    double worstBlock = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QRect firstRow = pane.table->visualRect(pane.table->model()->index(0, 0));
        monitor.start();
        // The call returns with the menu still up, so the monitored span covers both the call
        // itself and the 50 ms of event loop that follow.
        pane.showContextMenu(pane.table, firstRow.center());
        // A few turns of the loop with the menu up.
        const auto shownAt = Clock::now();
        runUntil([&] { return Clock::now() - shownAt > std::chrono::milliseconds(50); });
        const double block = monitor.stop();
        int applications = 0;
        // Two actions of the submenu are not counted as applications, so 52 actions print as 50.
        // Without an Open With submenu the count stays 0. It is printed to show that the desktop
        // entries really reached the menu.
        for (QAction* item : pane.contextMenu->actions())
            if (item->text() == QStringLiteral("Open With") && item->menu())
                applications = int(item->menu()->actions().size()) - 2;
        std::fprintf(stderr, "context-menu-10k run %d: block %.1f ms, %d rows, %d applications\n", run + 1, block,
                     int(pane.contextMenu->actions().size()), applications);
        pane.contextMenu->close();
        worstBlock = std::max(worstBlock, block);
    }
    qs::bench::printMaxBlock("context-menu-10k", worstBlock);
}

// Errors are ignored on purpose of use here: a file without the attribute makes the call fail and
// is already in the wanted state.
void clearTags(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        ::lremovexattr(path.c_str(), qs::TagAttribute::name);
}

// The whole list must match, so a row with Blue and a second tag does not count.
bool rowShowsBlue(const qs::FileItem& item)
{
    return item.tagNames == QStringList {QStringLiteral("Blue")};
}

// Times the application and setfattr in turn on the same files, both starting from untagged ones.
// Times keep their minimum over the runs, while the block keeps its maximum.
void blueSwatch(Launched& launched, const std::vector<std::string>& paths)
{
    qs::BrowserWindowController& pane = launched.pane();
    qs::bench::BlockMonitor monitor;
    double ours = std::numeric_limits<double>::infinity();
    double theirs = std::numeric_limits<double>::infinity();
    double worstBlock = 0;
    for (int run = 0; run < kRuns; ++run) {
        // The tags go before the folder is listed again. In the other order the rows would still
        // show Blue from the run before, and the wait after the click would end at once.
        clearTags(paths);
        showAllSelected(pane);
        if (rowShowsBlue(pane.allItems.front()))
            std::fprintf(stderr, "the rows still show the tag of the run before\n");
        QMenu menu;
        // The menu is never shown; it is only the parent for the swatch widget, whose children are
        // searched for the one to click. A child without the property reads as 0 and so cannot
        // match 5.
        QWidgetAction* swatches = pane.tagSwatchMenuItem(&menu);
        QObject* blue = nullptr;
        for (QObject* child : swatches->defaultWidget()->children())
            if (child->property("qsSwatchTag").toInt() == 5)
                blue = child;
        monitor.start();
        const auto start = Clock::now();
        pane.tagColorClicked(blue);
        // Looks at the first and last rows only, which keeps the test cheap on each turn of the
        // loop. The count taken after the clock has stopped covers the rows between, and should
        // equal the number of files.
        runUntil([&] { return rowShowsBlue(pane.allItems.front()) && rowShowsBlue(pane.allItems[pane.allItems.size() - 1]); });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double block = monitor.stop();
        const auto shown = std::count_if(pane.allItems.begin(), pane.allItems.end(), rowShowsBlue);
        std::fprintf(stderr, "tag-10k run %d: %.0f ms, block %.1f ms, %td rows show Blue\n", run + 1, seconds * 1000,
                     block, shown);
        ours = std::min(ours, seconds);
        worstBlock = std::max(worstBlock, block);

        // The application has just tagged these files, so they are cleared again to give setfattr
        // the same starting point.
        clearTags(paths);
        std::vector<std::string> argv {"setfattr", "-n", qs::TagAttribute::name, "-v", "Blue"};
        // All paths go to a single process, so its start-up is paid once and not per file.
        argv.insert(argv.end(), paths.begin(), paths.end());
        // Timed once per round, because a second pass would find the attribute already present.
        theirs = std::min(theirs, qs::bench::timeCommand(argv, 1));
    }
    qs::bench::printRatio("tag-10k", ours, "setfattr", theirs);
    qs::bench::printMaxBlock("tag-10k", worstBlock);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the application object and the launch, so that whatever they look up under HOME
    // is found in the temporary one.
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    const std::vector<std::string> paths = makeFiles();
    makeDesktopEntries();
    // Replaces the application folders before the launch, so the menu's contents depend on the
    // generated entries and not on what the machine has installed.
    qs::DesktopApplications::shared().useFolders(qs::DesktopApplicationIndex::Folders {
        {QString::fromStdString(applicationsFolder)}, {}});
    {
        Launched launched;
        qs::DesktopApplications::shared().reload();
        // The menu is measured only after loading has ended; otherwise the first run could see an
        // incomplete set of applications.
        runUntil([] { return !qs::DesktopApplications::shared().isLoading(); });
        showAllSelected(launched.pane());
        contextMenu(launched);
        blueSwatch(launched, paths);
        // Pending tag edits must finish while the files still exist. The block then ends the
        // launched application before its folder is removed.
        qs::TagEditQueue::shared().waitUntilIdle();
    }
    fs::remove_all(workFolder);
    return 0;
}
