// The pane's favourites: the stored record, changes that are written and told to the other
// panes, taking over changes made elsewhere, and the sidebar's move and add commands.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Tasks.h"
#include "search/SidebarFavorites.h"

#include <QDir>

#include <algorithm>
#include <set>

namespace qs {

namespace {

FileURL favoritesHomeFolder()
{
    return FileURL::fromPath(QDir::homePath(), true);
}

} // namespace

std::vector<SidebarItem> BrowserWindowController::loadFavorites() const
{
    // The user-dirs file is read once, in the background, by the application; until its
    // answer comes the default favourites stand at their usual names.
    static const std::map<QString, FileURL> noUserDirs;
    const auto& userDirs = app.userDirs;
    return SidebarFavorites::load(
        Defaults::standard(), favoritesHomeFolder(), userDirs ? *userDirs : noUserDirs, userDirs.has_value());
}

void BrowserWindowController::persistFavorites(const std::vector<SidebarItem>& items)
{
    SidebarFavorites::persist(Defaults::standard(), items);
}

void BrowserWindowController::setFavoriteItems(std::vector<SidebarItem> items)
{
    favoriteItems = std::move(items);
    if (isReloadingFavorites)
        return;
    persistFavorites(favoriteItems);
    app.favoritesDidChange(*this);
}

bool BrowserWindowController::reloadFavoritesFromDefaults()
{
    std::vector<SidebarItem> loaded = loadFavorites();
    if (loaded == favoriteItems)
        return false;
    isReloadingFavorites = true;
    setFavoriteItems(std::move(loaded));
    isReloadingFavorites = false;
    reloadSidebar();
    syncSidebarSelection();
    return true;
}

void BrowserWindowController::moveFavorite(const std::vector<FileURL>& urls, int index)
{
    if (urls.size() != 1)
        return;
    const auto found = std::find_if(favoriteItems.begin(), favoriteItems.end(),
        [&](const SidebarItem& item) { return item.url.path() == urls.front().path(); });
    if (found == favoriteItems.end())
        return;
    const int from = int(found - favoriteItems.begin());
    const SidebarItem moved = *found;
    std::vector<SidebarItem> items = favoriteItems;
    items.erase(items.begin() + from);
    setFavoriteItems(items);
    const int target = std::clamp(from < index ? index - 1 : index, 0, int(items.size()));
    items.insert(items.begin() + target, moved);
    setFavoriteItems(std::move(items));
    reloadSidebar();
    syncSidebarSelection();
}

void BrowserWindowController::addFavorites(const std::vector<FileURL>& urls)
{
    if (urls.empty())
        return;
    // Whether each one is a folder is read from the disk, which may answer late (a dead
    // network mount): in the background, the rows added on the answer.
    Tasks::shared().run(
        this,
        [urls](const CancellationToken&) {
            std::set<std::string> seen;
            std::vector<SidebarItem> found;
            for (const FileURL& url : urls)
                if (seen.insert(url.path()).second)
                    found.push_back({url.lastPathComponentDisplay(), SidebarItem::iconSymbol(url), url});
            return found;
        },
        [this](std::vector<SidebarItem> found) {
            // Taken once each, however often the drop carries it, and not when it is a
            // favourite already.
            std::set<std::string> known;
            for (const SidebarItem& item : favoriteItems)
                known.insert(item.url.path());
            std::vector<SidebarItem> items = favoriteItems;
            for (SidebarItem& item : found)
                if (known.insert(item.url.path()).second)
                    items.push_back(std::move(item));
            if (items.size() == favoriteItems.size())
                return;
            setFavoriteItems(std::move(items));
            reloadSidebar();
        });
}

void BrowserWindowController::windowDidBecomeKey(Window&)
{
    // Quick Look shows the selection of the window the user turned to.
    (activeGuest ? *activeGuest : *this).followFocusWithQuickLook();
    reloadFavoritesFromDefaults();
    for (const QPointer<BrowserWindowController>& guest : guests)
        if (guest)
            guest->reloadFavoritesFromDefaults();
}

} // namespace qs
