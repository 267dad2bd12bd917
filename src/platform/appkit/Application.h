#pragma once

#include "platform/appkit/Responder.h"

#include <QPointer>

#include <functional>

class QSocketNotifier;

namespace qs {

class WindowServer;

// The answer to a quit request: quit now, stay running, or ask again later through
// Application::replyToApplicationShouldTerminate().
enum class TerminateReply { terminateNow, terminateCancel, terminateLater };

// What the application tells its delegate. All calls come on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationDidBecomeActive() {}
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::terminateNow; }
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    virtual void applicationWillTerminate() {}
};

// The application's life cycle: launch, activation and the quit protocol. It is the last
// responder of every chain: it answers "terminate:" itself and passes other actions to its
// delegate when the delegate is a responder too.
class Application : public Responder {
    Q_OBJECT
public:
    // The running instance, or null before one is created.
    static Application* shared();

    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    ApplicationDelegate* delegate() const { return m_delegate; }
    // The delegate is not owned. When it is a Responder it becomes the next responder.
    void setDelegate(ApplicationDelegate* delegate);

    // Tells the delegate that launching finished (once).
    void finishLaunching();
    // Queues finishLaunching() and runs the event loop; answers its exit code.
    int run();

    // Watches the window server for the last window closing.
    void observe(WindowServer& server);
    // Makes SIGTERM, SIGINT and SIGHUP, and the desktop session's request to save before it
    // ends, quit requests like any other: they pass the delegate's gate in the event loop.
    // The signal handler only writes to a pipe that the event loop reads. The former signal
    // handling comes back when the application goes.
    void handleTerminationRequests();

    // The quit request ("terminate:"): asks the delegate; quits at once, stays, or waits for
    // replyToApplicationShouldTerminate(). A request while one waits asks the delegate again,
    // and only its answer "now" counts: a delegate that agreed to quit and waits for work to
    // end lets a second request end the program.
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminationPending() const { return m_terminationPending; }
    // Set once the quit went ahead (applicationWillTerminate has run or runs now): every
    // frame then closes without asking again.
    bool isTerminating() const { return m_terminated; }

    // What ends the process after applicationWillTerminate (quitEventLoop by default); tests
    // replace it.
    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }
    // Closes every frame and ends the event loop.
    static void quitEventLoop();

    Responder* nextResponder() const override;

signals:
    void didBecomeActive();
    void willTerminate();

protected:
    // The toolkit's own quit (from the desktop or the platform) passes the quit gate first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);
    void lastWindowClosed();
    void terminateNow();

    void restoreSignalHandling();

    ApplicationDelegate* m_delegate = nullptr;
    QPointer<QSocketNotifier> m_signalNotifier;
    QPointer<Responder> m_delegateResponder;
    std::function<void()> m_quit;
    bool m_launched = false;
    bool m_terminationPending = false;
    bool m_terminated = false;
    bool m_asking = false;
    bool m_answeredWhileAsking = false;
};

} // namespace qs
