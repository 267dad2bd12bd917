#include "terminal/TerminalSession.h"

#include "model/MountPointRecords.h"
#include "platform/foundation/GuiThreadDiskGuard.h"
#include "platform/foundation/Tasks.h"
#include "platform/process/PtyProcess.h"
#include "terminal/ThemedTerminalView.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include <QTimer>

extern char** environ;

namespace qs {

namespace TerminalShell {

namespace {

// The shell when neither the environment nor the account names one.
constexpr const char* lastResortShell = "/bin/sh";
// getpwuid_r's first buffer; grown while the entry does not fit.
constexpr size_t passwdBufferSize = 4096;
constexpr size_t passwdBufferLimit = 1 << 20;

std::optional<std::string> accountField(bool shellField)
{
    // The user database may be asked over the network (NSS, LDAP, SSSD).
    GuiThreadDiskGuard::check("user database lookup");
    std::vector<char> buffer(passwdBufferSize);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (result == ERANGE && buffer.size() < passwdBufferLimit) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || !found)
            return std::nullopt;
        const char* field = shellField ? entry.pw_shell : entry.pw_dir;
        if (!field || !*field)
            return std::nullopt;
        return std::string(field);
    }
}

} // namespace

std::optional<std::string> accountShell() { return accountField(true); }
std::optional<std::string> accountHome() { return accountField(false); }

std::string resolve(const Sources& sources)
{
    if (sources.shellVariable && !sources.shellVariable->empty())
        return *sources.shellVariable;
    if (sources.accountShell)
        if (std::optional<std::string> shell = sources.accountShell(); shell && !shell->empty())
            return *shell;
    return lastResortShell;
}

Sources processSources()
{
    Sources sources;
    if (const char* shell = std::getenv("SHELL"))
        sources.shellVariable = std::string(shell);
    sources.accountShell = &accountShell;
    return sources;
}

std::string toolCommandLine(const std::string& command)
{
    return command + "; exec \"$SHELL\" -l";
}

} // namespace TerminalShell

namespace {

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> homeVariable()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home);
    return std::nullopt;
}

// The shell to run and the folder to fall back on when the chosen one cannot be entered.
struct ShellPlan {
    std::string shell;
    std::string home;
};

ShellPlan accountShellPlan(const TerminalShell::Sources& sources)
{
    return {TerminalShell::resolve(sources), homeVariable().value_or(TerminalShell::accountHome().value_or("/"))};
}

} // namespace

TerminalSession::TerminalSession(std::optional<std::string> command, QObject* parent)
    : QObject(parent)
    , m_command(std::move(command))
    , m_sources(TerminalShell::processSources())
{
    // The view builds its font, its colours and its context menu itself.
    m_view = new ThemedTerminalView;
}

TerminalSession::~TerminalSession()
{
    terminate();
    if (m_view && !m_view->parent())
        delete m_view.data();
}

std::string TerminalSession::shell() const
{
    return TerminalShell::resolve(m_sources);
}

std::vector<std::string> TerminalSession::arguments() const
{
    if (!m_command)
        return {"-l"};
    return {"-l", "-i", "-c", TerminalShell::toolCommandLine(*m_command)};
}

std::vector<std::string> TerminalSession::environment(const std::string& shell) const
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    variables["TERM"] = "xterm-256color";
    variables["COLORTERM"] = "truecolor";
    variables["TERM_PROGRAM"] = "Quillery";
    // The tools end in `exec "$SHELL" -l`: without a SHELL that would fail, so the shell we
    // chose goes in.
    if (variables["SHELL"].empty())
        variables["SHELL"] = shell;
    std::vector<std::string> texts;
    texts.reserve(variables.size());
    for (const auto& [name, value] : variables)
        texts.push_back(name + "=" + value);
    return texts;
}

