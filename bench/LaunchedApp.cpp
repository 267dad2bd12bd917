#include "LaunchedApp.h"

namespace qs::bench {

LaunchedApp::LaunchedApp(const QString& openAt, Quitting quitting)
{
    application.observe(windows);
    router.setApplicationResponder(&application);
    if (quitting == Quitting::ignored)
        application.setQuitHandler([] { });
    delegate.launchArguments = {"quillery", "--open-at", openAt};
    application.setDelegate(&delegate);
    application.finishLaunching();
}

bool shows(const BrowserWindowController& pane, const std::string& folder)
{
    return pane.location == Location::folder(FileURL::fromPath(folder, true)) && !pane.gathering;
}

void showAndWait(BrowserWindowController& pane, const std::string& folder, std::optional<size_t> expectedItems)
{
    pane.navigate(FileURL::fromPath(folder, true), true);
    runUntil([&] { return shows(pane, folder) && (!expectedItems || pane.items.size() == *expectedItems); });
}

} // namespace qs::bench
