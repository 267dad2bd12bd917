#include "platform/appkit/Application.h"

#include "platform/appkit/WindowServer.h"
#include "platform/foundation/FreedMemory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qs {

namespace {
Application* g_shared = nullptr;
const Selector terminateAction = QStringLiteral("terminate:");

// The self-pipe of the termination signals: the handler writes a byte, the event loop reads.
constexpr std::array<int, 3> terminationSignals{SIGTERM, SIGINT, SIGHUP};
int g_signalPipe[2] = {-1, -1};
struct sigaction g_formerHandling[terminationSignals.size()];

void noteTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

Application* Application::shared()
{
    return g_shared;
}

Application::Application(QObject* parent)
    : Responder(parent)
    , m_quit(&Application::quitEventLoop)
{
    Q_ASSERT(!g_shared);
    g_shared = this;
    setActionHandler(terminateAction, [this](QObject*) { terminate(); });
    // Quitting is decided here (the delegate's gates and its last-window answer), never by
    // the toolkit noticing that no frame is left on screen.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &Application::applicationStateChanged);
    qGuiApp->installEventFilter(this);
}

Application::~Application()
{
    setProgramEnding(false);
    restoreSignalHandling();
    if (g_shared == this)
        g_shared = nullptr;
}

void Application::quitEventLoop()
{
    // The toolkit's quit closes the frames, which no longer ask once the quit went ahead.
    // Should anything still refuse, the loop ends all the same: the decision is made. What
    // the panes let go from now on is left to the system.
    setProgramEnding(true);
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp && event->type() == QEvent::Quit && !m_terminated) {
        terminate();
        if (!m_terminated) {
            event->ignore();
            return true;
        }
    }
    return Responder::eventFilter(watched, event);
}

void Application::setDelegate(ApplicationDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateResponder = dynamic_cast<Responder*>(delegate);
}

Responder* Application::nextResponder() const
{
    if (m_delegateResponder && m_delegateResponder != this)
        return m_delegateResponder;
    return Responder::nextResponder();
}

void Application::finishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    if (m_delegate)
        m_delegate->applicationDidFinishLaunching();
}

int Application::run()
{
    QTimer::singleShot(0, this, &Application::finishLaunching);
    return QCoreApplication::exec();
}

void Application::observe(WindowServer& server)
{
    connect(&server, &WindowServer::lastWindowClosed, this, &Application::lastWindowClosed);
}

void Application::handleTerminationRequests()
{
    if (m_signalNotifier || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char drained[64];
        while (::read(g_signalPipe[0], drained, sizeof drained) > 0) { }
        terminate();
    });
    struct sigaction handling {};
    handling.sa_handler = noteTerminationSignal;
    sigemptyset(&handling.sa_mask);
    handling.sa_flags = SA_RESTART;
    for (size_t i = 0; i < terminationSignals.size(); ++i)
        ::sigaction(terminationSignals[i], &handling, &g_formerHandling[i]);

#ifndef QT_NO_SESSIONMANAGER
    // The desktop is about to end the session: a quit that has to ask (operations run) keeps
    // the session from ending, and the user's answer decides.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        terminate();
        if (m_terminationPending)
            manager.cancel();
    });
#endif
}

void Application::restoreSignalHandling()
{
    if (!m_signalNotifier)
        return;
    for (size_t i = 0; i < terminationSignals.size(); ++i)
        ::sigaction(terminationSignals[i], &g_formerHandling[i], nullptr);
    delete m_signalNotifier.data();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void Application::terminate()
{
    if (m_terminated)
        return;
    if (m_terminationPending) {
        // A request while one waits: the delegate decides whether it ends the wait (a quit it
        // already agreed to) or waits on with the first (a question still showing).
        if (m_delegate && m_delegate->applicationShouldTerminate() == TerminateReply::terminateNow)
            terminateNow();
        return;
    }
    m_asking = true;
    m_answeredWhileAsking = false;
    const TerminateReply reply
        = m_delegate ? m_delegate->applicationShouldTerminate() : TerminateReply::terminateNow;
    m_asking = false;
    switch (reply) {
    case TerminateReply::terminateNow:
        terminateNow();
        break;
    case TerminateReply::terminateCancel:
        break;
    case TerminateReply::terminateLater:
        // The delegate may already have answered while it was asked.
        m_terminationPending = !m_answeredWhileAsking && !m_terminated;
        break;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    m_terminationPending = false;
    m_answeredWhileAsking = m_asking;
    if (shouldTerminate)
        terminateNow();
}

void Application::terminateNow()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_terminationPending = false;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    emit willTerminate();
    if (m_quit)
        m_quit();
}

void Application::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    if (m_delegate)
        m_delegate->applicationDidBecomeActive();
    emit didBecomeActive();
}

void Application::lastWindowClosed()
{
    // A quit already waits for the work of the window that went; its end answers it.
    if (m_terminationPending)
        return;
    if (m_delegate && m_delegate->applicationShouldTerminateAfterLastWindowClosed())
        terminate();
}

} // namespace qs
