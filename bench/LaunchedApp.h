#pragma once

#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace qs::bench {

// Turns the event loop until done() holds, then a few more turns without waiting: a view lays
// out what was applied in one turn and paints it in the next.
template <typename Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// The application objects as the program's start makes them, launched with one pane at a
// folder. Benchmarks measure the pane, not the end of the program: a request to quit (the last
// window closing) is ignored unless the program asks for the real one.
struct LaunchedApp {
    enum class Quitting { ignored, endsTheEventLoop };

    explicit LaunchedApp(const QString& openAt = QStringLiteral("/tmp"), Quitting quitting = Quitting::ignored);
    LaunchedApp(const LaunchedApp&) = delete;
    LaunchedApp& operator=(const LaunchedApp&) = delete;

    // The pane the launch opened (the constructor waits for its window).
    BrowserWindowController& pane() { return *delegate.controllers.front(); }

    WindowServer windows{std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    ActionRouter router{windows};
    Application application;
    AppDelegate delegate;
};

// Whether the pane shows the folder with its listing read (a navigation changes the pane only
// once its target has been read in the background).
bool shows(const BrowserWindowController& pane, const std::string& folder);
// Navigates the pane to the folder and waits until it shows it (with expectedItems items when
// given), laid out and painted.
void showAndWait(BrowserWindowController& pane, const std::string& folder,
                 std::optional<size_t> expectedItems = std::nullopt);
// Makes the pane's window active with its list focused, as a user's click leaves it, so keys
// reach the pane.
void focusList(BrowserWindowController& pane);

} // namespace qs::bench
