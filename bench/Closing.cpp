// Closing and quitting in the launched application (offscreen): closing a window whose pane
// lists 100,000 files, up to and including the pane's release 5 seconds later, as the longest
// time the main thread was blocked; and quitting with four such windows open, from the
// request to the end of the event loop and the release of every pane.
#include "BenchSupport.h"

#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int quitWindows = 4;

// The longest gap between two turns of the main thread's event loop while it runs, noted by
// a precise 1 ms timer.
class BlockMonitor {
public:
    BlockMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_longest = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    double stop()
    {
        note();
        m_timer.stop();
        return m_longest;
    }

private:
    void note()
    {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

template <typename Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

qs::BrowserWindowController& openListed(qs::AppDelegate& delegate)
{
    qs::BrowserWindowController& pane = delegate.openBrowser(
        qs::FileURL::fromPath(qs::bench::listingFolder, true), qs::AppDelegate::Placement::window);
    const size_t expected = size_t(qs::bench::listingFolderFiles + qs::bench::listingFolderFolders);
    runUntil([&] { return !pane.gathering && pane.items.size() == expected; });
    return pane;
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    qs::bench::ensureListingFolder();

    qs::WindowServer windows(std::make_unique<qs::DefaultsFrameStore>(qs::Defaults::standard()));
    qs::KeyMonitor keys;
    qs::Application application;
    application.observe(windows);
    auto delegate = std::make_unique<qs::AppDelegate>();
    delegate->launchArguments = {"quillery", "--open-at", QStringLiteral("/tmp")};
    application.setDelegate(delegate.get());
    application.finishLaunching();

    // Closing one large window, through its release.
    BlockMonitor monitor;
    QPointer<qs::BrowserWindowController> closing(&openListed(*delegate));
    monitor.start();
    closing->window()->performClose();
    runUntil([&] { return !closing; });
    qs::bench::printMaxBlock("close-100k", monitor.stop());

    // Quitting with four large windows open.
    for (int i = 0; i < quitWindows; ++i)
        openListed(*delegate);
    const auto start = Clock::now();
    QTimer::singleShot(0, &application, [&] { application.terminate(); });
    QCoreApplication::exec();
    application.setDelegate(nullptr);
    delegate.reset();
    qs::bench::printTime("quit-4x100k", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return 0;
}
