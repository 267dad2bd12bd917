// The sidebar in the launched application (offscreen), with 64 favourites: expanding a
// favourite that holds 100,000 entries (1,000 of them folders), revealing a folder eight
// levels below it, 1,000 changes on disk in that favourite, then ten reloads of the sidebar;
// the figure is the longest time the main thread was blocked over all of it.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "search/SidebarFavorites.h"
#include "search/SidebarNode.h"

#include <QApplication>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const std::string sidebarFolder = qs::bench::dataPath("/tmp/quillery-bench-sidebar-100k");
const std::string sidebarOthers = qs::bench::dataPath("/tmp/quillery-bench-sidebar-favorites");
const int sidebarFolders = qs::bench::sized(1000, 10);
const int sidebarFiles = qs::bench::sized(99000, 100);
const int sidebarFavorites = qs::bench::sized(64, 4);
const int sidebarChanges = qs::bench::sized(1000, 10);
const int sidebarReloads = qs::bench::sized(10, 1);
std::string sidebarFolderName(int index);
// The path below the large favourite that the reveal walks down, eight levels, from its
// middle folder.
const std::string sidebarDeepPath = "/" + sidebarFolderName(sidebarFolders / 2) + "/l2/l3/l4/l5/l6/l7/l8";

std::string sidebarFolderName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "d%04d", index);
    return name;
}

// 1,000 folders and 99,000 empty files in one folder, and the deep path; made once.
void ensureSidebarFolder()
{
    const std::string done = sidebarFolder + "/.complete";
    if (std::filesystem::exists(done))
        return;
    std::filesystem::remove_all(sidebarFolder);
    std::filesystem::create_directories(sidebarFolder + sidebarDeepPath);
    for (int index = 0; index < sidebarFolders; ++index)
        std::filesystem::create_directories(sidebarFolder + "/" + sidebarFolderName(index));
    for (int index = 0; index < sidebarFiles; ++index)
        std::ofstream(sidebarFolder + "/f" + std::to_string(index) + ".txt");
    std::ofstream(done) << "made";
    for (int index = 1; index < sidebarFavorites; ++index)
        std::filesystem::create_directories(sidebarOthers + "/fav" + std::to_string(index) + "/sub");
}

void storeSidebarFavorites()
{
    qs::DefaultsArray record;
    const auto favorite = [&](const QString& name, const std::string& path) {
        record.push_back(qs::DefaultsDictionary {{QStringLiteral("name"), name},
            {QStringLiteral("path"), QString::fromStdString(path)}, {QStringLiteral("symbol"), QStringLiteral("folder")}});
    };
    favorite(QStringLiteral("Large"), sidebarFolder);
    for (int index = 1; index < sidebarFavorites; ++index)
        favorite(QStringLiteral("Favourite %1").arg(index), sidebarOthers + "/fav" + std::to_string(index));
    qs::Defaults::standard().set(qs::SidebarFavorites::favoritesKey, record);
    qs::Defaults::standard().set(qs::SidebarFavorites::mediaAddedKey, true);
}

template <typename Done>
bool runUntil(Done done, double seconds = 120)
{
    const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    return true;
}

qs::SidebarNode* largeFavorite(qs::BrowserWindowController& pane)
{
    return pane.sidebarNodeSections.front().nodes.front().get();
}

std::size_t childCount(qs::SidebarNode* node)
{
    return node->cachedChildren ? node->cachedChildren->size() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    ensureSidebarFolder();
    storeSidebarFavorites();

    qs::bench::LaunchedApp launched(QString::fromStdString(sidebarOthers));
    qs::BrowserWindowController& pane = launched.pane();
    qs::OutlineView& outline = *pane.sidebarOutline;
    runUntil([&] { return largeFavorite(pane)->cachedIsExpandable.has_value(); });

    qs::bench::BlockMonitor monitor;
    double block = 0;
    // The worst block of each step goes to stderr; the figure is the worst of all.
    const auto endStep = [&](const char* step) {
        const double stepBlock = monitor.stop();
        std::fprintf(stderr, "%s: block %.1f ms\n", step, stepBlock);
        block = std::max(block, stepBlock);
        monitor.start();
    };
    monitor.start();
    const auto start = Clock::now();

    // Expanding the large favourite: its 1,000 folders become rows.
    qs::SidebarNode* large = largeFavorite(pane);
    outline.expandItem(large);
    bool ok = runUntil([&] { return childCount(large) == std::size_t(sidebarFolders); });
    std::fprintf(stderr, "expanded: %zu rows below the favourite (%s)\n", childCount(large), ok ? "ok" : "timed out");
    endStep("expand");

    // Revealing the folder eight levels down.
    const qs::FileURL deep = qs::FileURL::fromPath(sidebarFolder + sidebarDeepPath, true);
    pane.navigate(deep, true);
    ok = runUntil([&] {
        qs::SidebarNode* selected = pane.selectedSidebarNode();
        return selected && selected->url.path() == deep.path();
    });
    std::fprintf(stderr, "revealed: %s\n", ok ? "ok" : "timed out");
    endStep("reveal");

    // 1,000 changes on disk in the large favourite, a few per turn of the event loop.
    for (int index = 0; index < sidebarChanges; ++index) {
        ::mkdir((sidebarFolder + "/n" + std::to_string(index)).c_str(), 0755);
        if (index % 10 == 9)
            QCoreApplication::processEvents();
    }
    ok = runUntil([&] { return childCount(large) == std::size_t(sidebarFolders + sidebarChanges); });
    std::fprintf(stderr, "changes seen: %zu rows (%s)\n", childCount(large), ok ? "ok" : "timed out");
    endStep("changes");

    for (int reload = 0; reload < sidebarReloads; ++reload) {
        pane.reloadSidebar();
        QCoreApplication::processEvents();
    }
    runUntil([] { return false; }, 1.0);
    endStep("reloads");
    monitor.stop();
    std::fprintf(stderr, "sidebar run: %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    qs::bench::printMaxBlock("sidebar-100k", block);

    for (int index = 0; index < sidebarChanges; ++index)
        ::rmdir((sidebarFolder + "/n" + std::to_string(index)).c_str());
    return 0;
}
