/*
 * Checks what the update button shows for each updater state, and how a real pane places,
 * refreshes and obeys it. The first tests pass a State straight to UpdateButtonPresentation::of
 * and compare the texts, symbol and enabled flag. The pane tests set a state on the delegate's
 * checker, call refreshUpdateButton and read the toolbar. Clicks run the other way, from the
 * button into the checker, whose new state is then read. The last test takes the menu route, which
 * answers with an alert instead of the button.
 */
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/BrowserWindowController.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/UserInput.h"
#include "support/TempDir.h"
#include "support/UpdateTestServer.h"
#include "update/AppUpdateChecker.h"
#include "update/UpdateButtonPresentation.h"
#include "update/UpdateSettings.h"

#include <QLocale>
#include <QPushButton>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <clocale>

namespace qs {
namespace {

using State = AppUpdateChecker::State;

// 26214400 bytes is 25 * 1024 * 1024, in agreement with the size text. The values are the same on
// every call, so states built from separate calls can be compared for equality.
ReleaseManifest buttonTestManifest()
{
    ReleaseManifest manifest;
    manifest.version = QStringLiteral("2.1.0");
    manifest.size = QStringLiteral("25 MB");
    manifest.sizeBytes = 26214400;
    return manifest;
}

TEST(UpdateButtonPresentation, ShowsEachStateWithItsTexts)
{
    const ReleaseManifest m = buttonTestManifest();
    // The available title quotes the manifest's size text, while progress is worked out from the
    // state's own byte counts: 5242880 / 1048576 is 5.0. The total is not taken from the manifest,
    // as the rows with totals of 1 and 268435456 bytes show. Idle has no presentation, which means
    // no button.
    const std::pair<State, std::optional<UpdateButtonPresentation>> cases[] = {
        {State::available(m),
            UpdateButtonPresentation {"Update", "Update to Maplecot Quillery 2.1.0 (25 MB)", "arrow.down.circle", true}},
        {State::downloading(5242880, 26214400, m),
            UpdateButtonPresentation {"5.0 of 25.0 MB", QStringLiteral("Downloading 2.1.0 \u2014 5.0 of 25.0 MB"),
                "arrow.down.circle", false}},
        {State::downloading(0, 1, m),
            UpdateButtonPresentation {"0.0 of 0.0 MB", QStringLiteral("Downloading 2.1.0 \u2014 0.0 of 0.0 MB"),
                "arrow.down.circle", false}},
        {State::downloading(268435456, 268435456, m),
            UpdateButtonPresentation {"256.0 of 256.0 MB", QStringLiteral("Downloading 2.1.0 \u2014 256.0 of 256.0 MB"),
                "arrow.down.circle", false}},
        {State::checking(m),
            UpdateButtonPresentation {QStringLiteral("Checking\u2026"), QStringLiteral("Checking the download of 2.1.0\u2026"),
                "arrow.down.circle", false}},
        {State::ready(QStringLiteral("/tmp/x"), m),
            UpdateButtonPresentation {"Restart", "Install Maplecot Quillery 2.1.0 and restart", "shippingbox", true}},
        {State::installing(m),
            UpdateButtonPresentation {QStringLiteral("Installing\u2026"), QStringLiteral("Installing 2.1.0\u2026"),
                "shippingbox", false}},
        {State::failed(QStringLiteral("the download is incomplete")),
            UpdateButtonPresentation {"Try Again", QStringLiteral("Update failed \u2014 the download is incomplete. Try again?"),
                "exclamationmark.triangle", true}},
        {State::idle(), std::nullopt},
    };
    for (const auto& [state, expected] : cases) {
        const auto presentation = UpdateButtonPresentation::of(state);
        // Stops the test on a mismatch, because the comparisons below dereference both optionals.
        ASSERT_EQ(presentation.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(presentation->label, expected->label);
            EXPECT_EQ(presentation->title, expected->title);
            EXPECT_EQ(presentation->symbol, expected->symbol);
            EXPECT_EQ(presentation->isEnabled, expected->isEnabled);
        }
    }
}

TEST(UpdateButtonPresentation, ProgressUsesAFullStopInACommaDecimalLocale)
{
    // A default-constructed QLocale takes the current default, which is kept here to be put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Covers formatting through the C library as well as through Qt. The call returns null and
    // changes nothing when the system lacks this locale; the Qt half is still tested then.
    const char* cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const auto presentation
        = UpdateButtonPresentation::of(State::downloading(5242880, 26214400, buttonTestManifest()));
    // Restored before the assertions, since a failing ASSERT_TRUE returns at once and would leave
    // later tests running under the German locale.
    QLocale::setDefault(before);
    if (cLocale)
        std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->label, QStringLiteral("5.0 of 25.0 MB"));
}

class UpdateButtonPaneTest : public testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    // The pane must have a Toolbar of its own, because the result of the cast is dereferenced
    // directly.
    Toolbar& toolbar() { return *qobject_cast<Toolbar*>(launched.pane().ownToolbar.data()); }
    AppUpdateChecker& updates() { return *launched.delegate->updates; }

