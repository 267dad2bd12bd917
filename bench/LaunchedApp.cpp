/*
 * Brings up the application's objects on one folder inside the benchmark's process and gives
 * benchmarks the waits they need before timing a pane. The constructor returns once a browser
 * window exists, which does not yet mean its listing is finished. Navigation completes later as
 * well, so showAndWait turns the event loop until shows() holds.
 */
#include "LaunchedApp.h"

#include "platform/appkit/TabGroup.h"
#include "views/FileTableView.h"

#include <QFile>
#include <QTest>

#include <cstdio>

namespace qs::bench {

LaunchedApp::LaunchedApp(const QString& openAt, Quitting quitting)
{
    application.observe(windows);
    router.setApplicationResponder(&application);
    if (quitting == Quitting::ignored)
        application.setQuitHandler([] { });
    delegate.launchArguments = {"quillery", "--open-at", QFile::encodeName(openAt).toStdString()};
    application.setDelegate(&delegate);
    application.finishLaunching();
    // The first window opens once the launch folder has been checked in the background.
    runUntil([this] { return !delegate.controllers.empty(); });
}

bool shows(const BrowserWindowController& pane, const std::string& folder)
{
    return pane.location == Location::folder(FileURL::fromPath(folder, true)) && !pane.gathering;
}

void showAndWait(BrowserWindowController& pane, const std::string& folder, std::optional<size_t> expectedItems)
{
    pane.navigate(FileURL::fromPath(folder, true), true);
    // There is no timeout: with a count the folder never reaches, this waits forever.
    runUntil([&] { return shows(pane, folder) && (!expectedItems || pane.items.size() == *expectedItems); });
}

void focusList(BrowserWindowController& pane)
{
    TabGroup* frame = pane.window()->tabGroup();
    frame->activateWindow();
    // An inactive frame only earns a warning, and the focus is still set below.
    if (!QTest::qWaitForWindowActive(frame))
        std::fprintf(stderr, "the frame did not become active: keys may not reach the pane\n");
    pane.window()->makeFirstResponder(pane.table);
    pane.table->setFocus();
}

} // namespace qs::bench