void TerminalSession::start(const FileURL& folder)
{
    if (m_isRunning)
        return;
    m_directory = folder;
    m_isRunning = true;
    const std::uint64_t ticket = ++m_launchTicket;
    setStartup(Startup::starting);
    // A folder that has not answered in the time a listing waits for a mount is said to be
    // silent, as the listing says of its mount points.
    QTimer::singleShot(MountPointRecords::patience(), this, [this, ticket] {
        if (ticket == m_launchTicket && m_startup == Startup::starting)
            setStartup(Startup::folderSilent);
    });
    const std::optional<std::string> home = homeVariable();
    if (m_sources.shellVariable && !m_sources.shellVariable->empty() && home) {
        launch(folder, *m_sources.shellVariable, *home);
        return;
    }
    // Without $SHELL or $HOME the account's entry tells, and the user database may be asked
    // over the network: it is read in the background, and the shell starts with the answer
    // unless the session was stopped or started again meanwhile.
    Tasks::shared().run(
        this, [sources = m_sources](const CancellationToken&) { return accountShellPlan(sources); },
        [this, folder, ticket](ShellPlan plan) {
            if (ticket == m_launchTicket && m_isRunning)
                launch(folder, plan.shell, plan.home);
        });
}

void TerminalSession::launch(const FileURL& folder, const std::string& shell, const std::string& home)
{
    PtyProcess::Launch request;
    request.executable = shell;
    request.argumentZero = "-" + lastComponent(request.executable);
    request.arguments = arguments();
    request.environment = environment(request.executable);
    request.directory = folder.path();
    request.fallbackDirectory = home;
    request.rows = m_view->engine().rows();
    request.columns = m_view->engine().columns();

    auto* process = new PtyProcess;
    m_process = process;
    process->onStarted = [this] { setStartup(Startup::none); };
    process->onStartFailed = [this, process](int reason) { startFailed(process, reason); };
    process->onExited = [this, process](std::optional<int> code) { processEnded(process, code); };
    m_view->attach(process);
    process->start(request);
}

void TerminalSession::startFailed(PtyProcess* process, int reason)
{
    if (process != m_process)
        return;
    m_view->attach(nullptr);
    m_process = nullptr;
    process->deleteLater();
    m_isRunning = false;
    setStartup(Startup::none);
    m_view->feed(QByteArray("Cannot open a terminal: ") + std::strerror(reason) + "\r\n");
    m_view->feed("\r\n[process exited]\r\n");
    if (onExited)
        onExited();
}

void TerminalSession::setStartup(Startup startup)
{
    if (m_startup == startup)
        return;
    m_startup = startup;
    emit startupChanged();
}

void TerminalSession::processEnded(PtyProcess* process, std::optional<int> exitCode)
{
    // Only the current child's end counts.
    if (process != m_process)
        return;
    // What it printed last comes before the exit line, read a chunk per turn of the event
    // loop like any other output, until nothing is left.
    if (m_view->drainOutput(ThemedTerminalView::readChunk) > 0) {
        QMetaObject::invokeMethod(
            this, [this, process, exitCode] { processEnded(process, exitCode); }, Qt::QueuedConnection);
        return;
    }
    m_view->attach(nullptr);
    m_process = nullptr;
    process->deleteLater();
    m_isRunning = false;
    QByteArray line = "\r\n[process exited";
    if (exitCode)
        line += " (" + QByteArray::number(*exitCode) + ")";
    line += "]\r\n";
    m_view->feed(line);
    if (onExited)
        onExited();
}

void TerminalSession::terminate()
{
    ++m_launchTicket; // a shell still being looked up never starts
    if (m_process) {
        if (m_view)
            m_view->attach(nullptr);
        // The process object reaps its child and then goes by itself.
        PtyProcess* process = m_process;
        m_process = nullptr;
        process->terminate();
    }
    m_isRunning = false;
    setStartup(Startup::none);
}

void TerminalSession::restart(const FileURL& folder)
{
    terminate();
    m_view->reset();
    start(folder);
}

} // namespace qs
