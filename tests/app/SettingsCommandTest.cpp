#include "views/ListPaneFixture.h"

#include "app/AppIdentity.h"
#include "platform/appkit/WidgetSheets.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/FolderViewSettings.h"
#include "settings/SettingsWindowController.h"
#include "settings/ViewPreferencesStore.h"
#include "update/AppUpdateChecker.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace qs {
namespace {

// The launched application with a pane in list mode over a real folder, and the Settings
// window opened by its command. Built as the tests are, without an update source.
class SettingsCommandTest : public test::ListPaneFixture {
protected:
    explicit SettingsCommandTest(UpdateSettings updates = UpdateSettings::installed())
        : ListPaneFixture({"notes.txt", "photo.jpg"}, {"Drafts"}, std::move(updates))
    {
        Defaults::standard().remove(AppUpdateChecker::checksKey);
        setFolderSettings(true);
        launched.delegate->showSettings();
    }
    ~SettingsCommandTest() override { setFolderSettings(true); }

    SettingsWindowController& settings() { return launched.delegate->settings(); }
    static void setFolderSettings(bool on) { Defaults::standard().set(FolderViewSettings::enabledKey, on); }
    static ViewPreferences stored() { return ViewPreferencesStore::load(Defaults::standard()); }
    bool anyStoreWritten() const
    {
        return std::filesystem::exists(folder + "/.DS_Store") || std::filesystem::exists(temp.path() + "/.DS_Store");
    }
    QMenu* appMenu() const
    {
        for (const auto& menu : launched.delegate->mainMenu)
            if (menu->title() == AppIdentity::displayName)
                return menu.get();
        return nullptr;
    }
    QAction* appMenuItem(const QString& title) const
    {
        for (QAction* item : appMenu()->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
    // Hides a column the way the list header's menu does.
    void hideFromHeader(const QString& title)
    {
        QMenu menu;
        pane().populateColumnHeaderMenu(&menu);
        for (QAction* item : menu.actions())
            if (item->text() == title)
                item->trigger();
        settle();
    }
    bool settingsActive() const { return QApplication::activeWindow() == launched.delegate->settings().window.get(); }
};

// The same, as a copy built with an update source; one that refuses at once, so that the
// launch's check reaches nothing outside this machine.
class SettingsWithUpdateSourceTest : public SettingsCommandTest {
protected:
    SettingsWithUpdateSourceTest() : SettingsCommandTest(UpdateSettings {QStringLiteral("127.0.0.1:9"), {}}) { }
};

TEST_F(SettingsCommandTest, TurningSizeOffHidesItInTheOpenPanesList)
{
    ASSERT_FALSE(table().isTableColumnHidden(QStringLiteral("size")));
    settings().sizeColumn->click();
    settle();
    EXPECT_TRUE(stored().hiddenColumns.contains(QStringLiteral("size")));
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("size")));
    EXPECT_FALSE(table().isTableColumnHidden(QStringLiteral("date")));
}

TEST_F(SettingsCommandTest, WithFolderSettingsOffAViewModeSwitchWritesNoStore)
{
    settings().folderSettingsCheckbox->click();
    ASSERT_FALSE(FolderViewSettings::isEnabled());
    pane().switchViewMode(ViewMode::icons, true);
    settle();
    pane().switchViewMode(ViewMode::list, true);
    settle();
    FolderViewSettings::writeQueue().waitUntilIdle();
    EXPECT_FALSE(anyStoreWritten());
}

TEST_F(SettingsCommandTest, AColumnHiddenFromTheHeaderWhileSettingsIsOpenStaysHiddenWhenSizeIsClicked)
{
    settings().folderSettingsCheckbox->click();
    ASSERT_TRUE(settings().dateColumn->isChecked());
    hideFromHeader(QStringLiteral("Date Modified"));
    ASSERT_TRUE(stored().hiddenColumns.contains(QStringLiteral("date")));
    ASSERT_TRUE(settings().dateColumn->isChecked()); // the window is not refreshed meanwhile

    settings().sizeColumn->click();
    settle();
    EXPECT_EQ(stored().hiddenColumns, (std::set<QString> {QStringLiteral("date"), QStringLiteral("size")}));
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("date")));
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("size")));
    EXPECT_FALSE(anyStoreWritten());
}

