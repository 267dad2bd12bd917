#include "platform/process/PtyProcess.h"

#include "platform/files/FileSystem.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace qs {

namespace {

// Texts the child may print between fork and exec, made before the fork: a forked child of
// a threaded program may only make async-signal-safe calls, and strerror is not one. The
// child shares our memory until it execs: it only reads what was made here.
struct ChildTexts {
    std::string cannotEnterPrefix;
    std::string cannotEnterSuffix;
    std::string cannotRunPrefix;
    std::array<std::string, 134> reasons;
};

ChildTexts childTexts(const PtyProcess::Launch& launch)
{
    ChildTexts texts {};
    texts.cannotEnterPrefix = "Cannot enter " + launch.directory + ": ";
    texts.cannotEnterSuffix = "; starting in " + launch.fallbackDirectory + "\r\n";
    texts.cannotRunPrefix = "Cannot run " + launch.executable + ": ";
    for (size_t code = 0; code < texts.reasons.size(); ++code)
        texts.reasons[code] = std::strerror(int(code));
    return texts;
}

void writeAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const std::string& text) { writeAll(fd, text.data(), text.size()); }

void writeReason(int fd, const ChildTexts& texts, int code)
{
    if (code > 0 && size_t(code) < texts.reasons.size())
        writeText(fd, texts.reasons[size_t(code)]);
    else
        writeText(fd, "error");
}

// Everything the child reads, made before the fork.
struct ChildStart {
    const PtyProcess::Launch& launch;
    char slavePath[128] = {};
    int folder = -1;     // the working folder, opened by the parent; negative when it could not be
    int folderError = 0; // why it could not
    ChildTexts texts {};
    std::vector<char*> argv {};
    std::vector<char*> envp {};
};

// Runs in the child between vfork and exec: async-signal-safe calls only, and nothing written
// to memory but its own stack (the memory is the parent's until exec).
[[noreturn]] void becomeChild(const ChildStart& start)
{
    const PtyProcess::Launch& launch = start.launch;
    const ChildTexts& texts = start.texts;
    // Entered first, while the folder's descriptor cannot yet be taken by the standard ones.
    int enterError = start.folderError;
    if (start.folder >= 0 && ::fchdir(start.folder) != 0)
        enterError = errno;

    // Default dispositions and an empty mask: the shell must see ^C as SIGINT even when we
    // ignore or block signals.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaultAction, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);

    ::setsid();
    const int slave = ::open(start.slavePath, O_RDWR);
    if (slave < 0)
        ::_exit(127);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    // No descriptor of ours beyond the three standard ones reaches the child.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        const long limit = ::sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
            ::close(int(fd));
    }

    if (enterError != 0) {
        writeText(STDOUT_FILENO, texts.cannotEnterPrefix);
        writeReason(STDOUT_FILENO, texts, enterError);
        writeText(STDOUT_FILENO, texts.cannotEnterSuffix);
        if (launch.fallbackDirectory.empty() || ::chdir(launch.fallbackDirectory.c_str()) != 0)
            ::chdir("/");
    }

    ::execve(launch.executable.c_str(), start.argv.data(), start.envp.data());
    const int reason = errno;
    writeText(STDOUT_FILENO, texts.cannotRunPrefix);
    writeReason(STDOUT_FILENO, texts, reason);
    writeText(STDOUT_FILENO, "\r\n");
    ::_exit(127);
}

// Our side of a new terminal of the given size, with its far side's path; none (errno set)
// when the system has no terminal to give.
std::optional<int> openTerminal(const PtyProcess::Launch& launch, char (&slavePath)[128])
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return std::nullopt;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slavePath, sizeof slavePath) != 0) {
        const int reason = errno;
        ::close(master);
        errno = reason;
        return std::nullopt;
    }
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(1, launch.rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, launch.columns));
    ::ioctl(master, TIOCSWINSZ, &size);
    return master;
}

