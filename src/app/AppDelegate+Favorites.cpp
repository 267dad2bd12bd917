// Favourites shared by every pane through the user defaults.
#include "app/AppDelegate.h"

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
    std::vector<QPointer<BrowserWindowController>> panes;
    for (const auto& pane : controllers)
        panes.emplace_back(pane.get());
    for (const auto& pane : panes)
        if (pane)
            pane->reloadFavoritesFromDefaults();
}

} // namespace qs
