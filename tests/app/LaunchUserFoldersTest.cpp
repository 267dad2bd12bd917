// The default favourites stand for the desktop's user folders, which the program reads once,
// in the background, for every window.
#include "search/SidebarFavorites.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qs {
namespace {

// Gives the URL of the first favourite with that name. A pane without one gives an empty optional,
// which equals no URL, so a missing favourite fails the comparison instead of crashing the test.
std::optional<FileURL> favoriteNamed(const BrowserWindowController& pane, const QString& name)
{
    for (const SidebarItem& item : pane.favoriteItems)
        if (item.name == name)
            return item.url;
    return std::nullopt;
}

TEST(LaunchUserFolders, EveryWindowsFavouritesTakeTheUserFoldersReadOnce)
{
    const std::string userDirsPath = std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // program starts. Desktop is left out on purpose, to see what an unlisted folder gets.
    std::ofstream(userDirsPath) << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_MUSIC_DIR=\"/srv/music\"\n";
    Defaults::standard().remove(SidebarFavorites::favoritesKey);
    Defaults::standard().remove(SidebarFavorites::mediaAddedKey);
    test::TempDir temp;
    {
        test::LaunchedPane launched(temp.path());
        BrowserWindowController& other = launched.delegate->openBrowser(
            FileURL::fromPath(temp.path(), true), AppDelegate::Placement::window);
        // Both windows are open before the wait, so each must have its favourites filled by the
        // time it returns.
        launched.settle();
        const FileURL home = FileURL::fromPath(std::string(std::getenv("HOME")), true);
        for (const BrowserWindowController* pane : {&launched.pane(), &other}) {
            EXPECT_EQ(favoriteNamed(*pane, QStringLiteral("Documents")), home.appendingPathComponent(std::string("Papers"), true));
            EXPECT_EQ(favoriteNamed(*pane, QStringLiteral("Music")), FileURL::fromPath(std::string("/srv/music"), true));
            // Not in the file, so the folder of that name in the home folder is expected.
            EXPECT_EQ(favoriteNamed(*pane, QStringLiteral("Desktop")), home.appendingPathComponent(std::string("Desktop"), true));
        }
        ASSERT_TRUE(launched.delegate->userDirs);
        // Documents and Music: the fallback for Desktop adds no entry.
        EXPECT_EQ(launched.delegate->userDirs->size(), 2u);
    }
    std::filesystem::remove(userDirsPath);
    Defaults::standard().remove(SidebarFavorites::favoritesKey);
    Defaults::standard().remove(SidebarFavorites::mediaAddedKey);
}

} // namespace
} // namespace qs