// Starts the child; its pid, or -1 with errno set. Only this thread waits for the exec: the
// child borrows this process's memory until it execs (vfork), so a shell starts as fast however
// much the program holds (a fork would copy the page tables of all of it, and every page written
// afterwards would fault once to be copied). Every signal stays blocked across it, so no handler
// of ours can run in the child before it sets the defaults.
pid_t forkChild(const ChildStart& start)
{
    sigset_t allSignals;
    sigset_t previousMask;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &previousMask);
    const pid_t pid = ::vfork();
    if (pid == 0)
        becomeChild(start);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = forkError;
    return pid;
}

// Opens the terminal, enters the folder and starts the child. On a background thread: the
// folder is opened through the file-system seam here, and the child's entering it and loading
// its executable hold this thread for as long as their mount takes to answer.
PtyProcess::Spawned spawn(const PtyProcess::Launch& launch)
{
    PtyProcess::Spawned child;
    ChildStart start {launch};
    const std::optional<int> master = openTerminal(launch, start.slavePath);
    if (!master) {
        child.error = errno;
        return child;
    }
    child.master = *master;

    start.folder = FileSystem::current().openAt(AT_FDCWD, launch.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    start.folderError = start.folder < 0 ? errno : 0;
    start.texts = childTexts(launch);
    start.argv.push_back(const_cast<char*>(launch.argumentZero.c_str()));
    for (const std::string& argument : launch.arguments)
        start.argv.push_back(const_cast<char*>(argument.c_str()));
    start.argv.push_back(nullptr);
    for (const std::string& variable : launch.environment)
        start.envp.push_back(const_cast<char*>(variable.c_str()));
    start.envp.push_back(nullptr);

    const pid_t pid = forkChild(start);
    if (pid < 0)
        child.error = errno;
    else
        child.pid = pid;
    if (start.folder >= 0)
        FileSystem::current().close(start.folder);
    return child;
}

// Lends the task's place in the pool while it may wait on a mount that does not answer.
struct LentPlace {
    LentPlace() { Tasks::shared().lendPlace(); }
    ~LentPlace() { Tasks::shared().takeBackPlace(); }
    LentPlace(const LentPlace&) = delete;
    LentPlace& operator=(const LentPlace&) = delete;
};

int openPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0U)); }

} // namespace

PtyProcess::PtyProcess(QObject* parent)
    : QObject(parent)
{
}

PtyProcess::~PtyProcess()
{
    if (m_pid > 0 && !m_exited) {
        ::kill(-m_pid, SIGHUP);
        ::kill(m_pid, SIGHUP);
        // Reaped now when it already ended; otherwise it is the system's to reap once we go.
        ::waitpid(m_pid, nullptr, WNOHANG);
    }
    closeMaster();
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

PtyProcess::Spawned::Spawned(Spawned&& other) noexcept
    : pid(std::exchange(other.pid, -1))
    , master(std::exchange(other.master, -1))
    , error(other.error)
{
}

PtyProcess::Spawned::~Spawned()
{
    // Nobody took the child (its process object went while it started): it is hung up. It is
    // not waited for; its zombie goes with the program.
    if (pid > 0) {
        ::kill(-pid, SIGHUP);
        ::kill(pid, SIGHUP);
        ::waitpid(pid, nullptr, WNOHANG);
    }
    if (master >= 0)
        ::close(master);
}

void PtyProcess::start(const Launch& launch)
{
    if (m_starting || m_pid > 0)
        return;
    m_starting = true;
    m_rows = launch.rows;
    m_columns = launch.columns;
    Tasks::shared().run(
        this,
        [launch](const CancellationToken&) {
            const LentPlace lent;
            return spawn(launch);
        },
        [this](Spawned child) { started(std::move(child)); });
}

void PtyProcess::started(Spawned child)
{
    m_starting = false;
    if (child.error != 0) {
        if (m_detached)
            deleteLater();
        else if (onStartFailed)
            onStartFailed(child.error);
        return;
    }
    m_pid = std::exchange(child.pid, -1);
    m_master = std::exchange(child.master, -1);
    watchChild();
    if (m_detached) {
        // Ended while it started: hung up now, reaped when it goes.
        ::kill(-m_pid, SIGHUP);
        ::kill(m_pid, SIGHUP);
        closeMaster();
        if (m_pidfd < 0)
            deleteLater();
        return;
    }
    setWindowSize(m_rows, m_columns);
    writePending();
    if (onStarted)
        onStarted();
}

void PtyProcess::watchChild()
{
    m_pidfd = openPidfd(m_pid);
    if (m_pidfd >= 0) {
        ::fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, [this] { childEnded(); });
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] {
        if (onReadable)
            onReadable();
    });
    // Watched only while bytes wait: a terminal with room is writable all the time.
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { writePending(); });
}

