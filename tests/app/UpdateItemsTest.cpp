/*
 * Drives the delegate's two update commands by name or by direct call, without a menu: the
 * automatic check toggle, whose state lives in the stored defaults, and the immediate check in a
 * copy that has no host to ask.
 */
#include "app/AppDelegate.h"
#include "platform/foundation/Defaults.h"
#include "update/AppUpdateChecker.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(UpdateItemsTest, TheAutomaticCheckItemSwitchesTheStoredSettingAndShowsIt)
{
    // Starts from an unset key, because the expected values below depend on the default being on.
    Defaults::standard().remove(AppUpdateChecker::checksKey);
    AppDelegate app(MainQueue::main(), UpdateSettings {QStringLiteral("updates.example.org"), {}});
    QAction item;
    EXPECT_TRUE(app.validate(QStringLiteral("toggleAutomaticUpdateChecks:"), &item));
    EXPECT_TRUE(item.isChecked()) << "never written means on";

    // From on, the first toggle stores false and the second true. The item is not validated again
    // in between, so performing the command has to update its check mark itself.
    for (const bool expected : {false, true}) {
        ASSERT_TRUE(app.tryToPerform(QStringLiteral("toggleAutomaticUpdateChecks:"), &item));
        EXPECT_EQ(Defaults::standard().boolValue(AppUpdateChecker::checksKey), expected);
        EXPECT_EQ(item.isChecked(), expected);
    }
}

TEST(UpdateItemsTest, CheckingNowIsEnabledAndACopyWithoutAReleaseSourceChecksNothing)
{
    AppDelegate app;
    int upToDate = 0;
    app.updates->onUpToDate = [&] { ++upToDate; };
    EXPECT_TRUE(app.validate(QStringLiteral("checkForUpdates"), nullptr));
    ASSERT_TRUE(app.updates->settings().host.isEmpty()) << "tests build without a download host";
    // The alert that says why shows on the key window (tests/update); the button stays away.
    app.checkForUpdates();
    EXPECT_FALSE(app.updates->isChecking());
    // Lets queued callbacks run, so that a late state change or up-to-date report would be caught
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(app.updates->state(), AppUpdateChecker::State::idle());
    EXPECT_EQ(upToDate, 0);
}

} // namespace
} // namespace qs
