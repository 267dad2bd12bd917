// Favourites shared by every pane through the user defaults, and the user folders that the
// default favourites stand for.
#include "app/AppDelegate.h"
#include "platform/foundation/Tasks.h"
#include "search/SidebarFavorites.h"

#include <QDir>

namespace qs {

void AppDelegate::favoritesDidChange(BrowserWindowController& changed)
{
    // A copy: a refresh never adds or removes panes, but keep the walk safe if one did.
    std::vector<QPointer<BrowserWindowController>> panes;
    for (const auto& pane : controllers)
        panes.emplace_back(pane.get());
    for (const auto& pane : panes)
        if (pane && pane != &changed)
            pane->reloadFavoritesFromDefaults();
}

void AppDelegate::applicationDidBecomeActive()
{
    refreshFavoritesOfEveryPane();
}

void AppDelegate::refreshFavoritesOfEveryPane()
{
    std::vector<QPointer<BrowserWindowController>> panes;
    for (const auto& pane : controllers)
        panes.emplace_back(pane.get());
    for (const auto& pane : panes)
        if (pane)
            pane->reloadFavoritesFromDefaults();
}

void AppDelegate::readUserDirs()
{
    // A file in the home folder, which may sit on a slow network mount.
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    Tasks::shared().run(
        this, [home](const CancellationToken&) { return SidebarFavorites::readUserDirs(home); },
        [this](std::map<QString, FileURL> read) {
            userDirs = std::move(read);
            refreshFavoritesOfEveryPane();
        });
}

} // namespace qs