void PtyProcess::childEnded()
{
    int status = 0;
    const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0)
        return;
    m_exited = true;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_detached) {
        deleteLater();
        return;
    }
    std::optional<int> code;
    if (reaped == m_pid && WIFEXITED(status))
        code = WEXITSTATUS(status);
    if (onExited)
        onExited(code);
}

void PtyProcess::terminate()
{
    if (m_detached)
        return;
    m_detached = true;
    // Kept until its child is reaped; the application deletes what is left when it goes.
    setParent(QCoreApplication::instance());
    onStarted = nullptr;
    onStartFailed = nullptr;
    onReadable = nullptr;
    onExited = nullptr;
    if (m_pid > 0 && !m_exited) {
        // The child leads its own session, so its group id is its pid.
        ::kill(-m_pid, SIGHUP);
        ::kill(m_pid, SIGHUP);
    }
    closeMaster();
    // One still starting goes once its start has answered.
    if (!m_starting && (m_exited || m_pid <= 0 || m_pidfd < 0))
        deleteLater();
}

void PtyProcess::closeMaster()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_pending.clear();
    m_pendingStart = 0;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

pid_t PtyProcess::foregroundProcessGroup() const
{
    return m_master >= 0 ? ::tcgetpgrp(m_master) : -1;
}

void PtyProcess::setWindowSize(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    if (m_master < 0)
        return;
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(1, rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, columns));
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PtyProcess::send(const char* bytes, size_t length)
{
    if ((m_master < 0 && !m_starting) || length == 0)
        return;
    // Behind whatever still waits, so a key typed during a long paste comes after it.
    m_pending.append(bytes, length);
    writePending();
}

void PtyProcess::writePending()
{
    if (m_master < 0)
        return; // still starting: written once the child runs
    while (m_pendingStart < m_pending.size()) {
        const ssize_t written = ::write(m_master, m_pending.data() + m_pendingStart, m_pending.size() - m_pendingStart);
        if (written > 0) {
            m_pendingStart += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        // EIO and the like: the child's side is gone and nothing will read the rest.
        m_pendingStart = m_pending.size();
    }
    if (m_pendingStart == m_pending.size()) {
        m_pending.clear();
        m_pendingStart = 0;
    } else if (m_pendingStart > m_pending.size() / 2) {
        // Dropping the written front only once it is the larger part keeps appends and
        // writes linear in the bytes sent.
        m_pending.erase(0, m_pendingStart);
        m_pendingStart = 0;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.empty());
}

size_t PtyProcess::read(char* buffer, size_t capacity)
{
    if (m_master < 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(m_master, buffer, capacity);
        if (got > 0)
            return size_t(got);
        if (got < 0 && errno == EINTR)
            continue;
        // EIO once the child's side is closed: nothing more will come.
        if (got == 0 || errno == EIO) {
            if (m_readNotifier)
                m_readNotifier->setEnabled(false);
        }
        return 0;
    }
}

} // namespace qs