TEST_F(SettingsWithUpdateSourceTest, TheUpdateBoxChangesOnlyTheCheckersKeyAndTheMenuFollowsIt)
{
    const std::optional<DefaultsValue> preferencesBefore = Defaults::standard().object(ViewPreferencesStore::defaultsKey);
    QAction* item = appMenuItem(QStringLiteral("Check for Updates Automatically"));
    ASSERT_TRUE(item);
    emit appMenu()->aboutToShow();
    ASSERT_TRUE(item->isChecked());

    settings().updatesCheckbox->click();
    EXPECT_EQ(launched.delegate->updates->defaults().boolValue(AppUpdateChecker::checksKey), false);
    EXPECT_EQ(Defaults::standard().object(ViewPreferencesStore::defaultsKey), preferencesBefore);
    EXPECT_EQ(Defaults::standard().boolValue(FolderViewSettings::enabledKey), true);
    emit appMenu()->aboutToShow();
    EXPECT_FALSE(item->isChecked());

    // And the other way round: the menu's toggle shows in the box at the next opening.
    item->trigger();
    launched.delegate->showSettings();
    EXPECT_TRUE(settings().updatesCheckbox->isChecked());
}

TEST_F(SettingsCommandTest, WithoutAnUpdateSourceTheRowAndTheBoxShowOffAndCannotBeChosen)
{
    QAction* item = appMenuItem(QStringLiteral("Check for Updates Automatically"));
    ASSERT_TRUE(item);
    ASSERT_FALSE(launched.delegate->updates->settings().hasSource());
    // Whatever is stored: the row and the box tell that no check runs.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        launched.delegate->updates->defaults().set(AppUpdateChecker::checksKey, stored);
        emit appMenu()->aboutToShow();
        EXPECT_FALSE(item->isEnabled());
        EXPECT_FALSE(item->isChecked());
        launched.delegate->showSettings();
        QCheckBox* box = settings().updatesCheckbox;
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        // A click where the box is drawn changes nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(launched.delegate->updates->defaults().boolValue(AppUpdateChecker::checksKey), stored);
    }
}

TEST_F(SettingsCommandTest, TheWindowIsOneObjectThatClosingHidesAndThatLeavesTheLastPaneAsKey)
{
    QWidget* window = settings().window.get();
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsActive(); }, 5000));
    EXPECT_EQ(launched.windows.keyWindow(), nullptr);
    EXPECT_EQ(launched.windows.mainWindow(), nullptr);
    EXPECT_EQ(launched.delegate->keyController(), &pane());
    // 500 points wide and as tall as its rows: every control shows whole.
    EXPECT_EQ(window->width(), SettingsWindowController::contentWidth);
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isVisibleTo(window)) {
            EXPECT_TRUE(window->rect().contains(QRect(child->mapTo(window, QPoint(0, 0)), child->size())))
                << child->metaObject()->className() << " " << child->objectName().toStdString();
        }
    }
    EXPECT_TRUE(window->rect().contains(settings().window->findChild<QPushButton*>(QStringLiteral("resetViewButton"))->geometry()));

    // The window as the user sees it, kept as an artefact of the run.
    const QPixmap shot = window->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(temp.path() + "/settings.png")));
    shot.save(QStringLiteral("/tmp/quillery-settings.png"));

    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(launched.delegate->controllers.empty());
    // The Settings row of the application menu brings the same window back.
    emit appMenu()->aboutToShow();
    QAction* item = appMenuItem(QStringLiteral("Settings…"));
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    EXPECT_EQ(settings().window.get(), window);
    EXPECT_TRUE(window->isVisible());

    // Escape hides it too, and so does Ctrl+W, the Window menu's Close, whose keys work in every
    // window. Each time the user comes back from the browser window and opens Settings again.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        launched.windows.makeKeyAndOrderFront(pane().browserWindow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return launched.windows.keyWindow() != nullptr; }, 5000));
        launched.delegate->showSettings();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settingsActive(); }, 5000));
        QTest::keySequence(window, keys);
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_FALSE(launched.delegate->controllers.empty());
}

} // namespace
} // namespace qs