    // Declared before the pane, which is launched with its path. Members are destroyed in reverse
    // order, so the folder is still there while the pane goes away.
    test::TempDir folder;
    test::LaunchedPane launched {folder.path()};
};

TEST_F(UpdateButtonPaneTest, TheButtonAppearsAfterNavigationFollowsTheStateAndGoesWhenIdle)
{
    BrowserWindowController& pane = launched.pane();
    // An index of -1 means that the toolbar has no such item.
    ASSERT_EQ(toolbar().indexOf(BrowserWindowController::ToolbarIdentifiers::update), -1);

    updates().setState(State::available(buttonTestManifest()));
    // Called directly after each state change, so the checks that follow need no turn of the event
    // loop.
    pane.refreshUpdateButton();
    // The button sits behind this item, so the index stays right after the button is removed and
    // can be used below to remove the navigation item.
    const int navigation = toolbar().indexOf(BrowserWindowController::ToolbarIdentifiers::navigation);
    EXPECT_EQ(toolbar().indexOf(BrowserWindowController::ToolbarIdentifiers::update), navigation + 1);
    ASSERT_TRUE(pane.updateButton);
    EXPECT_EQ(pane.updateButton->text(), QStringLiteral("Update"));
    EXPECT_TRUE(pane.updateButton->isEnabled());

    updates().setState(State::downloading(1048576, 26214400, buttonTestManifest()));
    pane.refreshUpdateButton();
    EXPECT_EQ(pane.updateButton->text(), QStringLiteral("1.0 of 25.0 MB"));
    EXPECT_EQ(pane.updateButton->toolTip(), QStringLiteral("Downloading 2.1.0 \u2014 1.0 of 25.0 MB"));
    EXPECT_FALSE(pane.updateButton->isEnabled());
    // A refresh has to update the existing item, not insert a second one.
    EXPECT_EQ(toolbar().itemIdentifiers().count(BrowserWindowController::ToolbarIdentifiers::update), 1);

    // Progress keeps the symbol shown; a state with another symbol shows that one.
    const qint64 downloadSymbol = pane.updateButton->icon().cacheKey();
    // The count moves from 1.0 to 2.0 MB but the symbol stays arrow.down.circle. An unchanged
    // cache key shows that the button still holds the same icon, not a newly made one.
    updates().setState(State::downloading(2097152, 26214400, buttonTestManifest()));
    pane.refreshUpdateButton();
    EXPECT_EQ(pane.updateButton->icon().cacheKey(), downloadSymbol);
    updates().setState(State::ready(QStringLiteral("/tmp/x"), buttonTestManifest()));
    pane.refreshUpdateButton();
    EXPECT_NE(pane.updateButton->icon().cacheKey(), downloadSymbol);
    EXPECT_EQ(pane.updateButton->text(), QStringLiteral("Restart"));

    updates().setState(State::idle());
    pane.refreshUpdateButton();
    EXPECT_EQ(toolbar().indexOf(BrowserWindowController::ToolbarIdentifiers::update), -1);
    // The pane's pointer is empty once the button is gone, so the test reads it from the pane each
    // time and keeps no copy.
    EXPECT_FALSE(pane.updateButton);

    // Without a navigation item the button leads the toolbar.
    toolbar().removeItem(navigation);
    updates().setState(State::failed(QStringLiteral("x")));
    pane.refreshUpdateButton();
    // With no navigation item its index would be -1, and the place after it is 0, the front of the
    // toolbar.
    EXPECT_EQ(toolbar().indexOf(BrowserWindowController::ToolbarIdentifiers::update), 0);
}

