#include "app/AppDelegate.h"
#include "platform/foundation/Defaults.h"
#include "update/AppUpdateChecker.h"

#include <QAction>

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(UpdateItemsTest, TheAutomaticCheckItemSwitchesTheStoredSettingAndShowsIt)
{
    Defaults::standard().remove(AppUpdateChecker::checksKey);
    AppDelegate app;
    QAction item;
    EXPECT_TRUE(app.validate(QStringLiteral("toggleAutomaticUpdateChecks:"), &item));
    EXPECT_TRUE(item.isChecked()) << "never written means on";

    for (const bool expected : {false, true}) {
        ASSERT_TRUE(app.tryToPerform(QStringLiteral("toggleAutomaticUpdateChecks:"), &item));
        EXPECT_EQ(Defaults::standard().boolValue(AppUpdateChecker::checksKey), expected);
        EXPECT_EQ(item.isChecked(), expected);
    }
}

TEST(UpdateItemsTest, CheckingNowIsDisabledAndClaimsNothingWithoutAReleaseSource)
{
    AppDelegate app;
    int upToDate = 0;
    app.updates->onUpToDate = [&] { ++upToDate; };
    EXPECT_FALSE(app.validate(QStringLiteral("checkForUpdates"), nullptr));
    app.checkForUpdates();
    EXPECT_EQ(upToDate, 0);
}

} // namespace
} // namespace qs
