// Settings and favourites as a user changes them, with the GUI-thread disk guard on: opening
// the Settings window, every control and Reset, switching windows, coming to the front, and
// adding, moving and removing favourites never touch the disk on the GUI thread.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "platform/foundation/GuiThreadDiskGuard.h"
#include "search/SidebarFavorites.h"
#include "settings/FolderViewSettings.h"
#include "settings/SettingsWindowController.h"
#include "settings/ViewPreferencesStore.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "update/AppUpdateChecker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qs {
namespace {

namespace user = test::user;

// Runs the step from the event loop, as the program's own reactions run: the guard judges it.
void fromTheEventLoop(const std::function<void()>& step)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        step();
        ran = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
}

TEST(SettingsOffTheGuiThread, EveryControlResetAndTheFavouritesWriteInTheBackground)
{
    test::TempDir temp;
    temp.mkdir("Projects");
    temp.mkdir("Shelf");
    // A copy with an update source (one that refuses at once), whose update box can be used.
    test::LaunchedPane launched(temp.path(), UpdateSettings {QStringLiteral("127.0.0.1:9"), {}});
    BrowserWindowController& pane = launched.pane();
    QWidget* frame = test::frameOf(pane);

    ASSERT_TRUE(user::chooseMainMenuRow(frame, {AppIdentity::displayName, QStringLiteral("Settings…")}));
    launched.settle();
    SettingsWindowController& settings = launched.delegate->settings();
    QWidget* window = settings.window.get();
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The icon size and the startup, by keys in their pop-ups; every box; then Reset.
    settings.iconPopup->setFocus();
    user::key(Qt::Key_Down, {}, window);
    settings.startupPopup->setFocus();
    user::key(Qt::Key_Down, {}, window);
    launched.settle();
    EXPECT_EQ(ViewPreferencesStore::load(Defaults::standard()).startup.kind, ViewPreferences::Startup::Kind::home);
    for (QCheckBox* box : {settings.dateColumn, settings.sizeColumn, settings.folderSettingsCheckbox, settings.updatesCheckbox})
        user::click(box);
    launched.settle();
    EXPECT_FALSE(launched.delegate->updates->checksAutomatically());
    user::click(window->findChild<QPushButton*>(QStringLiteral("resetViewButton")));
    launched.settle();
    EXPECT_FALSE(Defaults::standard().object(ViewPreferencesStore::defaultsKey));
    user::click(settings.updatesCheckbox);
    launched.settle();
    user::key(Qt::Key_Escape, {}, window);
    EXPECT_FALSE(window->isVisible());

    // Another window, then back; the program coming to the front.
    BrowserWindowController& other = launched.delegate->openBrowser(
        FileURL::fromPath(temp.path() + "/Projects", true), AppDelegate::Placement::window);
    launched.settle();
    fromTheEventLoop([&] { pane.window()->makeKeyAndOrderFront(); });
    fromTheEventLoop([&] { launched.delegate->applicationDidBecomeActive(); });

    // A favourite added, moved to the top, and removed; the other window follows each time.
    const FileURL shelf = FileURL::fromPath(temp.path() + "/Shelf", true);
    fromTheEventLoop([&] { pane.addFavorites({shelf}); });
    launched.settle();
    ASSERT_EQ(pane.favoriteItems.back().url, shelf);
    fromTheEventLoop([&] { pane.moveFavorite({shelf}, 0); });
    EXPECT_EQ(pane.favoriteItems.front().url, shelf);
    EXPECT_EQ(other.favoriteItems.front().url, shelf);
    fromTheEventLoop([&] {
        std::vector<SidebarItem> fewer = pane.favoriteItems;
        fewer.erase(fewer.begin());
        pane.setFavoriteItems(fewer);
    });
    EXPECT_NE(other.favoriteItems.front().url, shelf);
    launched.settle();
    // Written by the settings store's background writer.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        GuiThreadDiskGuard::Allowance reading("the test reads the file back");
        Defaults fresh(Defaults::standardFilePath());
        const auto stored = fresh.arrayValue(SidebarFavorites::favoritesKey);
        return stored && stored->size() == pane.favoriteItems.size();
    }, 5000));
    Defaults::standard().remove(FolderViewSettings::enabledKey);
    Defaults::standard().remove(SidebarFavorites::favoritesKey);
    launched.delegate->updates->defaults().remove(AppUpdateChecker::checksKey);
}

} // namespace
} // namespace qs