TEST_F(UpdateButtonPaneTest, ClicksFetchOrCheckAgainByState)
{
    BrowserWindowController& pane = launched.pane();
    // This build has no signing key: a fetch fails before any request.
    ASSERT_FALSE(updates().settings().publicKeyBytes());
    updates().setState(State::available(buttonTestManifest()));
    pane.refreshUpdateButton();
    ASSERT_TRUE(pane.updateButton);
    pane.updateButton->click();
    // click() runs its handlers before it returns, and no events are processed in between, so the
    // missing key has to be reported within the click itself.
    EXPECT_EQ(updates().state(), State::failed(QStringLiteral("the signing requirement could not be read")));

    // Try Again runs a forced check (which here finds no update source).
    pane.updateButton->click();
    // Must hold straight after the click; otherwise the loop below would end at once and prove
    // nothing.
    EXPECT_TRUE(updates().isChecking());
    // The check finishes through the event loop, so events are processed here. The number of
    // rounds is limited so that a check which never ends fails the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 3000 && updates().isChecking(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(updates().isChecking());
    EXPECT_EQ(updates().state(), State::failed(QStringLiteral("this copy has no update source")));
    EXPECT_EQ(pane.updateButton->toolTip(), QStringLiteral("Update failed \u2014 this copy has no update source. Try again?"));

    // Disabled states do nothing even when a click races the change.
    updates().setState(State::checking(buttonTestManifest()));
    // Calls the handler directly, because click() does nothing on a disabled button and would not
    // reach the state check inside it.
    pane.updateButtonClicked();
    EXPECT_EQ(updates().state(), State::checking(buttonTestManifest()));
    // Together with the unchanged state, this shows that neither a fetch nor a new check was
    // started.
    EXPECT_FALSE(updates().isChecking());
}

TEST_F(UpdateButtonPaneTest, CheckForUpdatesWithoutAnUpdateSourceSaysSoInAnAlert)
{
    ASSERT_FALSE(updates().settings().hasSource()) << "this build has no download host";
    ASSERT_TRUE(test::user::chooseMainMenuRow(
        test::frameOf(launched.pane()), {AppIdentity::displayName, QStringLiteral("Check for Updates")}));
    launched.settle();

    // An assertion rather than an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(launched.sheets.presented().size(), 1u);
    const auto& shown = launched.sheets.presented().front();
    EXPECT_EQ(shown.window, launched.pane().window());
    EXPECT_EQ(shown.alert.messageText, QStringLiteral("Maplecot Quillery cannot check for updates"));
    EXPECT_EQ(shown.alert.informativeText, QStringLiteral("This copy has no update source."));
    // The same missing source ends in a failed state when Try Again runs the check. From the menu
    // the alert is the whole answer, so the state stays idle and the toolbar gains no button.
    EXPECT_EQ(updates().state(), State::idle()) << "no Try Again button for a check that cannot run";
    EXPECT_EQ(toolbar().indexOf(BrowserWindowController::ToolbarIdentifiers::update), -1);
}

} // namespace
} // namespace qs
